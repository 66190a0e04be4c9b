#include "frames/widgets/thumbnail_loader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include "media/picture_reader.h"

namespace kestrova {

namespace {
// 130 x 130 thumbnails take 66 KiB each: this keeps about 700 of them.
constexpr qsizetype kCacheBytes = 48 * 1024 * 1024;
}  // namespace

ThumbnailLoader& ThumbnailLoader::instance() {
    static QPointer<ThumbnailLoader> loader;
    if (!loader) loader = new ThumbnailLoader(QCoreApplication::instance());
    return *loader;
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent), cache_(kCacheBytes) {}

ThumbnailLoader::~ThumbnailLoader() {
    pool_.clear();
    pool_.waitForDone();
}

QString ThumbnailLoader::_key(const QString& path, const QSize& box) {
    // A file replaced under the same name is decoded again.
    const QFileInfo info(path);
    return QStringLiteral("%1\n%2\n%3\n%4x%5")
        .arg(info.absoluteFilePath())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size())
        .arg(box.width())
        .arg(box.height());
}

void ThumbnailLoader::request(const QString& path, const QSize& box, QObject* context, Done done) {
    const QString key = _key(path, box);
    if (const QImage* image = cache_.object(key)) {
        done(*image);
        return;
    }
    std::vector<Waiter>& waiters = waiting_[key];
    const bool first = waiters.empty();
    waiters.push_back({context, std::move(done)});
    if (!first) return;
    pool_.start([this, path, box, key] {
        const QImage image = media::read_fitted(path, box);
        QMetaObject::invokeMethod(this, [this, key, image] { _finish(key, image); }, Qt::QueuedConnection);
    });
}

void ThumbnailLoader::_finish(const QString& key, const QImage& image) {
    // An unreadable file is kept too (as a null picture): a redraw does not try it again
    // until it changes.
    cache_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    const std::vector<Waiter> waiters = waiting_.take(key);
    for (const Waiter& w : waiters) {
        if (w.context) w.done(image);
    }
}

void ThumbnailLoader::clear() { cache_.clear(); }

}  // namespace kestrova
