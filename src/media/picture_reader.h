#pragma once
// The one way pictures are decoded: upright (phone photos carry their rotation in
// EXIF) and, when shown smaller than stored, decoded at the shown size (a 12 MP
// JPEG in a fraction of the time, and a 48 MP photo within Qt's allocation limit).
// Thumbnails, the photo viewer, the print pages and the PDFs all read through it.
// A file stored sealed (the records are encrypted) is opened in memory, never on disk.

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class QBuffer;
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
    // Why the file is no readable picture: asked before read(), empty when it is one
    // as far as its header tells.
    QString error() const;

private:
    // The opened bytes of a sealed file; declared first so that it outlives the reader.
    std::unique_ptr<QBuffer> plain_;
    std::unique_ptr<QImageReader> reader_;
    QString open_error_;
    QSize shown_;
    bool turned_ = false;
};

// The picture at `path` fitted into `box` (aspect kept, smooth), decoded at that
// size. Null when it cannot be read.
QImage read_fitted(const QString& path, const QSize& box);

}  // namespace kestrova::media
