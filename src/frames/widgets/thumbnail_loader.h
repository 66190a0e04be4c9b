#pragma once
// Thumbnails for the attachment strips: decoded by the one picture reader at the
// size they are shown (rotation applied), on worker threads so that opening an
// event with many phone photos does not stop the window, and kept for the run so
// that redrawing a strip after an add or a removal decodes nothing again.
//
// Only the decoding leaves the user-interface thread: results come back to it,
// and widgets are touched there alone.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <vector>

namespace kestrova {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QImage&)>;

    // The loader of the running application (created on first use, freed with it).
    static ThumbnailLoader& instance();

    // Calls `done` on this thread with the picture at `path` fitted into `box` (null
    // when the file cannot be decoded): at once when the same unchanged file was
    // decoded before, else once decoded. Nothing is called after `context` is
    // destroyed. Several requests for one file share one decode.
    void request(const QString& path, const QSize& box, QObject* context, Done done);

    // Decodes still running or queued.
    int busy() const { return int(waiting_.size()); }
    // Forgets every kept picture (benchmarks start cold with it).
    void clear();

    ~ThumbnailLoader() override;

private:
    explicit ThumbnailLoader(QObject* parent);
    static QString _key(const QString& path, const QSize& box);
    void _finish(const QString& key, const QImage& image);

    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    QCache<QString, QImage> cache_;
    QHash<QString, std::vector<Waiter>> waiting_;
    QThreadPool pool_;
};

}  // namespace kestrova
