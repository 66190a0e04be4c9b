// The minutes screen's data without a window: the year choices, the rows of a year
// (by the stored year, newest first, ties in stored order), the attached files
// that count, and the names shortened on small cards.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <optional>

#include "frames/minutes/minutes_rows.h"
#include "frames/widgets/attachment_cards.h"
#include "store/data_manager.h"
#include "store/minutes_store.h"

using namespace kestrova;

// The store is filled once in initTestCase and shared by every test. Qt Test runs the slots in the
// order they are declared, and only_existing_files_count adds one more record dated 2025-04-01, so
// it has to stay below rows_of_a_year, whose expected lists do not contain that record.
class TestMinutesRows : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Declared after tmp, so it is destroyed first, while its folder still exists.
    std::unique_ptr<DataManager> dm;

private slots:
    void initTestCase() {
        // Pins the clock to 15 April 2025, 10:00 local time. The undated record takes its year
        // from this clock, so with the real time the expected rows would change from year to year.
        const auto fixed = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(QDateTime(QDate(2025, 4, 15), QTime(10, 0)).toMSecsSinceEpoch()));
        dm = std::make_unique<DataManager>(tmp.path(), [fixed] { return fixed; });
        dm->minutes().add_minutes(QStringLiteral("b"), QStringLiteral("2025-03-01"));
        dm->minutes().add_minutes(QStringLiteral("a"), QStringLiteral("2025-05-01"));
        dm->minutes().add_minutes(QStringLiteral("old"), QStringLiteral("2024-12-01"));
        dm->minutes().add_minutes(QStringLiteral("c"), QStringLiteral("2025-03-01"));  // same day as b, stored after it
        // Filed under the school year of its first date (2024年度); moved into a later one, it stays there.
        const QString moved = dm->minutes().add_minutes(QStringLiteral("moved"), QStringLiteral("2025-02-01")).id();
        // Only the date is set. The rows below still expect the title "moved", so fields left
        // unset must keep their stored values.
        MinutesFields f;
        f.date = QStringLiteral("2026-04-10");
        QVERIFY(dm->minutes().update_minutes(moved, f));
        dm->minutes().add_minutes(QStringLiteral("undated"), QString());  // stored under the clock's school year, 2025
    }

    void rows_of_a_year_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("titles");
        // b and c are dated March 2025 but belong to school year 2024, so only a (May) remains,
        // followed by the record without a date, which sorts last.
        QTest::newRow("school year of the date, not its calendar year") << "2025"
                                                                        << "a,undated";
        QTest::newRow("a year only the date names") << "2026"
                                                    << "";
        // Newest first by current date: moved (2026-04-10), then b and c (both 2025-03-01, in
        // stored order), then old (2024-12-01).
        QTest::newRow("stored year, not the date now") << "2024"
                                                       << "moved,b,c,old";
        QTest::newRow("all, newest first, ties kept") << "すべて"
                                                      << "moved,a,b,c,old,undated";
    }
    void rows_of_a_year() {
        QFETCH(QString, choice);
        QFETCH(QString, titles);
        QStringList got;
        for (const MinutesRow& r : minutes_rows(*dm, year_of_choice(choice))) {
            // Looks the date up again by id, so a row that carried the filing year or another
            // record's date would fail.
            QCOMPARE(r.date, dm->minutes().get_minutes_by_id(r.id).date());
            got << r.title;
        }
        // One joined string checks membership, order and count together; a year without rows joins
        // to an empty string.
        QCOMPARE(got.join(QLatin1Char(',')), titles);
    }

    void year_choices_span_five_years_after_all() {
        // Runs from three years before the given year to one after it: 2025 gives 2022 to 2026.
        QCOMPARE(minutes_year_choices(2025),
                 (QStringList{QStringLiteral("すべて"), "2022", "2023", "2024", "2025", "2026"}));
        // No value stands for "no year filter", which is how rows_of_a_year gets the rows of all
        // years.
        QCOMPARE(year_of_choice(QStringLiteral("すべて")), std::nullopt);
        QCOMPARE(year_of_choice(QStringLiteral("2023")), std::optional<int>(2023));
    }

    void only_existing_files_count() {
        const QString folder = dm->minutes().minutes_attachments_dir(new_identifier());
        // Returns an empty path when the file cannot be created; the removal just below would then
        // fail and stop the test.
        auto make = [&](const char* name) {
            const QString p = QDir(folder).filePath(QString::fromUtf8(name));
            QFile f(p);
            return f.open(QIODevice::WriteOnly) ? p : QString();
        };
        const QString kept1 = make("a.pdf"), gone = make("b.jpg"), kept2 = make("c.xlsx");
        QVERIFY(QFile::remove(gone));
        // One written in a folder since moved: found where it lies now.
        const QString moved = QStringLiteral("/media/old/data/minutes_attachments/") +
                              QFileInfo(folder).fileName() + QStringLiteral("/c.xlsx");
        // Four entries, two survive: kept1 keeps its given name, gone is dropped, moved resolves
        // to kept2 and takes its file name because its own name is empty, and the entry without a
        // path is dropped.
        const Minutes m =
            dm->minutes().add_minutes(QStringLiteral("with files"), QStringLiteral("2025-04-01"), QString(), QString(),
                                      {{kept1, "x", "議案.pdf"}, {gone, ""}, {moved, ""}, {QString(), ""}});
        QCOMPARE(existing_attachments(m, dm->path_resolver()),
                 (std::vector<Attachment>{{kept1, "x", "議案.pdf"}, {kept2, "", "c.xlsx"}}));
        QCOMPARE(attachment_line(2), QStringLiteral("📎 添付ファイル 2件（クリックで開く）"));
        QCOMPARE(attachment_line(0), QString());
    }

    void names_are_shortened_by_code_point_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("8 whole") << "abcd.pdf"
                                 << "abcd.pdf";
        QTest::newRow("9 cut to 7") << "abcde.pdf"
                                    << "abcde.p…";
        // Characters outside the basic plane are one character each, not two.
        QTest::newRow("8 wide whole") << "𠮷𠮷𠮷𠮷.doc"
                                      << "𠮷𠮷𠮷𠮷.doc";
        // Five wide characters and ".doc" make nine code points, so the first seven stay: five
        // wide ones and ".d", then the ellipsis. Counted in UTF-16 units the name would be
        // fourteen long and be cut elsewhere.
        QTest::newRow("9 wide cut") << "𠮷𠮷𠮷𠮷𠮷.doc"
                                    << "𠮷𠮷𠮷𠮷𠮷.d…";
    }
    void names_are_shortened_by_code_point() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shortened_name(name), shown);
    }
};

// Runs with a QCoreApplication only, so no display is needed and no widget may be created in these
// tests.
QTEST_GUILESS_MAIN(TestMinutesRows)
#include "tst_minutes_rows.moc"
