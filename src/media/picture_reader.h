#pragma once
// The one way pictures are decoded: upright (phone photos carry their rotation in
// EXIF) and, when shown smaller than stored, decoded at the shown size (a 12 MP
// JPEG in a fraction of the time, and a 48 MP photo within Qt's allocation limit).
// Thumbnails, the photo viewer and the PDFs all read through it.

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class QImageReader;

namespace kestrova::media {

class PictureReader {
public:
    explicit PictureReader(const QString& path);
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The size as shown, rotation applied; invalid when the file is no readable picture.
    QSize size() const { return shown_; }
    // The picture upright; when `at_most` is valid and the picture is larger, it is
    // decoded at the largest size within it (aspect kept). Null on failure. Reads once.
    QImage read(const QSize& at_most = QSize());

private:
    std::unique_ptr<QImageReader> reader_;
    QSize shown_;
    bool turned_ = false;
};

// The picture at `path` fitted into `box` (aspect kept, smooth), decoded at that
// size. Null when it cannot be read.
QImage read_fitted(const QString& path, const QSize& box);

}  // namespace kestrova::media
