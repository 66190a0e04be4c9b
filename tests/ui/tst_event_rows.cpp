// The event screen's data without a window: the weeks and chips of a month, and
// the rows of a year's event table built from a store.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/events/event_rows.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/school_year.h"

using namespace kestrova;

namespace {

// The grid as text, one week per line: "." blank, the day number, "*" today,
// and "[n]" the number of chips.
QString picture(const MonthGrid& g) {
    // Text makes a failing grid readable in the test output. The marks are appended in a fixed
    // order, number, star, chip count, so today with two chips would read "15*[2]"; the expected
    // strings rely on that order and on the single space between days.
    QStringList weeks;
    for (const auto& week : g.weeks) {
        QStringList days;
        for (const DayCell& c : week) {
            // A blank still takes a place in the line, so the position in a week gives the
            // weekday: the first entry is Monday, the seventh Sunday.
            if (c.blank()) {
                days << QStringLiteral(".");
                continue;
            }
            QString d = QString::number(c.date.day());
            if (c.today) d += QLatin1Char('*');
            // A day without chips gets no "[0]", which keeps the layout tests' expected grids free
            // of brackets.
            if (!c.chips.empty()) d += QStringLiteral("[%1]").arg(c.chips.size());
            days << d;
        }
        weeks << days.join(QLatin1Char(' '));
    }
    return weeks.join(QLatin1Char('\n'));
}

CalendarEvent ev(const char* id, const char* title, const char* date) {
    // Fills the id, title and date in that order. fromUtf8 decodes the literals explicitly, so
    // Japanese titles compare equal to the expected texts.
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(date)};
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row and reads its values with QFETCH, so column names
// and types must agree on both sides.
class TestEventRows : public QObject {
    Q_OBJECT
private slots:
    void month_layout_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expected");
        // Today is 1 March, the day after the grid ends, so the 1 of February must not carry the
        // star although the day number is the same.
        QTest::newRow("February 2021 starts on a Monday: four full weeks")
            << 2021 << 2 << QDate(2021, 3, 1)
            << "1 2 3 4 5 6 7\n8 9 10 11 12 13 14\n15 16 17 18 19 20 21\n22 23 24 25 26 27 28";
        // Five blanks and 31 days make 36 cells, one more than five weeks hold, so a sixth week is
        // opened and padded with six blanks to 42.
        QTest::newRow("May 2021 starts on a Saturday: six weeks, five blanks first")
            << 2021 << 5 << QDate(2021, 5, 31)
            << ". . . . . 1 2\n3 4 5 6 7 8 9\n10 11 12 13 14 15 16\n17 18 19 20 21 22 23\n24 25 26 27 28 29 30\n31* . . . . . .";
        // 1 February 2024 is a Thursday: three blanks and 29 days make 32 cells, padded to 35. The
        // 25th falls in the last column, where a week starting on Sunday would put it first.
        QTest::newRow("today on a Sunday, leap February")
            << 2024 << 2 << QDate(2024, 2, 25)
            << ". . . 1 2 3 4\n5 6 7 8 9 10 11\n12 13 14 15 16 17 18\n19 20 21 22 23 24 25*\n26 27 28 29 . . .";
    }
    void month_layout() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QDate, today);
        QFETCH(QString, expected);
        // The empty event list keeps chips out of the picture, so this test fails for layout or
        // today's mark alone.
        const MonthGrid g = month_grid(year, month, {}, today);
        QCOMPARE(picture(g), expected);
    }

    void chips_land_on_their_exact_date_in_the_given_order() {
        // Just a, b and f are dated 2025-04-12. c and g share the day but not the month or the
        // year; d lacks the zero in its day and e carries a time, so the 5th stays without a chip.
        const std::vector<CalendarEvent> events = {
            ev("a", "総会", "2025-04-12"),        ev("b", "第1回PTA運営委員会", "2025-04-12"),
            ev("c", "三月の会", "2025-03-12"),    ev("d", "形の崩れた日付", "2025-04-5"),
            ev("e", "時刻つき", "2025-04-05 10:00"), ev("f", "広報部会", "2025-04-12"),
            ev("g", "翌年", "2026-04-12"),
        };
        const MonthGrid g = month_grid(2025, 4, events, QDate(2025, 4, 15));
        QCOMPARE(picture(g), QStringLiteral(". 1 2 3 4 5 6\n7 8 9 10 11 12[3] 13\n14 15* 16 17 18 19 20\n"
                                            "21 22 23 24 25 26 27\n28 29 30 . . . ."));
        // Second week, sixth column: one blank comes before 1 April, so the 12th is the thirteenth
        // cell, index 12 = 1 * 7 + 5.
        const DayCell& day = g.weeks[1][5];
        QCOMPARE(day.date, QDate(2025, 4, 12));
        QStringList ids, texts;
        for (const DayChip& c : day.chips) {
            ids << c.event_id;
            texts << c.text;
        }
        QCOMPARE(ids, (QStringList{"a", "b", "f"}));
        QCOMPARE(texts, (QStringList{"• 総会", "• 第1回PTA運営委員会", "• 広報部会"}));  // cut by the chip, at its width
        // The chip carries the bare title next to its bulleted text, so the title can be used
        // without stripping the bullet.
        QCOMPARE(day.chips[1].title, QStringLiteral("第1回PTA運営委員会"));
        QCOMPARE(day_cell_name(day), QStringLiteral("2025-04-12 — 総会、第1回PTA運営委員会、広報部会"));
        // The cell of the 15th, a Tuesday in the third week. Today is told in words here, and a
        // day without events says so instead of ending after the dash.
        QCOMPARE(day_cell_name(g.weeks[2][1]), QStringLiteral("2025-04-15（今日） — イベントなし"));
    }

    // Chips stack under the day number as far as the cell's height allows; the
    // rest are counted in "+N".
    void chip_room_counts_what_does_not_fit_data() {
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("more");
        // The heights sit at the edges: 39 holds one chip and 38 none, 70 holds three and 68 two.
        // The "+N" takes no chip's place, since at height 70 three are shown whether there are
        // three, four or five.
        QTest::newRow("none") << 0 << 70 << 0 << QString();
        QTest::newRow("three fit the full cell") << 3 << 70 << 3 << QString();
        QTest::newRow("five: three and +2") << 5 << 70 << 3 << QStringLiteral("+2");
        QTest::newRow("four: three and +1") << 4 << 70 << 3 << QStringLiteral("+1");
        QTest::newRow("one px short of the third") << 3 << 68 << 2 << QStringLiteral("+1");
        QTest::newRow("smallest cell: one chip") << 5 << 41 << 1 << QStringLiteral("+4");
        QTest::newRow("exactly one chip high") << 2 << 39 << 1 << QStringLiteral("+1");
        QTest::newRow("not even one") << 2 << 38 << 0 << QStringLiteral("+2");
        QTest::newRow("twelve in a tall cell") << 12 << 100 << 5 << QStringLiteral("+7");
    }
    void chip_room_counts_what_does_not_fit() {
        QFETCH(int, chips);
        QFETCH(int, height);
        QFETCH(int, shown);
        QFETCH(QString, more);
        const ChipRoom room = chip_room(chips, height);
        QCOMPARE(room.shown, shown);
        // Shown and hidden must add up to the chips given, so no event drops out of the count;
        // with 5 chips and 3 shown, 2 are hidden.
        QCOMPARE(room.hidden, chips - shown);
        // With nothing hidden the text must be empty. The null QString in the table compares equal
        // to an empty one.
        QCOMPARE(more_text(room.hidden), more);
    }

    void chip_text_keeps_the_whole_title() {
        QCOMPARE(chip_text(QStringLiteral("第1回PTA運営委員会")), QStringLiteral("• 第1回PTA運営委員会"));
        // An untitled event still gets its bullet and space, so its chip is not blank.
        QCOMPARE(chip_text(QString()), QStringLiteral("• "));
    }

    void month_label_is_unpadded() {
        QCOMPARE(month_label(2025, 4), QStringLiteral("2025年 4月"));
        QCOMPARE(month_label(2024, 12), QStringLiteral("2024年 12月"));
    }

    // The school year (年度) of a date: named after the calendar year it begins in.
    void school_year_of_a_date_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("first_month");
        QTest::addColumn<int>("expected");  // 0: the text names no year and month

        // With an April start, March 2026 comes before the start month and belongs to the year
        // begun in 2025; the next day opens 2026.
        QTest::newRow("31 March, April start") << "2026-03-31" << 4 << 2025;
        QTest::newRow("1 April, April start") << "2026-04-01" << 4 << 2026;
        QTest::newRow("January, April start") << "2026-01-15" << 4 << 2025;
        QTest::newRow("December, April start") << "2025-12-31" << 4 << 2025;
        QTest::newRow("August, September start") << "2026-08-31" << 9 << 2025;
        QTest::newRow("September, September start") << "2026-09-01" << 9 << 2026;
        QTest::newRow("April, September start") << "2026-04-01" << 9 << 2025;
        QTest::newRow("January start is the calendar year") << "2026-01-01" << 1 << 2026;
        QTest::newRow("December, January start") << "2026-12-31" << 1 << 2026;
        QTest::newRow("December start") << "2026-11-30" << 12 << 2025;
        QTest::newRow("month out of range counts as April") << "2026-03-01" << 13 << 2025;
        QTest::newRow("empty") << "" << 4 << 0;
        QTest::newRow("year only") << "2025" << 4 << 0;
        QTest::newRow("Japanese era") << "令和7年" << 4 << 0;
        // This text has the right shape but names no such month, while the next one has a real
        // date with the wrong separators. Both must give no year.
        QTest::newRow("month 13") << "2025-13-01" << 4 << 0;
        QTest::newRow("slashes") << "2025/04/01" << 4 << 0;
    }
    void school_year_of_a_date() {
        QFETCH(QString, date);
        QFETCH(int, first_month);
        QFETCH(int, expected);
        // A text without a usable date gives an empty optional, which value_or turns into the
        // table's 0.
        QCOMPARE(school_year_of_date(date, first_month).value_or(0), expected);
        // Dated rows also go through the function that takes numbers, so the two must agree.
        // "2026-03-31" is cut into 2026 and 3.
        if (expected) QCOMPARE(school_year(date.left(4).toInt(), date.mid(5, 2).toInt(), first_month), expected);
    }

    void list_rows_follow_the_school_year_and_name_who_still_exists() {
        // Declared before the store, so the folder is removed after the store that works in it is
        // gone.
        QTemporaryDir tmp;
        DataManager dm(tmp.path());
        // Retired at the advance (youngest child in 6年), still named in the list.
        const QString retired = dm.members()
                                    .add_member(QStringLiteral("吉田 明美"),
                                                {{QStringLiteral("翔"), QStringLiteral("6年")}}, POSITIONS.last())
                                    .id();
        // 吉田 is the one member at this point, so the advance changes no other family of this test.
        dm.advance_year();
        QVERIFY(!dm.members().get_member_by_id(retired).active());
        const QString active = dm.members()
                                   .add_member(QStringLiteral("山田 花子"),
                                               {{QStringLiteral("太郎"), QStringLiteral("2年")}}, POSITIONS.last())
                                   .id();
        const QString gone = dm.members()
                                 .add_member(QStringLiteral("佐藤 一郎"),
                                             {{QStringLiteral("陽菜"), QStringLiteral("1年")}}, POSITIONS.last())
                                 .id();
        // Deleted before the events are added, so its id is stored as an assignee that no longer
        // leads to a member.
        dm.members().delete_member(gone);

        // The events are added out of date order, so the checks below show that rows come sorted
        // by date. The assignees are given as active, gone, retired: the list must drop the middle
        // one and keep the order of the others.
        const QString march = dm.events()
                                  .add_event(QStringLiteral("卒業式"), QStringLiteral("2025-03-20"), {},
                                             {active, gone, retired}, QStringLiteral("体育館"))
                                  .id();
        const QString dec = dm.events().add_event(QStringLiteral("前年"), QStringLiteral("2024-12-01")).id();
        const QString may =
            dm.events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10"), {}, {gone}).id();
        const QString jan = dm.events().add_event(QStringLiteral("新年会"), QStringLiteral("2025-01-15")).id();
        const QString april = dm.events().add_event(QStringLiteral("入学式"), QStringLiteral("2025-04-01")).id();
        // An event without a date belongs to no school year. It must be missing from the rows and
        // must not add a year to the choices.
        dm.events().add_event(QStringLiteral("日付なし"), QString());

        // 2024年度 runs from April 2024 to March 2025.
        const auto rows = event_list_rows(dm, 2024, 4);
        // The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[0].id, dec);
        QCOMPARE(rows[1].id, jan);
        QCOMPARE(rows[2].id, march);
        QCOMPARE(rows[2].date, QStringLiteral("2025-03-20"));
        QCOMPARE(rows[2].title, QStringLiteral("卒業式"));
        QCOMPARE(rows[2].location, QStringLiteral("体育館"));
        QCOMPARE(rows[2].assignees, QStringLiteral("山田 花子、吉田 明美"));
        const auto next = event_list_rows(dm, 2025, 4);
        QCOMPARE(int(next.size()), 2);
        QCOMPARE(next[0].id, april);
        QCOMPARE(next[1].id, may);
        QCOMPARE(next[1].assignees, QString());  // only a deleted member

        // A year beginning in January is the calendar year.
        QCOMPARE(int(event_list_rows(dm, 2025, 1).size()), 4);
        // Of the six events four are dated in 2025 and one in 2024; the undated one is in neither
        // list.
        QCOMPARE(int(event_list_rows(dm, 2024, 1).size()), 1);

        // The year choices: the years holding events and the current one, ascending.
        QCOMPARE(event_school_years(dm, 4, 2027), (std::vector<int>{2024, 2025, 2027}));
        // The current year already holds events here and must not appear twice.
        QCOMPARE(event_school_years(dm, 4, 2025), (std::vector<int>{2024, 2025}));
        QCOMPARE(event_school_years(dm, 1, 2023), (std::vector<int>{2023, 2024, 2025}));
    }

    // The delete question names only what exists; the store counts it from a document.
    void deletion_question_names_what_goes_with_the_event_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("files");
        QTest::addColumn<QStringList>("minutes");
        QTest::addColumn<QString>("expected");
        const QString ask = QStringLiteral("「運動会」を削除しますか？");
        QTest::newRow("nothing with it") << 0 << 0 << QStringList() << ask;
        QTest::newRow("photos only") << 3 << 0 << QStringList() << ask + "\nこのイベントの写真 3枚も削除されます。";
        QTest::newRow("files only") << 0 << 1 << QStringList() << ask + "\nこのイベントのファイル 1件も削除されます。";
        QTest::newRow("everything, one minutes")
            << 5 << 2 << QStringList{"第3回運営委員会"}
            << ask + "\nこのイベントの写真 5枚・ファイル 2件・関連する議事録 1件（第3回運営委員会）も削除されます。";
        // The count gives all five minutes; three are named and the other 5 - 3 = 2 are told as
        // 他2件.
        QTest::newRow("five minutes: three named, in stored order")
            << 0 << 0 << QStringList{"準備会", "反省会", "第1回", "第2回", "第3回"}
            << ask + "\nこのイベントの関連する議事録 5件（準備会、反省会、第1回 他2件）も削除されます。";
        // The long title keeps its first 19 characters and ends in "…", 20 in all.
        QTest::newRow("a long title is cut, an empty one named as untitled")
            << 1 << 0 << QStringList{"令和7年度第1回運営委員会および学年委員長会議の議事録", ""}
            << ask + "\nこのイベントの写真 1枚・関連する議事録 2件（令和7年度第1回運営委員会および学年委…、無題）も削除されます。";
    }
    void deletion_question_names_what_goes_with_the_event() {
        QFETCH(int, photos);
        QFETCH(int, files);
        QFETCH(QStringList, minutes);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        QStringList photo_entries, file_entries, minutes_entries;
        for (int i = 0; i < photos; ++i) photo_entries << QStringLiteral(R"({"path": "p%1.jpg", "caption": ""})").arg(i);
        for (int i = 0; i < files; ++i) file_entries << QStringLiteral(R"({"path": "f%1.pdf", "caption": ""})").arg(i);
        // Titles go into the JSON unescaped, so a title in the table must not contain a double
        // quote or a backslash.
        for (int i = 0; i < minutes.size(); ++i)
            minutes_entries << QStringLiteral(R"({"id": "m%1", "title": "%2", "event_id": "e1"})").arg(i).arg(minutes[i]);
        // These minutes and the photo of e2 below belong to another event. If they were counted,
        // even the row with nothing attached would fail.
        minutes_entries << QStringLiteral(R"({"id": "other", "title": "別の行事", "event_id": "e2"})");
        const QString doc = QStringLiteral(R"({"events": [{"id": "e1", "title": "運動会", "photos": [%1], "pdfs": [%2]},
                                                         {"id": "e2", "title": "別", "photos": [{"path": "x.jpg"}]}],
                                              "minutes": [%3]})")
                                .arg(photo_entries.join(','), file_entries.join(','), minutes_entries.join(','));
        // QFile does not create folders, so the data folder must exist before the file is opened.
        QDir().mkpath(tmp.filePath(QStringLiteral("data")));
        QFile f(tmp.filePath(QStringLiteral("data/pta_data.json")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(doc.toUtf8()) > 0);
        // Closing flushes the text to disk; the store reads the file when it is created on the
        // next line.
        f.close();
        DataManager dm(tmp.path());
        // Tells a document that did not load apart from a wrong count in the question.
        QVERIFY(!dm.load_problem());
        QCOMPARE(
            event_deletion_question(QStringLiteral("運動会"), dm.events().preview_delete_event(QStringLiteral("e1"))),
            expected);
    }
};

// Runs with a QCoreApplication and no GUI, so code that needs a widget cannot be tested here. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEventRows)
#include "tst_event_rows.moc"
