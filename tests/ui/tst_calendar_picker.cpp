// The date field and its calendar popup.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "frames/widgets/calendar_picker.h"
#include "support/fake_desktop.h"

using kestrova::CalendarPopup;
using kestrova::DateEntry;
using kestrova::testing::FakeDesktop;

namespace {

// The fill of a day button, read from what is drawn (left of the number).
QColor fill_of(QPushButton* b) { return b->grab().toImage().pixelColor(3, b->height() / 2); }

}  // namespace

// Qt runs the private slots in order as tests, and a slot ending in _data fills the table for the
// slot of the same name. init() and cleanup() run around each test, and around each row of a
// table. The helpers sit above the slots section so that Qt does not run them as tests. A test
// normally builds its window with make_host(), opens the calendar with open_popup(), then finds
// the popup's parts by object name.
class TestCalendarPicker : public QObject {
    Q_OBJECT

    FakeDesktop fake;  // today is 2025-04-15
    // Lives from init() to cleanup(), so the fake's fixed date holds while a test builds, uses and
    // closes its widgets.
    std::unique_ptr<FakeDesktop::Scope> scope;
    // Owns the window and, as Qt parent, both entries inside it. The raw pointers below are
    // therefore valid only until host is reset or replaced.
    std::unique_ptr<QWidget> host;
    DateEntry* field = nullptr;
    QLineEdit* other = nullptr;  // somewhere to move the focus to

    // A shown window holding a date field (and another entry) at `pos` on the screen.
    void make_host(std::optional<QDate> initial, QPoint pos = QPoint(100, 100)) {
        // A second call within one test replaces the window, which deletes the previous field and
        // entry. typed_text() relies on this to start afresh for each way of accepting.
        host = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(host.get());
        row->setContentsMargins(0, 0, 0, 0);
        field = new DateEntry(host.get(), initial);
        other = new QLineEdit(host.get());
        other->setObjectName(QStringLiteral("other"));
        row->addWidget(field);
        row->addWidget(other);
        host->move(pos);
        host->show();
        host->activateWindow();
        // Widgets report keyboard focus only in an active window, so the focus tests need this
        // wait. A failed QVERIFY here records the failure but returns only from this helper, not
        // from the calling test.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
    }

    // Opens the calendar as a user would, by clicking the field's button. Returns null if no popup
    // appeared or if it was not exposed in time, so callers check the result before using it.
    CalendarPopup* open_popup() {
        QTest::mouseClick(field->button(), Qt::LeftButton);
        CalendarPopup* p = field->popup();
        // Positions and pixels are read from the popup afterwards, so it has to be on screen
        // first.
        if (p && !QTest::qWaitForWindowExposed(p)) return nullptr;
        return p;
    }

    QString title(CalendarPopup* p) { return p->findChild<QLabel*>(QStringLiteral("calendarTitle"))->text(); }
    // Gives null when the month shown has no button for that day. Tests use this to prove that a
    // day is absent, such as 31 in April.
    QPushButton* day(CalendarPopup* p, int d) { return p->findChild<QPushButton*>(QStringLiteral("day%1").arg(d)); }
    QPushButton* named(CalendarPopup* p, const char* n) { return p->findChild<QPushButton*>(QString::fromLatin1(n)); }

private slots:
    void init() { scope = std::make_unique<FakeDesktop::Scope>(fake); }
    void cleanup() {
        // A test may end with its calendar still open, as
        // popup_starts_from_the_last_accepted_date() does. It is closed while its field still
        // exists; then the window goes, and the fake desktop last.
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        host.reset();
        field = nullptr;
        scope.reset();
    }

    void new_field_shows_today() {
        make_host(std::nullopt);
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-04-15"));
        QCOMPARE(field->entry()->placeholderText(), QStringLiteral("YYYY-MM-DD"));
        QCOMPARE(field->get(), QStringLiteral("2025-04-15"));
    }

    // Typed text, accepted by leaving the field, by Enter, or by get(). Text that
    // names no day stays on show, marked, and the date stays the previous one.
    void typed_text_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("date");   // the date afterwards
        QTest::addColumn<bool>("accepted");

        // Must stay equal to the date typed_text() gives the field. It also differs from the fake
        // today, so a refused text that fell back to today would be noticed.
        const QString previous = QStringLiteral("2025-01-10");
        QTest::newRow("written form") << "2025-04-20" << "2025-04-20" << true;
        QTest::newRow("one-digit month and day") << "2025-4-5" << "2025-04-05" << true;
        QTest::newRow("white space around") << "  2025-04-20 \t" << "2025-04-20" << true;
        QTest::newRow("slashes") << "2025/6/1" << "2025-06-01" << true;
        QTest::newRow("full-width") << "２０２５－０６－０１" << "2025-06-01" << true;
        QTest::newRow("full-width slashes and space") << "\u3000２０２５／６／１" << "2025-06-01" << true;
        QTest::newRow("long vowel mark as dash") << "2025ー06ー01" << "2025-06-01" << true;
        QTest::newRow("leap day 2024") << "2024-02-29" << "2024-02-29" << true;
        QTest::newRow("leap day 2000") << "2000-02-29" << "2000-02-29" << true;
        QTest::newRow("no leap day 2025") << "2025-02-29" << previous << false;
        // 1900 divides by 100 but not by 400, so its February has 28 days; 2000 divides by 400 and
        // has the 29th.
        QTest::newRow("no leap day 1900") << "1900-02-29" << previous << false;
        QTest::newRow("30 February") << "2025-02-30" << previous << false;
        QTest::newRow("30 February, full-width") << "２０２５－０２－３０" << previous << false;
        QTest::newRow("31 April") << "2025-04-31" << previous << false;
        QTest::newRow("month 13") << "2025-13-01" << previous << false;
        QTest::newRow("month 0") << "2025-0-10" << previous << false;
        QTest::newRow("day 0") << "2025-04-00" << previous << false;
        QTest::newRow("year 0") << "0000-01-01" << previous << false;
        QTest::newRow("empty") << "" << previous << false;
        QTest::newRow("blank") << "   " << previous << false;
        // Hyphens and slashes are each accepted, but one text must use the same separator twice.
        QTest::newRow("mixed separators") << "2025-06/01" << previous << false;
        QTest::newRow("dots") << "2025.04.20" << previous << false;
        QTest::newRow("time behind") << "2025-04-20 10:00" << previous << false;
        QTest::newRow("ISO time behind") << "2025-04-20T10:00:00" << previous << false;
        QTest::newRow("text before") << "x2025-04-20" << previous << false;
        QTest::newRow("two-digit year") << "25-04-20" << previous << false;
        // The year takes exactly four digits, and the month row below shows that three are too
        // many there, even when the value itself would be valid.
        QTest::newRow("five-digit year") << "02025-04-20" << previous << false;
        QTest::newRow("three-digit month") << "2025-004-20" << previous << false;
        // Unicode counts these characters as decimal digits, so a general digit test would let
        // them through. Of the non-ASCII digits tried here, the full-width ones are accepted and
        // these are not.
        QTest::newRow("Arabic-Indic digits") << "\u0662\u0660\u0662\u0665-04-20" << previous << false;
        QTest::newRow("Japanese form") << "2025年4月20日" << previous << false;
        QTest::newRow("garbage") << "来週の金曜" << previous << false;
    }
    void typed_text() {
        QFETCH(QString, typed);
        QFETCH(QString, date);
        QFETCH(bool, accepted);

        // The parser is checked alone first, so a wrong reading shows up apart from any fault in
        // the widget. The expected date is parsed as ISO, which is why the date column is always
        // zero-padded.
        QCOMPARE(kestrova::parse_date_text(typed), accepted ? std::optional<QDate>(QDate::fromString(date, Qt::ISODate))
                                                  : std::nullopt);
        for (const char* how : {"focus out", "enter", "get"}) {
            make_host(QDate(2025, 1, 10));
            field->entry()->setFocus();
            // The entry must really hold the focus first, otherwise moving to the other entry
            // would cause no focus-out.
            QTRY_VERIFY(field->entry()->hasFocus());
            field->entry()->setText(typed);
            // Wrapped so that == compares the characters; on two plain char pointers it would
            // compare addresses.
            const QByteArray h(how);
            if (h == "focus out") {
                other->setFocus();
                QTRY_VERIFY(other->hasFocus());
            } else if (h == "enter") {
                QTest::keyClick(field->entry(), Qt::Key_Return);
            }
            // For "get" neither branch above ran, so this call is what judges the typed text.
            QCOMPARE(field->get(), date);
            // Acceptance does not rewrite the entry: "2025/6/1" stays on show while get() returns
            // "2025-06-01". The message names the way that failed.
            QVERIFY2(field->entry()->text() == typed, how);  // as typed, accepted or not
            QCOMPARE(field->date(), QDate::fromString(date, Qt::ISODate));
            QCOMPARE(field->invalid(), !accepted);
            // The mark is also kept as a dynamic property on the line edit, and it has to agree
            // with invalid().
            QCOMPARE(field->entry()->property("invalid").toBool(), !accepted);
            if (!accepted) {
                // A date chosen or set takes the mark away.
                field->set(QDate(2025, 5, 5));
                QVERIFY(!field->invalid());
                QCOMPARE(field->entry()->text(), QStringLiteral("2025-05-05"));
            }
        }
    }

    // The marked entry is drawn with a red border.
    void a_refused_date_is_drawn_marked() {
        make_host(QDate(2025, 1, 10));
        const QImage before = field->entry()->grab().toImage();
        field->entry()->setText(QStringLiteral("2025-02-30"));
        // setText() alone does not judge the text; this get() refuses it and sets the mark, so the
        // second picture must be taken after it.
        QCOMPARE(field->get(), QStringLiteral("2025-01-10"));
        const QImage marked = field->entry()->grab().toImage();
        // Column 0 at half height lies on the left border, clear of the corners and the text.
        // Ranges are used for the colour, so the exact shade of red may change.
        const QColor edge = marked.pixelColor(0, marked.height() / 2);
        QVERIFY2(edge.red() > 150 && edge.green() < 80 && edge.blue() < 80, qPrintable(edge.name()));
        // Shows that the red came with the mark and was not the entry's usual border.
        QVERIFY(before.pixelColor(0, before.height() / 2) != edge);
    }

    // Unlike typing, set() ignores what it cannot accept: the date and text stay as they were and
    // no mark appears. An accepted string is rewritten in the padded form.
    void set_takes_only_accepted_dates() {
        make_host(std::nullopt);
        field->set(QString());  // a record without a date keeps today
        QCOMPARE(field->get(), QStringLiteral("2025-04-15"));
        field->set(QStringLiteral("2025.04.20"));
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-04-15"));
        field->set(QStringLiteral(" 2025-4-5 "));
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-04-05"));  // shown in the written form
        field->set(QStringLiteral("2025/6/1"));
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-06-01"));
        field->set(QDate(2024, 2, 29));
        QCOMPARE(field->get(), QStringLiteral("2024-02-29"));
        // A default QDate is invalid, so it is ignored just like an unreadable string.
        field->set(QDate());
        QCOMPARE(field->get(), QStringLiteral("2024-02-29"));
        QVERIFY(!field->invalid());
    }

    void popup_shows_the_fields_month() {
        make_host(QDate(2025, 4, 20));
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        QCOMPARE(QApplication::activePopupWidget(), p);
        QVERIFY(p->windowTitle().isEmpty());
        QCOMPARE(title(p), QStringLiteral("2025年 4月"));
        QCOMPARE(p->cursor(), QDate(2025, 4, 20));
        // April 2025 begins on a Tuesday and spans five weeks.
        QCOMPARE(p->week_rows(), 5);
        // No button exists for a day beyond the month's end.
        QVERIFY(!day(p, 31));

        QStringList names;
        for (int i = 1; i <= 7; ++i) names << p->findChild<QLabel*>(QStringLiteral("weekday%1").arg(i))->text();
        QCOMPARE(names, QStringList({"月", "火", "水", "木", "金", "土", "日"}));

        // Selected, today (the 15th) and an ordinary day, as drawn.
        QCOMPARE(fill_of(day(p, 20)), QColor("#2F6DB5"));
        QVERIFY(day(p, 20)->font().bold());
        QCOMPARE(fill_of(day(p, 15)), QColor("#E8F4FD"));
        QVERIFY(day(p, 15)->font().bold());
        QCOMPARE(fill_of(day(p, 16)), QColor(Qt::white));
        QVERIFY(!day(p, 16)->font().bold());
        // The height of 30 is what the row spacing in month_block() is built on.
        QCOMPARE(day(p, 16)->size(), QSize(34, 30));
    }

    // The shape of a month: week rows and the column of the 1st (1 = Monday).
    void month_block_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("first_column");
        // The row count is the empty cells before the 1st plus the days, divided by seven and
        // rounded up. Here 6 + 31 = 37 cells need six rows, while February 2021 has 0 + 28 and
        // fits exactly four.
        QTest::newRow("1st on Sunday, 31 days") << QDate(2024, 12, 1) << 6 << 7;
        QTest::newRow("1st on Saturday, 31 days") << QDate(2025, 3, 1) << 6 << 6;
        QTest::newRow("1st on Sunday, 30 days") << QDate(2025, 6, 1) << 6 << 7;
        QTest::newRow("28 days from Monday") << QDate(2021, 2, 1) << 4 << 1;
        QTest::newRow("1st on Monday, 30 days") << QDate(2025, 9, 1) << 5 << 1;
    }
    void month_block() {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        QFETCH(int, first_column);
        make_host(month);
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        QCOMPARE(p->week_rows(), rows);

        // The 1st must stand directly under the heading of its weekday, so both have the same left
        // edge.
        auto* header = p->findChild<QLabel*>(QStringLiteral("weekday%1").arg(first_column));
        QCOMPARE(day(p, 1)->x(), header->x());
        // The last day sits in the bottom row, rows - 1 steps below the 1st; with six rows that is
        // 5 * 31 = 155 px.
        const int last = month.daysInMonth();
        // Each week row holds seven cells of 30 px with 1 px between rows.
        QCOMPARE(day(p, last)->y() - day(p, 1)->y(), (rows - 1) * 31);
        QVERIFY(!day(p, last + 1));
    }

    void navigation() {
        make_host(QDate(2025, 4, 20));
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        QTest::mouseClick(named(p, "calendarNext"), Qt::LeftButton);
        QCOMPARE(title(p), QStringLiteral("2025年 5月"));
        // Changing the month moves the cursor to the 1st, not to the same day number.
        QCOMPARE(p->cursor(), QDate(2025, 5, 1));
        QCOMPARE(fill_of(day(p, 1)), QColor("#2F6DB5"));

        // Back in April the 1st is selected, not the field's date.
        QTest::mouseClick(named(p, "calendarPrev"), Qt::LeftButton);
        QCOMPARE(title(p), QStringLiteral("2025年 4月"));
        QCOMPARE(p->cursor(), QDate(2025, 4, 1));
        QCOMPARE(fill_of(day(p, 20)), QColor(Qt::white));

        // Three steps reach January, so that the next click has to cross into the previous year.
        for (int i = 0; i < 3; ++i) QTest::mouseClick(named(p, "calendarPrev"), Qt::LeftButton);
        QCOMPARE(title(p), QStringLiteral("2025年 1月"));
        QTest::mouseClick(named(p, "calendarPrev"), Qt::LeftButton);
        QCOMPARE(title(p), QStringLiteral("2024年 12月"));
        QTest::mouseClick(named(p, "calendarNext"), Qt::LeftButton);
        QCOMPARE(title(p), QStringLiteral("2025年 1月"));
        QCOMPARE(field->get(), QStringLiteral("2025-04-20"));  // moving months chooses nothing
    }

    void choosing_a_day_sets_the_field() {
        make_host(QDate(2025, 4, 20));
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        QTest::mouseClick(named(p, "calendarNext"), Qt::LeftButton);
        QTest::mouseClick(day(p, 7), Qt::LeftButton);
        // Polls while events are processed, since the popup need not be gone the moment the click
        // returns. After this p is stale until open_popup() supplies a new one.
        QTRY_VERIFY(!field->popup());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-05-07"));
        QCOMPARE(field->get(), QStringLiteral("2025-05-07"));

        // The next popup starts from the new date.
        p = open_popup();
        QVERIFY(p);
        QCOMPARE(p->cursor(), QDate(2025, 5, 7));
    }

    void today_button_from_another_month() {
        make_host(QDate(2023, 11, 3));
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        // With October 2023 on show, the button must still choose the real current day as the fake
        // gives it, not a day of the visible month.
        QTest::mouseClick(named(p, "calendarPrev"), Qt::LeftButton);
        QTest::mouseClick(named(p, "calendarToday"), Qt::LeftButton);
        QTRY_VERIFY(!field->popup());
        QCOMPARE(field->entry()->text(), QStringLiteral("2025-04-15"));
    }

    void popup_starts_from_the_last_accepted_date() {
        make_host(QDate(2025, 4, 20));
        field->entry()->setText(QStringLiteral("2025-09-09"));  // typed, not yet accepted
        // Called directly instead of through open_popup(), so no mouse click reaches the field
        // between the typing and the opening.
        field->open_popup();
        QVERIFY(field->popup());
        QCOMPARE(field->popup()->cursor(), QDate(2025, 4, 20));
    }

    void escape_and_click_outside_close_without_choosing() {
        make_host(QDate(2025, 4, 20));
        field->entry()->setText(QStringLiteral("2025-4-20"));
        CalendarPopup* p = open_popup();
        QVERIFY(p);
        // Moves the cursor to 1 May first. If closing wrongly chose the cursor's day, get() would
        // then differ from 20 April.
        QTest::mouseClick(named(p, "calendarNext"), Qt::LeftButton);
        QTest::keyClick(p, Qt::Key_Escape);
        QTRY_VERIFY(!field->popup());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(field->get(), QStringLiteral("2025-04-20"));

        p = open_popup();
        QVERIFY(p);
        QTest::mouseClick(named(p, "calendarNext"), Qt::LeftButton);
        // A click elsewhere in the program goes to the popup first, which closes.
        QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!field->popup());
        QCOMPARE(field->get(), QStringLiteral("2025-04-20"));
    }

    void placement_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("middle") << "middle";
        QTest::newRow("right edge") << "right";
        QTest::newRow("bottom edge") << "bottom";
    }
    void placement() {
        QFETCH(QString, where);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QPoint pos(100, 100);
        // The popup is at least seven cells of 34 px wide, 238 px, so 120 px from the right edge
        // it cannot fit and has to move left.
        if (where == "right") pos = QPoint(screen.right() - 120, 100);
        if (where == "bottom") pos = QPoint(100, screen.bottom() - 40);
        make_host(QDate(2025, 4, 20), pos);
        CalendarPopup* p = open_popup();
        QVERIFY(p);

        // Measured after showing, because the window system may place the host slightly
        // differently and move() counts the window frame.
        const QPoint field_top_left = field->mapToGlobal(QPoint(0, 0));
        QCOMPARE(p->y(), field_top_left.y() + field->height() + 2);  // below, even past the bottom
        if (where == "right") {
            // Ten pixels stay free at the right. The sum is used because QRect::right() is one
            // less than x + width.
            QCOMPARE(p->x(), screen.x() + screen.width() - p->width() - 10);
            // Confirms that the popup really was shifted and did not simply line up with the
            // field.
            QVERIFY(p->x() < field_top_left.x());
        } else {
            QCOMPARE(p->x(), field_top_left.x());
        }
    }
};

// Generates main() with a QApplication. The .moc include after it supplies the meta-object code,
// which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_MAIN(TestCalendarPicker)
#include "tst_calendar_picker.moc"
