#include "media/picture_reader.h"

#include <QImageReader>

namespace kestrova::media {

PictureReader::PictureReader(const QString& path) : reader_(std::make_unique<QImageReader>(path)) {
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

QImage read_fitted(const QString& path, const QSize& box) {
    PictureReader reader(path);
    QImage image = reader.read(box);
    if (image.isNull()) return image;
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace kestrova::media
