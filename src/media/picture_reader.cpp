#include "media/picture_reader.h"

#include <QBuffer>
#include <QImageReader>

#include "files/sealed_files.h"

namespace kestrova::media {

PictureReader::PictureReader(const QString& path) {
    // A photo of encrypted records whose header was damaged is read as sealed too:
    // it is refused as damaged, not decoded as a picture.
    if (sealed_files::is_sealed_file(path) || sealed_files::must_be_sealed(path)) {
        // The format comes from the bytes themselves, as it does for a path.
        const auto bytes = sealed_files::read_file(path, &open_error_);
        if (!bytes) {
            reader_ = std::make_unique<QImageReader>();
            return;
        }
        plain_ = std::make_unique<QBuffer>();
        plain_->setData(*bytes);
        plain_->open(QIODevice::ReadOnly);
        reader_ = std::make_unique<QImageReader>(plain_.get());
    } else {
        reader_ = std::make_unique<QImageReader>(path);
    }
    reader_->setAutoTransform(true);
    const QSize stored = reader_->size();
    if (!stored.isValid() || stored.isEmpty()) return;
    turned_ = reader_->transformation() & QImageIOHandler::TransformationRotate90;
    shown_ = turned_ ? stored.transposed() : stored;
}

PictureReader::~PictureReader() = default;

QImage PictureReader::read(const QSize& at_most) {
    if (!shown_.isValid()) return {};
    if (at_most.isValid() && (shown_.width() > at_most.width() || shown_.height() > at_most.height())) {
        QSize target = shown_.scaled(at_most, Qt::KeepAspectRatio);
        target = target.expandedTo(QSize(1, 1));
        // The scaled size applies before the rotation.
        reader_->setScaledSize(turned_ ? target.transposed() : target);
    }
    return reader_->read();
}

QString PictureReader::error() const {
    if (!open_error_.isEmpty()) return open_error_;
    if (shown_.isValid() || reader_->canRead()) return {};
    return reader_->errorString();
}

QImage read_fitted(const QString& path, const QSize& box) {
    PictureReader reader(path);
    QImage image = reader.read(box);
    if (image.isNull()) return image;
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace kestrova::media
