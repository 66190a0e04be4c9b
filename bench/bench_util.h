#pragma once
// What several benchmarks share: a phone photo to decode and the median of runs.

#include <QColor>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <vector>

namespace kestrova::bench {

// A phone photo with detail (flat colours decode unrealistically fast), optionally
// stored sideways with its rotation in EXIF.
inline bool write_phone_photo(const QString& path, QSize size = QSize(4032, 3024), bool sideways = false) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QRandomGenerator rng(7);
    p.fillRect(img.rect(), QColor(120, 160, 200));
    for (int i = 0; i < 4000; ++i) {
        p.fillRect(int(rng.bounded(size.width())), int(rng.bounded(size.height())), 20 + int(rng.bounded(200)),
                   20 + int(rng.bounded(200)), QColor::fromRgb(rng.generate()));
    }
    p.end();
    QImageWriter w(path);
    w.setQuality(90);
    if (sideways) w.setTransformation(QImageIOHandler::TransformationRotate90);
    return w.write(img);
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace kestrova::bench
