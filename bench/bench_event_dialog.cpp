// Opening an event with many phone photos: how long until the dialog is shown with
// every thumbnail, against decoding the same files one after another at thumbnail
// size; how long the window is held before it first appears; reopening with the
// kept thumbnails; the save of many photos in one write; the print page of those
// photos; a 48-megapixel photo.
//   bench_event_dialog [PHOTOS] [RUNS]      (default 20 photos of 12 MP, 3 runs)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_util.h"
#include "frames/events/event_dialog.h"
#include "frames/widgets/attachment_view.h"
#include "frames/widgets/thumbnail_loader.h"
#include "media/picture_reader.h"
#include "output/print_generator.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;

// Fills an event with copies of one large photo and measures rounds of three steps: decoding the
// files in turn, opening the dialog with the thumbnail cache emptied, and opening it again with
// the cache still filled. The steps of a round must keep this order, since the second opening
// relies on what the first one loaded. After that a second event receives the same photos through
// the dialog, is saved and printed, and a 48-megapixel image is decoded at two sizes. Each failed
// check returns its own exit code.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int photos = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir tmp;
    testing::FakeDesktop fake;
    testing::FakeDesktop::Scope scope(fake);

    const QString first = tmp.filePath(QStringLiteral("phone_00.jpg"));
    if (!bench::write_phone_photo(first, QSize(4032, 3024), true)) return 1;
    QStringList sources{first};
    for (int i = 1; i < photos; ++i) {
        // The number is padded to two digits, so the second photo is phone_01.jpg. Every photo is
        // a file of its own, though the bytes are the same.
        sources << tmp.filePath(QStringLiteral("phone_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QFile::copy(first, sources.last());
    }
    std::printf("%d photos of 4032 x 3024 (EXIF rotated), %lld bytes each; %d worker threads\n", photos,
                static_cast<long long>(QFile(first).size()), QThread::idealThreadCount());

    DataManager dm(tmp.filePath(QStringLiteral("base")));
    const QString id = dm.events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
    {
        // The scope holds back saving until the block ends; without it, adding photos would cost a
        // document write each.
        DataManager::DeferredSave once(dm);
        for (const QString& s : sources) dm.events().add_photo_to_event(id, s);
    }
    QStringList stored;
    // The paths come from the store and not from the source list, so the sequential decodes read
    // the files that belong to the event the dialog shows.
    for (const Attachment& a : dm.events().get_event_by_id(id).photos()) stored << a.path;

    std::vector<double> decodes, shown, complete, warm;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (const QString& p : stored) {
            const QImage img = media::read_fitted(p, PhotoStrip::THUMB_SIZE);
            // The photo is stored 4032 wide and 3024 high with a rotation mark, so a correctly
            // turned thumbnail is taller than wide. A wider one means the rotation was not
            // applied.
            if (img.isNull() || img.width() > img.height()) return 2;  // unreadable, or not upright
        }
        decodes.push_back(t.nsecsElapsed() / 1e6);

        // Without this, the second and later rounds would find the thumbnails of the round before
        // and no longer measure a cold opening.
        ThumbnailLoader::instance().clear();
        t.restart();
        // QPointer becomes null if the dialog is destroyed elsewhere, and deleting null does
        // nothing, so the explicit delete below cannot free it twice.
        QPointer<EventDialog> d = new EventDialog(nullptr, dm, dm.events().get_event_by_id(id), [] {});
        d->show();
        QApplication::processEvents();
        shown.push_back(t.nsecsElapsed() / 1e6);
        while (d->photo_strip()->thumbnails_loading() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The timer was not restarted, so this figure contains the time to first show: 80 ms there
        // and 400 ms here means 320 ms of further loading. The loop above blocks until an event
        // arrives instead of spinning.
        complete.push_back(t.nsecsElapsed() / 1e6);
        delete d.data();

        t.restart();
        d = new EventDialog(nullptr, dm, dm.events().get_event_by_id(id), [] {});
        d->show();
        QApplication::processEvents();
        // With kept thumbnails nothing may be loading once the dialog is shown; otherwise the
        // figure would include decoding.
        if (d->photo_strip()->thumbnails_loading() != 0) return 3;
        warm.push_back(t.nsecsElapsed() / 1e6);
        delete d.data();
    }
    // The sequential decodes are the yardstick: 1000 ms of decodes and 1300 ms for the complete
    // dialog print 1.30 x.
    const double base = bench::median(decodes);
    std::printf("%d scaled decodes one after another:       %8.1f ms (median of %d)\n", photos, base, runs);
    std::printf("dialog first shown (window free again):   %8.1f ms\n", bench::median(shown));
    std::printf("dialog shown with every thumbnail:        %8.1f ms  = %.2f x the decodes (goal <= 1.5)\n",
                bench::median(complete), bench::median(complete) / base);
    std::printf("reopened, thumbnails kept:                %8.1f ms\n", bench::median(warm));

    // Saving an event with every photo chosen anew: one write of the document.
    {
        const QString fresh = dm.events().add_event(QStringLiteral("新しい行事"), QStringLiteral("2025-06-01")).id();
        auto* d = new EventDialog(nullptr, dm, dm.events().get_event_by_id(fresh), [] {});
        d->show();
        // One scripted answer that holds the whole list of files, set before the dialog asks for
        // them.
        fake.open_answers = {sources};
        d->_add_photos();
        // Counted after the photos were chosen, so the difference covers only what the save
        // writes.
        const int writes = dm.write_count();
        QElapsedTimer t;
        t.start();
        d->_save();
        std::printf("save with %d new photos:                   %8.1f ms, %d write(s) of the document\n", photos,
                    t.nsecsElapsed() / 1e6, dm.write_count() - writes);
        QApplication::processEvents();

        // Its print page: every photo embedded at print size, against the photos'
        // own bytes as they would be embedded unchanged.
        fake.desktop_folder = tmp.filePath(QStringLiteral("Desktop"));
        qint64 as_stored = 0;
        // Size of the bytes as base64, where every started group of three becomes four characters:
        // 10 bytes give (10 + 2) / 3 = 4 groups, so 16. The integer division must come before the
        // multiplication.
        for (const QString& src : sources) as_stored += (QFile(src).size() + 2) / 3 * 4;
        QElapsedTimer tp;
        tp.start();
        // The event is fetched again by its id, because the copy given to the dialog dates from
        // before the save.
        const OutputResult page =
            print_generator::print_event_report(dm.events().get_event_by_id(fresh), dm.members().get_members(),
                                                dm.settings().get_settings(), dm.path_resolver());
        const double page_ms = tp.nsecsElapsed() / 1e6;
        if (!page.ok()) return 5;
        const qint64 page_bytes = QFile(page.path).size();
        std::printf("print page with %d photos:                 %8.1f ms, %.1f MB (photos as stored: %.1f MB; goal < 10 MB)\n",
                    photos, page_ms, page_bytes / 1e6, as_stored / 1e6);
        // Checked after the figures are printed, so a page over the limit still shows its size.
        if (page_bytes >= 10'000'000) return 6;
    }

    // A 48 MP photo: a thumbnail and a viewer-sized picture, decoded at those sizes.
    {
        const QString big = tmp.filePath(QStringLiteral("big.jpg"));
        // One byte per pixel keeps this image at 48 MB in memory, where a 32-bit format would need
        // 192 MB.
        QImage img(8000, 6000, QImage::Format_Grayscale8);
        img.fill(128);
        // With no format named, Qt chooses JPEG from the file's suffix.
        if (!img.save(big, nullptr, 85)) return 4;
        QElapsedTimer t;
        t.start();
        const QImage thumb = media::read_fitted(big, PhotoStrip::THUMB_SIZE);
        const double thumb_ms = t.nsecsElapsed() / 1e6;
        t.restart();
        const QImage view = media::read_fitted(big, QSize(780, 540));
        std::printf("48 MP photo: thumbnail %dx%d in %.1f ms, viewer %dx%d in %.1f ms\n", thumb.width(), thumb.height(),
                    thumb_ms, view.width(), view.height(), t.nsecsElapsed() / 1e6);
    }
    return 0;
}
