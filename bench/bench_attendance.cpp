// Attendance screen on a large document: loading an event's table, one status
// change, and setting all members (one write) against one write per member.
//   bench_attendance [MEMBERS] [EVENTS]      (default 2000 members, 200 events)
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "frames/attendance_frame.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;

// Fills a temporary store, shows the attendance screen offscreen and drives its real widgets, so
// each timing covers the connected handlers and the event processing that follows. The steps build
// on one another: choosing the first event comes before a member is picked from the table, and the
// status button is pressed with that member current. The difference in the store's write counter
// shows how many document writes an action cost. The last measurement bypasses the screen and
// calls the event store directly.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int members = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int events = argc > 2 ? std::atoi(argv[2]) : 200;

    QTemporaryDir tmp;
    testing::FakeDesktop fake;
    testing::FakeDesktop::Scope scope(fake);
    DataManager dm(tmp.path());
    fill_large_data(dm, members, events);
    std::printf("document: %d members, %d events, %lld bytes\n", members, events,
                static_cast<long long>(QFileInfo(dm.path()).size()));

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    app._show_frame(QStringLiteral("attendance"));
    QWidget* frame = app.frame_if_created(QStringLiteral("attendance"));
    auto* list = frame->findChild<QListWidget*>(QStringLiteral("event_list"));
    auto* table = frame->findChild<QTreeWidget*>(QStringLiteral("member_table"));
    // first() needs a non-empty list, so the run requires at least one event.
    const QString event_id = static_cast<AttendanceFrame*>(frame)->event_ids().first();

    QElapsedTimer t;
    t.start();
    list->setCurrentRow(0);
    QApplication::processEvents();
    std::printf("choose event (table of %d rows): %lld ms\n", table->topLevelItemCount(), t.elapsed());

    // The middle row is picked, so 2000 rows give index 1000.
    table->setCurrentItem(table->topLevelItem(table->topLevelItemCount() / 2));
    auto* present = frame->findChild<QPushButton*>(QStringLiteral("indiv_0"));
    int writes = dm.write_count();
    t.restart();
    present->click();
    QApplication::processEvents();
    std::printf("one status change (store + rebuild): %lld ms, %d write(s)\n", t.elapsed(), dm.write_count() - writes);

    // The scripted answer must be in place before the click, because click() runs the connected
    // slots before it returns.
    fake.answers = {true};
    auto* absent = frame->findChild<QPushButton*>(QStringLiteral("bulk_1"));
    writes = dm.write_count();
    t.restart();
    absent->click();
    QApplication::processEvents();
    std::printf("set all to 欠席 from the screen: %lld ms, %d write(s)\n", t.elapsed(), dm.write_count() - writes);

    // The same action without the deferred-save scope, for comparison: timed on the
    // first 100 members (a full run takes minutes) and projected.
    QStringList ids;
    for (const Member& m : dm.members().get_members(true)) ids << m.id();
    const int sample = std::min<int>(100, int(ids.size()));
    writes = dm.write_count();
    t.restart();
    for (int i = 0; i < sample; ++i) dm.events().set_attendance(event_id, ids[i], QStringLiteral("出席"));
    // The divisor is at least 1, so an empty member list does not divide by zero. If 100 calls
    // take 500 ms, this gives 5.0 ms per member, projected to 10000 ms for 2000 members.
    const double per = double(t.elapsed()) / std::max(1, sample);
    std::printf("set all, one write per member: %.1f ms per member (%d writes timed), about %.0f ms for %lld members\n",
                per, dm.write_count() - writes, per * ids.size(), static_cast<long long>(ids.size()));
    return 0;
}
