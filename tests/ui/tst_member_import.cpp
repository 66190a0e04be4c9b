// Importing a roster: reading the CSV forms spreadsheet programs write, what each
// row becomes, the whole-file errors, the preview dialog and the one write.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTreeWidget>
#include <QtTest>

#include "frames/members/member_import.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_rows.h"
#include "output/csv_reader.h"
#include "output/csv_writer.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// The five headings in the order of the exported columns. The inputs built below start with this
// line, since a file without the expected headings is refused as a whole.
const QString kHeading = QStringLiteral("保護者名,児童名（学年）,役職,専門部,備考");

// What a store holds, as the member list shows it, in store order.
QStringList member_texts(const DataManager& dm) {
    QStringList out;
    // The rows hold names and no ids, so two stores compare equal when they show the same members
    // and departments, even though each gave out its own ids.
    for (const QStringList& row : member_csv_rows(dm)) out << row.join(QLatin1Char('|'));
    return out;
}

// Writes the bytes untouched, so that a test decides on encoding, byte-order mark and line ends
// itself. A short write counts as failure.
bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Follows a roster from bytes to stored members. The file is decoded and parsed into rows, a plan
// judges each row against a given store, the dialog shows the plan with a tick for each row to
// take, and the import stores the chosen rows. Some tests enter at one of these stages directly,
// while others go through the import button and the scripted file dialog and count the writes to
// the store.
class TestMemberImport : public QObject {
    Q_OBJECT
private slots:
    void export_then_import_gives_the_same_members() {
        ScreenEnv from(QStringLiteral("member"));
        const QString pr = from.dm->departments().add_department(QStringLiteral("広報部")).id();
        // The note holds a comma, quotes and a line break, so the round trip succeeds only if
        // writer and reader agree on quoting.
        from.dm->members().add_member(
            QStringLiteral("山田 太郎"),
            {{QStringLiteral("花子"), QStringLiteral("6年")}, {QStringLiteral("次郎"), QStringLiteral("2年")}},
            QStringLiteral("PTA会長"), pr, QStringLiteral("連絡は夕方, \"電話\"で\n平日のみ"));
        // The name starts with a character outside the Basic Multilingual Plane, which takes a
        // surrogate pair in a QString and four bytes in UTF-8.
        from.dm->members().add_member(QStringLiteral("𠮷田 髙子"), {{QStringLiteral("﨑"), QStringLiteral("1年")}},
                                      QStringLiteral("一般会員"));
        const QString path = from.tmp.filePath(QStringLiteral("roster.csv"));
        QVERIFY(csv::write_file(path, member_csv_rows(*from.dm)));

        // A second, empty store: the department is unknown here, so the plan has to list it as
        // new.
        ScreenEnv into(QStringLiteral("member"));
        const ImportPlan plan = read_member_csv(path, *into.dm);
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QCOMPARE(plan.new_departments, QStringList{QStringLiteral("広報部")});
        // The department is created along with the members. Without it the first member's text
        // would lack 広報部 and the comparison below would fail.
        QCOMPARE(import_members(*into.dm, plan.rows, true).added, 2);
        QCOMPARE(member_texts(*into.dm), member_texts(*from.dm));
    }

    void encodings_and_line_ends_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The children and the note are quoted, and the note contains a doubled quote and a line
        // break of its own. The other forms are derived from this text, so they can share one set
        // of expected fields.
        const QString body = kHeading + QStringLiteral("\n髙橋 﨑子,\"花子(1年)、太郎(3年)\",会計,,\"a,b \"\"q\"\"\nnext\"\n");
        QByteArray crlf = body.toUtf8();
        // Also changes the line break inside the quoted note. The test still expects a plain LF
        // there, so the reader has to turn CR LF into LF within quotes as well.
        crlf.replace("\n", "\r\n");
        QStringEncoder cp932("windows-31j");
        QVERIFY(cp932.isValid());
        // Calling the encoder only returns a lazy object, and the conversion to QByteArray does
        // the work. That is why the type is spelled out and hasError() is asked afterwards.
        const QByteArray sjis = cp932(body);  // 髙 and 﨑 are among CP932's IBM extensions
        QVERIFY(!cp932.hasError());
        QTest::newRow("UTF-8 with BOM, CR LF") << (QByteArray("\xEF\xBB\xBF") + crlf);
        QTest::newRow("UTF-8 without BOM, LF") << body.toUtf8();
        QTest::newRow("Shift_JIS (CP932), LF") << sjis;
        // Drops the last LF, so the final record ends with the file and must still be returned.
        QTest::newRow("no final line break") << body.toUtf8().chopped(1);
    }
    void encodings_and_line_ends() {
        QFETCH(QByteArray, bytes);
        const std::optional<QString> text = csv::decode(bytes);
        QVERIFY(text);
        const std::vector<QStringList> rows = csv::parse(*text);
        // The heading and one record: the line break inside the quotes does not split the record,
        // and the one at the end does not add an empty one.
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].join(QLatin1Char(',')), kHeading);
        QCOMPARE(rows[1].size(), 5);
        QVERIFY(rows[1][0].endsWith(QStringLiteral("子")));
        QCOMPARE(rows[1][1], QStringLiteral("花子(1年)、太郎(3年)"));
        QCOMPARE(rows[1][2], QStringLiteral("会計"));
        QCOMPARE(rows[1][3], QString());
        QCOMPARE(rows[1][4], QStringLiteral("a,b \"q\"\nnext"));
    }

    void rows_with_problems_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("problem");  // empty: storable
        QTest::addColumn<bool>("new_department");
        // The full-width digit and parentheses must be read as 3年. The position is left blank and
        // becomes 一般会員.
        QTest::newRow("good, full-width grade and parentheses") << "佐藤 一郎,花子（３年）,,," << "" << false;
        QTest::newRow("grade as a bare digit") << "佐藤 一郎,花子(3),一般会員,," << "" << false;
        QTest::newRow("no parent name") << ",花子(1年),,," << "保護者名がありません" << false;
        QTest::newRow("grade outside the six") << "佐藤,花子(7年),,," << "学年「7年」は1年〜6年のいずれでもありません" << false;
        QTest::newRow("child without grade") << "佐藤,花子,,," << "「花子」の学年がありません" << false;
        QTest::newRow("unknown position") << "佐藤,花子(1年),校長,," << "役職「校長」は選択肢にありません" << false;
        // A missing department is no problem in itself. It is only flagged, because the import can
        // create it.
        QTest::newRow("department not stored yet") << "佐藤,花子(1年),,図書部," << "" << true;
        QTest::newRow("stored department") << "佐藤,花子(1年),,広報部," << "" << false;
    }
    void rows_with_problems() {
        QFETCH(QString, line);
        QFETCH(QString, problem);
        QFETCH(bool, new_department);
        ScreenEnv env(QStringLiteral("member"));
        env.dm->departments().add_department(QStringLiteral("広報部"));
        // The heading goes in front, so the plan holds exactly one row for the line under test.
        const ImportPlan plan = plan_member_import(csv::parse(kHeading + QLatin1Char('\n') + line), *env.dm);
        QVERIFY(plan.error.isEmpty());
        QCOMPARE(int(plan.rows.size()), 1);
        const ImportRow& r = plan.rows[0];
        // Joining the list means a second, unexpected problem would fail the comparison too.
        QCOMPARE(r.problems.join(QLatin1Char('/')), problem);
        QCOMPARE(r.new_department, new_department);
        if (problem.isEmpty()) {
            QCOMPARE(int(r.children.size()), 1);
            // The grade must have been brought into one of the stored forms: both ３年 and a bare 3
            // have to end up as 3年.
            QVERIFY(GRADES.contains(r.children[0].grade));
            // Field 2, counted from 0, is the position as written, and a blank one must have
            // become 一般会員. If the plan left the position empty, the "?" would match neither and
            // show up in the failure message. Splitting at commas is enough here because none of
            // these lines uses quotes.
            QCOMPARE(r.position.isEmpty() ? QStringLiteral("?") : r.position,
                     line.section(QLatin1Char(','), 2, 2).isEmpty() ? QStringLiteral("一般会員")
                                                                    : line.section(QLatin1Char(','), 2, 2));
        }
    }

    // A row is a duplicate when the parent's name and the children with their grades equal those
    // of a stored member, whatever order the children are in. An equal parent name alone is not
    // enough.
    void duplicates_are_marked_and_left_out_unless_chosen() {
        ScreenEnv env(QStringLiteral("member"));
        env.dm->members().add_member(
            QStringLiteral("佐藤 一郎"),
            {{QStringLiteral("花子"), QStringLiteral("1年")}, {QStringLiteral("太郎"), QStringLiteral("3年")}},
            QStringLiteral("一般会員"));
        const QString text = kHeading + QStringLiteral("\n佐藤 一郎,太郎(3年)、花子(1年),,,\n"   // same children, other order
                                                       "佐藤 一郎,花子(2年),,,\n");              // same name, other child
        const ImportPlan plan = plan_member_import(csv::parse(text), *env.dm);
        QCOMPARE(int(plan.rows.size()), 2);
        QVERIFY(plan.rows[0].duplicate);
        QVERIFY(!plan.rows[1].duplicate);

        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QCOMPARE(table->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(table->topLevelItem(1)->checkState(0), Qt::Checked);
        // The chosen rows follow the ticks in the table, so ticking the duplicate below brings the
        // count from 1 to 2.
        QCOMPARE(int(dialog.chosen_rows().size()), 1);
        table->topLevelItem(0)->setCheckState(0, Qt::Checked);  // the user wants it after all
        QCOMPARE(int(dialog.chosen_rows().size()), 2);
    }

    void a_row_without_children_is_flagged_unchosen_and_stored_only_as_retired() {
        ScreenEnv env(QStringLiteral("member"));
        // As the export writes a retired family: its children cell is empty.
        env.dm->members().retire_member(
            env.dm->members().add_member(QStringLiteral("森 和子"), {}, QStringLiteral("一般会員")).id());
        // One childless family that is new, one ordinary family, and one childless family equal to
        // the retired one stored above.
        const QString text = kHeading + QStringLiteral("\n吉田 明美,,一般会員,,\n佐藤,花子(1年),,,\n森 和子,,,,\n");
        const ImportPlan plan = plan_member_import(csv::parse(text), *env.dm);
        QCOMPARE(int(plan.rows.size()), 3);
        QVERIFY(plan.rows[0].childless);
        // Being childless is a remark and not a problem: the row is left unticked but can still be
        // stored.
        QVERIFY(plan.rows[0].storable());
        QVERIFY(!plan.rows[1].childless);
        QVERIFY(plan.rows[2].childless && plan.rows[2].duplicate);  // the stored retired family again

        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QTreeWidgetItem* row = table->topLevelItem(0);
        QCOMPARE(row->checkState(0), Qt::Unchecked);
        QVERIFY(row->flags() & Qt::ItemIsUserCheckable);  // the user may still choose it
        QCOMPARE(row->text(7), QStringLiteral("子どもなし（退会済み？）"));
        QCOMPARE(table->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(table->topLevelItem(2)->checkState(0), Qt::Unchecked);
        // Both remarks apply to this row and are shown joined by ・.
        QCOMPARE(table->topLevelItem(2)->text(7), QStringLiteral("子どもなし（退会済み？）・重複"));
        // The counts overlap and need not add up to the number of rows: the third row is counted
        // both as a duplicate and as childless. Only the second row is ticked, hence 取込: 1件.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("import_summary"))->text(),
                 QStringLiteral("全3行 / 取込: 1件 / 問題あり: 0件 / 重複: 1件 / 子どもなし: 2件"));

        // With this tick two rows are chosen, 吉田 and 佐藤. Together with the member stored
        // beforehand that makes three, of whom only 佐藤 is active.
        row->setCheckState(0, Qt::Checked);
        dialog._import();
        QCOMPARE(env.fake.messages.back().text, QStringLiteral("2名の会員を取り込みました。（うち退会済み 1名）"));
        QCOMPARE(int(env.dm->members().get_members().size()), 3);
        const std::vector<Member> active = env.dm->members().get_members(true);
        QCOMPARE(int(active.size()), 1);
        QCOMPARE(active[0].parent_name(), QStringLiteral("佐藤"));
        // A default-constructed Member tests as false, so the check after the loop fails if no
        // stored member has the name.
        Member retired;
        for (const Member& m : env.dm->members().get_members())
            if (m.parent_name() == QStringLiteral("吉田 明美")) retired = m;
        QVERIFY(retired);
        QVERIFY(!retired.active());
        QVERIFY(!retired.retired_at().isEmpty());
        QVERIFY(retired.children().empty());
    }

    // Each reason is only a part of the message, which is why the test looks for it with
    // contains().
    void whole_file_errors_store_nothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "ファイルが空です。";
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << "ファイルが空です。";
        // The length is given because the data contains zero bytes, and a plain C string would end
        // at the first of them: 8 bytes of signature, 4 of length and 4 of chunk name make 16.
        QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "CSVファイルではありません。";
        QTest::newRow("no expected headings") << QByteArray("name,age\nYamada,40\n") << "見出し行が見つかりません";
        QTest::newRow("headings only") << kHeading.toUtf8() << "見出し行の後にデータがありません。";
    }
    void whole_file_errors_store_nothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        ScreenEnv env(QStringLiteral("member"));
        const QString path = env.tmp.filePath(QStringLiteral("in.csv"));
        QVERIFY(write_bytes(path, bytes));
        env.open();
        env.fake.open_answers = {QStringList{path}};
        QTest::mouseClick(env.w<QPushButton>("import_button"), Qt::LeftButton);
        QCOMPARE(int(env.fake.open_requests.size()), 1);
        QCOMPARE(env.fake.open_requests[0].title, QStringLiteral("CSV取込"));
        QCOMPARE(int(env.fake.messages.size()), 1);
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("error"));
        QVERIFY2(env.fake.messages[0].text.contains(reason), qPrintable(env.fake.messages[0].text));
        // The refused file must leave no trace: nothing was written, and the next check makes sure
        // that no preview dialog was opened.
        QCOMPARE(env.writes, 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void import_of_500_rows_is_one_write_and_cancel_writes_nothing() {
        ScreenEnv env(QStringLiteral("member"));
        QString text = kHeading + QLatin1Char('\n');
        // The first arg() fills both places marked %1, and the others give grades from 1年 to 6年
        // and departments from 部0 to 部3. For i = 7 the line is 会員7,子7(2年),,部3, because 7 % 6 + 1
        // is 2 and 7 % 4 is 3.
        for (int i = 0; i < 500; ++i)
            text += QStringLiteral("会員%1,子%1(%2年),,部%3,\n").arg(i).arg(i % 6 + 1).arg(i % 4);
        const QString path = env.tmp.filePath(QStringLiteral("big.csv"));
        QVERIFY(write_bytes(path, text.toUtf8()));
        env.open();

        // Cancel: nothing stored.
        env.fake.open_answers = {QStringList{path}};
        QTest::mouseClick(env.w<QPushButton>("import_button"), Qt::LeftButton);
        // The click returns while the dialog is still open, so the test can fetch it as the active
        // modal widget and press its buttons.
        auto* dialog = qobject_cast<MemberImportDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button")), Qt::LeftButton);
        // Waits for the dialog to go, so that the second click below cannot pick up the cancelled
        // one.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(env.writes, 0);
        QVERIFY(env.dm->members().get_members().empty());

        // Import: every row and the four new departments in one write; the table shows them.
        env.fake.open_answers = {QStringList{path}};
        QTest::mouseClick(env.w<QPushButton>("import_button"), Qt::LeftButton);
        dialog = qobject_cast<MemberImportDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Every one of the 500 rows names a department that is not stored yet, so none could be
        // imported with this box unticked.
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("create_departments"))->isChecked());
        // Looked up from the dialog, because the button on the member frame has the same object
        // name.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("import_button")), Qt::LeftButton);
        // 500 members and 4 departments, yet a single write: the import must gather its changes
        // instead of saving after each one.
        QCOMPARE(env.writes, 1);
        QCOMPARE(int(env.dm->members().get_members().size()), 500);
        QCOMPARE(int(env.dm->departments().get_departments().size()), 4);
        QCOMPARE(env.fake.messages.back().title, QStringLiteral("完了"));
        QCOMPARE(env.w<QTreeView>("member_table")->model()->rowCount(), 500);
    }

    void rows_needing_a_new_department_wait_for_its_creation() {
        ScreenEnv env(QStringLiteral("member"));
        const ImportPlan plan =
            plan_member_import(csv::parse(kHeading + QStringLiteral("\n佐藤,花子(1年),,図書部,\n鈴木,一(2年),,,\n")), *env.dm);
        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        // Without permission to create 図書部 the first row cannot be stored, so it loses both its
        // tick and the means to set it again.
        dialog.findChild<QCheckBox*>(QStringLiteral("create_departments"))->setChecked(false);
        QCOMPARE(table->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(!(table->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
        dialog._import();
        // The row without a department does not depend on the box and is imported as usual.
        QCOMPARE(int(env.dm->members().get_members().size()), 1);  // only 鈴木
        QVERIFY(env.dm->departments().get_departments().empty());
    }
};

QTEST_MAIN(TestMemberImport)
#include "tst_member_import.moc"
