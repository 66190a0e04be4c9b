// The attendance screen: listing, counting, the double-click cycle, the individual
// panel, the right-click menu, the bulk row and a visit clearing the chosen event.
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/attendance_frame.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// Four active members (one without an `active` key), one retired member, and a
// meeting whose entries cover: a real status, "未入力" stored, a text outside the
// four, nothing for one member, and an entry for the retired member.
const char* const kDoc = R"({
  "settings": {"pta_name": "", "school_name": "", "password_hash": "", "password_enabled": false, "current_year": 2025},
  "members": [
    {"id": "m-d", "parent_name": "江藤 四郎", "children": [{"name": "江藤 陸", "grade": "4年"}], "position": "一般会員", "active": true},
    {"id": "m-r", "parent_name": "大野 退会", "children": [], "position": "一般会員", "active": false},
    {"id": "m-a", "parent_name": "青木 一郎", "children": [{"name": "青木 花", "grade": "3年"}, {"name": "青木 空", "grade": "1年"}], "position": "会計", "active": true},
    {"id": "m-b", "parent_name": "井上 二郎", "children": [{"name": "井上 海", "grade": "2年"}], "position": "一般会員"},
    {"id": "m-c", "parent_name": "上田 三郎", "children": [{"name": "上田 森", "grade": "3年"}], "position": "PTA会長", "active": true}
  ],
  "departments": [],
  "events": [
    {"id": "e-meet", "title": "総会", "date": "2025-04-12", "attendance": [
      {"member_id": "m-b", "status": "未入力"},
      {"member_id": "m-c", "status": "欠席"},
      {"member_id": "m-d", "status": "遅刻"},
      {"member_id": "m-r", "status": "出席"}]},
    {"id": "e-clean", "title": "清掃", "date": "2025-03-01"},
    {"id": "e-fest", "title": "夏祭り", "date": "2025-04-12"}
  ],
  "minutes": []
})";

struct Row {
    QString id, name, children, position, status;
    QColor bg;
};

// A store in a temporary folder, a scripted desktop, and the main window on the
// attendance screen. Writes go through the store's writer seam and are counted.
struct Env : kestrova::testing::ScreenEnv {
    explicit Env(const char* doc = kDoc) : ScreenEnv(QStringLiteral("attendance"), doc ? QByteArray(doc) : QByteArray()) {}

    AttendanceFrame* open() { return qobject_cast<AttendanceFrame*>(ScreenEnv::open()); }
    QListWidget* events() const { return w<QListWidget>("event_list"); }
    QTreeWidget* table() const { return w<QTreeWidget>("member_table"); }
    QLabel* label(const char* name) const { return w<QLabel>(name); }
    QPushButton* indiv(int i) const { return w<QPushButton>(qPrintable(QStringLiteral("indiv_%1").arg(i))); }
    QPushButton* bulk(int i) const { return w<QPushButton>(qPrintable(QStringLiteral("bulk_%1").arg(i))); }

    // Chooses the event list entry of `event_id` with a mouse click.
    void choose(const QString& event_id) {
        auto* frame_ = qobject_cast<AttendanceFrame*>(frame());
        const int row = int(frame_->event_ids().indexOf(event_id));
        QVERIFY(row >= 0);
        QListWidget* list = events();
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    std::vector<Row> rows() const {
        std::vector<Row> out;
        QTreeWidget* t = table();
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = t->topLevelItem(i);
            out.push_back({it->data(0, AttendanceFrame::MemberIdRole).toString(), it->text(0), it->text(1),
                           it->text(2), it->text(3), it->background(0).color()});
            if (it->background(0).style() == Qt::NoBrush) out.back().bg = QColor();
        }
        return out;
    }
    QTreeWidgetItem* row_of(const QString& member_id) const {
        QTreeWidget* t = table();
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            if (t->topLevelItem(i)->data(0, AttendanceFrame::MemberIdRole).toString() == member_id)
                return t->topLevelItem(i);
        }
        return nullptr;
    }
    QString selected_id() const {
        const auto sel = table()->selectedItems();
        return sel.size() == 1 ? sel.first()->data(0, AttendanceFrame::MemberIdRole).toString() : QString();
    }
    // What the file on disk holds for one member, read by a second store.
    QString stored(const QString& event_id, const QString& member_id) const {
        DataManager disk(tmp.path());
        for (const AttendanceEntry& a : disk.events().get_attendance(event_id))
            if (a.member_id == member_id) return a.status;
        return QStringLiteral("<none>");
    }
    // Which individual buttons carry the black border, judged from their pixels.
    QStringList bordered() const {
        QStringList out;
        for (int i = 0; i < 4; ++i) {
            const QImage img = indiv(i)->grab().toImage();
            const QColor c = img.pixelColor(1, img.height() / 2);
            if (c.red() < 40 && c.green() < 40 && c.blue() < 40) out << STATUS_OPTIONS[i];
        }
        return out;
    }
    bool panel_enabled() const {
        int on = 0;
        for (int i = 0; i < 4; ++i) on += indiv(i)->isEnabled();
        if (on != 0 && on != 4) qFatal("individual buttons half enabled");
        return on == 4;
    }
};

// What a window system delivers for a double click: press, release, double click, release.
// (QTest::mouseDClick on a widget sends the double-click event alone.)
void double_click(QWidget* w, const QPoint& pos) {
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

const QString kPrompt = QStringLiteral("↓ 行を選択して個別に出欠を設定できます");

}  // namespace

class TestAttendanceFrame : public QObject {
    Q_OBJECT

private slots:
    void lists_events_and_members_with_counts();
    void no_active_members_counts_zero();
    void double_click_cycles_and_stores_each_step();
    void individual_panel_enables_and_marks_current_status();
    void right_click_selects_row_under_pointer();
    void bulk_setting_asks_and_writes_once();
    void visit_starts_again_at_the_nearest_event();
    void starting_row_data();
    void starting_row();
    void opens_scrolled_to_the_nearest_event();
    void duplicate_entries_show_the_one_that_changes();
};

void TestAttendanceFrame::lists_events_and_members_with_counts() {
    Env env;
    AttendanceFrame* f = env.open();
    QVERIFY(f);

    // All years, date order, same date in stored order.
    QStringList entries;
    for (int i = 0; i < env.events()->count(); ++i) entries << env.events()->item(i)->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("  2025-03-01 清掃"), QStringLiteral("  2025-04-12 総会"),
                                   QStringLiteral("  2025-04-12 夏祭り")}));
    QCOMPARE(f->event_ids(), (QStringList{QStringLiteral("e-clean"), QStringLiteral("e-meet"), QStringLiteral("e-fest")}));
    // Nothing on or after today (2025-04-15): the screen starts on the newest.
    QCOMPARE(f->selected_event_id(), QStringLiteral("e-fest"));
    QCOMPARE(env.label("event_title")->text(), QStringLiteral("📅 夏祭り (2025-04-12)"));
    QCOMPARE(env.table()->topLevelItemCount(), 4);

    env.choose(QStringLiteral("e-meet"));
    QCOMPARE(f->selected_event_id(), QStringLiteral("e-meet"));
    QCOMPARE(env.label("event_title")->text(), QStringLiteral("📅 総会 (2025-04-12)"));

    // The retired member is neither listed nor counted although the event holds his
    // "出席"; no entry and a stored "未入力" read alike; an unknown text is shown
    // uncoloured and left out of the summary.
    const std::vector<Row> rows = env.rows();
    QCOMPARE(int(rows.size()), 4);
    const QColor none;
    const struct {
        const char* id;
        const char* name;
        const char* children;
        const char* position;
        const char* status;
        QColor bg;
    } expected[] = {
        {"m-a", "青木 一郎", "青木 花(3年)、青木 空(1年)", "会計", "未入力", none},
        {"m-b", "井上 二郎", "井上 海(2年)", "一般会員", "未入力", none},
        {"m-c", "上田 三郎", "上田 森(3年)", "PTA会長", "欠席", QColor(0xFA, 0xDB, 0xD8)},
        {"m-d", "江藤 四郎", "江藤 陸(4年)", "一般会員", "遅刻", none},
    };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rows[i].id, QString::fromUtf8(expected[i].id));
        QCOMPARE(rows[i].name, QString::fromUtf8(expected[i].name));
        QCOMPARE(rows[i].children, QString::fromUtf8(expected[i].children));
        QCOMPARE(rows[i].position, QString::fromUtf8(expected[i].position));
        QCOMPARE(rows[i].status, QString::fromUtf8(expected[i].status));
        QCOMPARE(rows[i].bg, expected[i].bg);
    }
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 0人　欠席: 1人　委任状: 0人　未入力: 2人"));

    // Choosing and reading write nothing.
    QCOMPARE(env.writes, 0);

    // Row colours of the other two statuses.
    env.dm->events().set_attendance(QStringLiteral("e-meet"), QStringLiteral("m-a"), QStringLiteral("出席"));
    env.dm->events().set_attendance(QStringLiteral("e-meet"), QStringLiteral("m-b"), QStringLiteral("委任状"));
    env.events()->clearSelection();
    env.choose(QStringLiteral("e-meet"));
    QCOMPARE(env.rows()[0].bg, QColor(0xD5, 0xF5, 0xE3));
    QCOMPARE(env.rows()[1].bg, QColor(0xFA, 0xE5, 0xD3));
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 1人　欠席: 1人　委任状: 1人　未入力: 0人"));
}

void TestAttendanceFrame::no_active_members_counts_zero() {
    Env env(nullptr);
    // A very long title must not widen the screen beyond the smallest window.
    const QString title = QStringLiteral("春の運動会 準備と片付け").repeated(20);
    const QString id = env.dm->events().add_event(title, QStringLiteral("2025-04-12")).id();
    AttendanceFrame* f = env.open();
    env.choose(id);
    QCOMPARE(env.table()->topLevelItemCount(), 0);
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 0人　欠席: 0人　委任状: 0人　未入力: 0人"));
    QCOMPARE(env.label("event_title")->text(), QStringLiteral("📅 %1 (2025-04-12)").arg(title));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // layout requests travel up one level per pass
    // The smallest window (900) less the sidebar (200).
    QVERIFY2(f->minimumSizeHint().width() <= 900 - 200, qPrintable(QString::number(f->minimumSizeHint().width())));
}

void TestAttendanceFrame::double_click_cycles_and_stores_each_step() {
    // Enough members that the last row starts out of view.
    Env env(nullptr);
    QString last;
    for (int i = 0; i < 40; ++i) {
        last = env.dm->members()
                   .add_member(QStringLiteral("会員%1").arg(i, 2, 10, QLatin1Char('0')),
                               {{QStringLiteral("子"), QStringLiteral("1年")}}, QStringLiteral("一般会員"))
                   .id();
    }
    const QString ev = env.dm->events().add_event(QStringLiteral("総会"), QStringLiteral("2025-04-12")).id();
    env.open();
    env.choose(ev);
    QTreeWidget* t = env.table();
    QCOMPARE(t->topLevelItem(39)->data(0, AttendanceFrame::MemberIdRole).toString(), last);

    const QStringList steps = {QStringLiteral("出席"), QStringLiteral("欠席"), QStringLiteral("委任状"),
                               QStringLiteral("未入力")};
    for (const QString& want : steps) {
        QTreeWidgetItem* item = env.row_of(last);
        t->scrollToItem(item);
        const QRect r = t->visualItemRect(item);
        QVERIFY(t->viewport()->rect().contains(r.center()));
        const int before = env.writes;
        double_click(t->viewport(), r.center());

        QCOMPARE(env.writes, before + 1);
        QCOMPARE(env.stored(ev, last), want);
        QCOMPARE(env.row_of(last)->text(AttendanceFrame::COL_STATUS), want);
        // The rebuilt table keeps the row selected and in view, the panel on it.
        QCOMPARE(env.selected_id(), last);
        QVERIFY(t->viewport()->rect().contains(t->visualItemRect(env.row_of(last))));
        QVERIFY(env.label("indiv_label")->text().endsWith(QStringLiteral("現在: %1　→ 変更:").arg(want)));
        QCOMPARE(env.bordered(), QStringList{want});
    }
    // "未入力" was stored as an entry, not removed.
    QCOMPARE(int(env.dm->events().get_attendance(ev).size()), 1);
}

void TestAttendanceFrame::individual_panel_enables_and_marks_current_status() {
    Env env;
    env.open();
    QVERIFY(!env.panel_enabled());
    QCOMPARE(env.label("indiv_label")->text(), kPrompt);

    // Before an event is chosen the buttons do nothing even if reached.
    env.indiv(0)->click();
    QCOMPARE(env.writes, 0);

    env.choose(QStringLiteral("e-meet"));
    QVERIFY(!env.panel_enabled());

    QTreeWidget* t = env.table();
    const struct {
        const char* id;
        const char* line;
        QStringList border;
    } cases[] = {
        {"m-c", "選択中: 上田 三郎　現在: 欠席　→ 変更:", {QStringLiteral("欠席")}},
        {"m-b", "選択中: 井上 二郎　現在: 未入力　→ 変更:", {QStringLiteral("未入力")}},
        {"m-d", "選択中: 江藤 四郎　現在: 遅刻　→ 変更:", {}},  // unknown text: no border
    };
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(env.row_of(id)).center());
        QCOMPARE(env.selected_id(), id);
        QVERIFY(env.panel_enabled());
        QCOMPARE(env.label("indiv_label")->text(), QString::fromUtf8(c.line));
        QCOMPARE(env.bordered(), c.border);
    }

    // A button stores its status for the selected row; the border follows.
    QTest::mouseClick(env.indiv(2), Qt::LeftButton);
    QCOMPARE(env.stored(QStringLiteral("e-meet"), QStringLiteral("m-d")), QStringLiteral("委任状"));
    QCOMPARE(env.selected_id(), QStringLiteral("m-d"));
    QCOMPARE(env.bordered(), QStringList{QStringLiteral("委任状")});
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 0人　欠席: 1人　委任状: 1人　未入力: 2人"));

    // An empty selection resets the panel.
    t->clearSelection();
    QVERIFY(!env.panel_enabled());
    QCOMPARE(env.label("indiv_label")->text(), kPrompt);
    QVERIFY(env.bordered().isEmpty());
}

void TestAttendanceFrame::right_click_selects_row_under_pointer() {
    Env env;
    env.open();
    env.choose(QStringLiteral("e-meet"));
    QTreeWidget* t = env.table();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(env.row_of(QStringLiteral("m-a"))).center());
    QCOMPARE(env.selected_id(), QStringLiteral("m-a"));

    auto right_click = [&](const QPoint& pos) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, t->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(t->viewport(), &e);
    };
    auto* menu = env.frame()->findChild<QMenu*>(QStringLiteral("attendance_menu"));
    QVERIFY(menu);

    // Below the last row: nothing changes and no menu.
    right_click(QPoint(20, t->visualItemRect(t->topLevelItem(3)).bottom() + 40));
    QVERIFY(!menu->isVisible());
    QCOMPARE(env.selected_id(), QStringLiteral("m-a"));

    // On a row: that row alone is selected and shown in the panel before the menu opens.
    right_click(t->visualItemRect(env.row_of(QStringLiteral("m-c"))).center());
    QCOMPARE(env.selected_id(), QStringLiteral("m-c"));
    QCOMPARE(t->selectedItems().size(), 1);
    QCOMPARE(env.label("indiv_label")->text(), QStringLiteral("選択中: 上田 三郎　現在: 欠席　→ 変更:"));
    QTRY_VERIFY(menu->isVisible());
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    QCOMPARE(labels, (QStringList{QStringLiteral("  出席  に設定"), QStringLiteral("  欠席  に設定"),
                                  QStringLiteral("  委任状  に設定"), QStringLiteral("  未入力  に設定")}));
    QVERIFY(!menu->isTearOffEnabled());

    menu->actions()[0]->trigger();
    menu->close();
    QCOMPARE(env.stored(QStringLiteral("e-meet"), QStringLiteral("m-c")), QStringLiteral("出席"));
    QCOMPARE(env.row_of(QStringLiteral("m-c"))->text(AttendanceFrame::COL_STATUS), QStringLiteral("出席"));
    QCOMPARE(env.selected_id(), QStringLiteral("m-c"));
}

void TestAttendanceFrame::bulk_setting_asks_and_writes_once() {
    {
        // No event to choose.
        Env empty(nullptr);
        empty.open();
        empty.bulk(1)->click();
        QCOMPARE(int(empty.fake.messages.size()), 1);
        QCOMPARE(empty.fake.messages[0].kind, QStringLiteral("info"));
        QCOMPARE(empty.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(empty.fake.messages[0].text, QStringLiteral("イベントを選択してください"));
    }
    Env env;
    env.open();
    env.choose(QStringLiteral("e-meet"));

    // Answered no: nothing written.
    env.fake.messages.clear();
    env.fake.answers = {false};
    env.bulk(1)->click();
    QCOMPARE(int(env.fake.messages.size()), 1);
    QCOMPARE(env.fake.messages[0].kind, QStringLiteral("question"));
    QCOMPARE(env.fake.messages[0].title, QStringLiteral("確認"));
    QCOMPARE(env.fake.messages[0].text, QStringLiteral("「総会」の全員を「欠席」に設定しますか？"));
    QCOMPARE(env.writes, 0);
    QCOMPARE(env.row_of(QStringLiteral("m-a"))->text(AttendanceFrame::COL_STATUS), QStringLiteral("未入力"));

    // Answered yes: one write for all four members; the retired member's entry stays.
    QTreeWidget* t = env.table();
    t->setCurrentItem(env.row_of(QStringLiteral("m-b")));
    env.fake.answers = {true};
    env.bulk(1)->click();
    QCOMPARE(env.writes, 1);
    for (const char* id : {"m-a", "m-b", "m-c", "m-d"}) {
        QCOMPARE(env.stored(QStringLiteral("e-meet"), QLatin1String(id)), QStringLiteral("欠席"));
        QCOMPARE(env.row_of(QLatin1String(id))->text(AttendanceFrame::COL_STATUS), QStringLiteral("欠席"));
    }
    QCOMPARE(env.stored(QStringLiteral("e-meet"), QStringLiteral("m-r")), QStringLiteral("出席"));
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 0人　欠席: 4人　委任状: 0人　未入力: 0人"));
    QCOMPARE(env.row_of(QStringLiteral("m-a"))->background(0).color(), QColor(0xFA, 0xDB, 0xD8));
    QVERIFY(t->selectedItems().isEmpty());
    QVERIFY(!env.panel_enabled());
    // Other events untouched.
    QVERIFY(env.dm->events().get_attendance(QStringLiteral("e-fest")).empty());

    // A member added later reads as unrecorded.
    const QString late =
        env.dm->members()
            .add_member(QStringLiteral("後藤 五郎"), {{QStringLiteral("後藤 光"), QStringLiteral("5年")}},
                        QStringLiteral("一般会員"))
            .id();
    env.app->_show_frame(QStringLiteral("attendance"));
    env.choose(QStringLiteral("e-meet"));
    QCOMPARE(env.row_of(late)->text(AttendanceFrame::COL_STATUS), QStringLiteral("未入力"));

    // A member added while the table is shown: the bulk action lists and sets them too.
    const QString later =
        env.dm->members()
            .add_member(QStringLiteral("近藤 六郎"), {{QStringLiteral("近藤 林"), QStringLiteral("2年")}},
                        QStringLiteral("一般会員"))
            .id();
    env.fake.answers = {true};
    env.bulk(0)->click();
    QCOMPARE(env.row_of(later)->text(AttendanceFrame::COL_STATUS), QStringLiteral("出席"));
    QCOMPARE(env.label("summary")->text(), QStringLiteral("出席: 6人　欠席: 0人　委任状: 0人　未入力: 0人"));
}

void TestAttendanceFrame::visit_starts_again_at_the_nearest_event() {
    Env env;
    AttendanceFrame* f = env.open();
    // Leaving and coming back, and pressing the button of the screen already shown:
    // the event chosen before is forgotten and the screen starts over.
    for (const char* away : {"home", "attendance"}) {
        env.choose(QStringLiteral("e-clean"));
        env.table()->setCurrentItem(env.row_of(QStringLiteral("m-c")));
        QVERIFY(env.panel_enabled());

        QTest::mouseClick(env.app->nav_button(QLatin1String(away)), Qt::LeftButton);
        QTest::mouseClick(env.app->nav_button(QStringLiteral("attendance")), Qt::LeftButton);
        QVERIFY(f->isVisible());
        QCOMPARE(f->selected_event_id(), QStringLiteral("e-fest"));
        QCOMPARE(env.events()->selectedItems().size(), 1);
        QCOMPARE(env.events()->currentRow(), 2);
        QCOMPARE(env.events()->count(), 3);
        QCOMPARE(env.label("event_title")->text(), QStringLiteral("📅 夏祭り (2025-04-12)"));
        QCOMPARE(env.table()->topLevelItemCount(), 4);
        QVERIFY(!env.panel_enabled());
        QCOMPARE(env.label("indiv_label")->text(), kPrompt);
    }
    // An event added meanwhile shows at the next visit, and being upcoming, is chosen.
    const QString id = env.dm->events().add_event(QStringLiteral("卒業式"), QStringLiteral("2026-03-18")).id();
    const int writes = env.writes;
    env.app->_show_frame(QStringLiteral("attendance"));
    QCOMPARE(env.events()->item(3)->text(), QStringLiteral("  2026-03-18 卒業式"));
    QCOMPARE(f->selected_event_id(), id);
    QCOMPARE(env.writes, writes);  // choosing reads only
}

void TestAttendanceFrame::starting_row_data() {
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<int>("row");
    const QStringList year{"2024-06-01", "2025-03-01", "2025-04-12", "2025-04-15", "2025-04-15", "2025-05-10", "2026-01-01"};
    QTest::newRow("one on today: the first of today's") << year << 3;
    QTest::newRow("none today: the next after") << QStringList{"2025-04-12", "2025-04-20", "2025-05-01"} << 1;
    QTest::newRow("all past: the newest") << QStringList{"2024-06-01", "2025-03-01", "2025-04-14"} << 2;
    QTest::newRow("all ahead: the first") << QStringList{"2025-04-16", "2025-06-01"} << 0;
    QTest::newRow("undated events are not upcoming") << QStringList{"", "2025-04-01", "2025-04-30"} << 2;
    QTest::newRow("only undated: the last") << QStringList{"", ""} << 1;
    QTest::newRow("no events") << QStringList{} << -1;
}

void TestAttendanceFrame::starting_row() {
    QFETCH(QStringList, dates);
    QFETCH(int, row);
    QCOMPARE(starting_event_row(dates, QStringLiteral("2025-04-15")), row);
}

// 246 events over three school years, oldest first: the screen opens on the one of
// today, scrolled into view, with its attendance loaded; at the smallest window the
// list is wide enough for ordinary titles, cut with "…" only when long.
void TestAttendanceFrame::opens_scrolled_to_the_nearest_event() {
    Env env(nullptr);
    QDate day(2023, 4, 10);
    QString upcoming;
    for (int i = 0; i < 246; ++i, day = day.addDays(4)) {
        const QString id =
            env.dm->events().add_event(QStringLiteral("第%1回 運営委員会").arg(i + 1), day.toString(Qt::ISODate)).id();
        if (upcoming.isEmpty() && day >= QDate(2025, 4, 15)) upcoming = id;
    }
    QVERIFY(!upcoming.isEmpty());
    AttendanceFrame* f = env.open();
    env.app->resize(900, 600);
    QTRY_COMPARE(env.app->size(), QSize(900, 600));
    QCOMPARE(f->selected_event_id(), upcoming);
    QListWidget* list = env.events();
    const int row = int(f->event_ids().indexOf(upcoming));
    QVERIFY(row > 100);
    QCOMPARE(list->currentRow(), row);
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(row))));
    QVERIFY(env.label("event_title")->text().contains(QStringLiteral("運営委員会")));

    QVERIFY2(list->width() >= 170, qPrintable(QString::number(list->width())));
    // A title has its own line under the date, the column's width less the padding.
    const int title_room = list->visualItemRect(list->item(row)).width() - 14;
    QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("第246回 運営委員会")) <= title_room,
             qPrintable(QString::number(title_room)));
    // The member side stays usable: the table is at least as wide as its names and statuses.
    QVERIFY(env.table()->width() >= 130 + 80);
    QVERIFY(f->minimumSizeHint().width() <= 900 - 200);
}

void TestAttendanceFrame::duplicate_entries_show_the_one_that_changes() {
    // A hand-edited document with two entries for one member: the store updates the
    // first, so a change must show even though the later entry says otherwise.
    QByteArray doc(kDoc);
    doc.replace(R"({"member_id": "m-b", "status": "未入力"},)",
                R"({"member_id": "m-b", "status": "出席"}, {"member_id": "m-b", "status": "欠席"},)");
    Env env(doc.constData());
    env.open();
    env.choose(QStringLiteral("e-meet"));
    QTreeWidget* t = env.table();
    QCOMPARE(env.row_of(QStringLiteral("m-b"))->text(AttendanceFrame::COL_STATUS), QStringLiteral("出席"));
    double_click(t->viewport(), t->visualItemRect(env.row_of(QStringLiteral("m-b"))).center());
    QCOMPARE(env.row_of(QStringLiteral("m-b"))->text(AttendanceFrame::COL_STATUS), QStringLiteral("欠席"));
    double_click(t->viewport(), t->visualItemRect(env.row_of(QStringLiteral("m-b"))).center());
    QCOMPARE(env.row_of(QStringLiteral("m-b"))->text(AttendanceFrame::COL_STATUS), QStringLiteral("委任状"));
}

QTEST_MAIN(TestAttendanceFrame)
#include "tst_attendance_frame.moc"
