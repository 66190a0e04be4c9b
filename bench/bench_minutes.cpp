// The minutes screen with many records: how long a visit takes until the list is
// drawn, and choosing a record with five phone photos until every card shows its
// picture, against a floor measured in the same run: reading the rows from the
// store and decoding the five photos at card size one after another.
//   bench_minutes [RECORDS] [RUNS]      (default 300 records, 3 runs)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app.h"
#include "bench_util.h"
#include "frames/minutes/minutes_frame.h"
#include "frames/minutes/minutes_rows.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/thumbnail_loader.h"
#include "media/picture_reader.h"
#include "store/data_manager.h"
#include "store/minutes_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;

// Fills a store with minutes records, gives the middle one five photos and then repeats a round: a
// floor from plain reads and decodes, a visit to the minutes screen, and the choice of the record
// with photos. Each round goes back to the home screen and empties the thumbnail cache before the
// visit, so that the pictures have to be loaded again. The first visit is kept apart from the
// later ones because it also builds the screen. Row and card counts are checked along the way, and
// a mismatch ends the run with its own exit code.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir tmp;
    testing::FakeDesktop fake;
    testing::FakeDesktop::Scope scope(fake);
    DataManager dm(tmp.filePath(QStringLiteral("base")), platform::store_clock());

    const QString photo = tmp.filePath(QStringLiteral("photo.jpg"));
    if (!bench::write_phone_photo(photo)) return 1;
    QString chosen;
    {
        // Holds back saving until all records are added, so that filling the store does not write
        // the document once per record.
        DataManager::DeferredSave once(dm);
        for (int i = 0; i < records; ++i) {
            // Months run from 1 to 12 and days from 1 to 28, so every date is valid in any month:
            // i = 30 gives 2025-07-03. All dates lie in 2025, the year whose rows are counted
            // below.
            const QString date = QStringLiteral("2025-%1-%2")
                                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
            std::vector<Attachment> atts;
            // The id is made before the record exists because the attachment folder is derived
            // from it. The same id is then passed to add_minutes, which ties the copied photos to
            // the record.
            const QString id = new_identifier();
            // 300 records pick index 150. At least one record is ensured above, so this is true
            // exactly once and an id is always chosen.
            if (i == records / 2) {
                for (int k = 0; k < 5; ++k)
                    atts.push_back({*copy_into_folder(photo, dm.minutes().minutes_attachments_dir(id)), QString()});
                chosen = id;
            }
            dm.minutes().add_minutes(QStringLiteral("定例会 第%1回 議事録").arg(i + 1), date,
                                     QStringLiteral("議題1\n議題2\n決定事項"), QString(), atts, id);
        }
    }
    QStringList files;
    for (const Attachment& a : dm.minutes().get_minutes_by_id(chosen).attachments()) files << a.path;
    std::printf("%d minutes records of 2025; one with 5 photos of 4032 x 3024 (%lld bytes each)\n", records,
                static_cast<long long>(QFile(photo).size()));

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    QApplication::processEvents();

    std::vector<double> floors, visits, choices;
    double first_visit = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // This is part of the floor as well as a check: the rows of the year must match the number
        // of records added.
        if (minutes_rows(dm, 2025).size() != size_t(records)) return 2;
        for (const QString& f : files) {
            // 62 x 62 is the card size, so the floor decodes to the same size the screen needs.
            if (media::read_fitted(f, QSize(62, 62)).isNull()) return 3;
        }
        floors.push_back(t.nsecsElapsed() / 1e6);

        // Leaving for the home screen makes the next call a real change of screen, and its cost
        // stays outside the timer.
        app._show_frame(QStringLiteral("home"));
        QApplication::processEvents();
        ThumbnailLoader::instance().clear();
        t.restart();
        app._show_frame(QStringLiteral("minutes"));
        QApplication::processEvents();
        const double visit = t.nsecsElapsed() / 1e6;
        if (r == 0) {
            first_visit = visit;
        } else {
            // With the default of 3 runs this list gets two values, and with a single run it stays
            // empty.
            visits.push_back(visit);
        }

        // Asked for only after the screen has been shown, since the lookup returns just frames
        // that already exist and the result is used without a null check.
        auto* frame = static_cast<MinutesFrame*>(app.frame_if_created(QStringLiteral("minutes")));
        QTreeWidget* list = frame->minutes_list();
        if (list->topLevelItemCount() != records) return 4;
        t.restart();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // The record is found by the id kept in its row, so the search does not depend on how
            // the list is sorted.
            if (list->topLevelItem(i)->data(0, MinutesFrame::IdRole).toString() == chosen) {
                list->setCurrentItem(list->topLevelItem(i));
                break;
            }
        }
        while (frame->preview_strip()->thumbnails_loading() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        // If the choice had not taken effect, nothing would be loading and the wait would end at
        // once. The five cards show that the time belongs to the right record.
        if (frame->preview_strip()->cards().size() != 5) return 5;
        choices.push_back(t.nsecsElapsed() / 1e6);
    }
    const double floor = bench::median(floors);
    std::printf("floor: rows from the store + 5 decodes at 62x62:  %8.1f ms (median of %d)\n", floor, runs);
    std::printf("first visit (screen built, list drawn):           %8.1f ms  = %.2f x the floor\n", first_visit,
                first_visit / floor);
    // The median needs at least one value, so this line is left out after a single run.
    if (!visits.empty())
        std::printf("later visit (list drawn again):                   %8.1f ms  = %.2f x the floor\n", bench::median(visits),
                    bench::median(visits) / floor);
    std::printf("record chosen, every card with its picture:       %8.1f ms  = %.2f x the floor\n", bench::median(choices),
                bench::median(choices) / floor);
    return 0;
}
