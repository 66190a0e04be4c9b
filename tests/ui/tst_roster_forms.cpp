// The roster forms schools hand over: readings, one row per child, siblings in one
// cell, grade spellings, positions and departments in another width, duplicates
// within a file and against stored members, and the preview of what is stored.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "frames/members/member_dialog.h"
#include "frames/members/member_import.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_rows.h"
#include "frames/members/roster_forms.h"
#include "output/csv_reader.h"
#include "output/csv_writer.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// One preview row: parent/reading/children (reading)(grade)/position/department/note, then
// what keeps it out: "重複:<why>", "子なし", or its problems.
QString summary(const ImportRow& r) {
    // A child is written as the name, the reading in parentheses when there is one, then the grade
    // in parentheses: 太郎 with the reading たろう in 3年 becomes 太郎(たろう)(3年). The grade's parentheses
    // stay even when the grade is empty, so a lost grade shows up in a failed comparison.
    QStringList kids;
    for (const Child& c : r.children)
        kids << c.name + (c.kana.isEmpty() ? QString() : QLatin1Char('(') + c.kana + QLatin1Char(')')) + QLatin1Char('(') +
                    c.grade + QLatin1Char(')');
    // The six fields are joined whether filled or not, so an empty one still leaves its slash. A
    // row with a parent, one child and the default position reads 甲//a(1年)/一般会員//, with the
    // reading, department and note empty.
    QString s = QStringList{r.parent_name, r.parent_kana, kids.join(QLatin1Char('+')), r.position, r.department, r.note}
                    .join(QLatin1Char('/'));
    // The marks below are independent of each other and come in a fixed order: problems,
    // duplicate, no children, update. A refused row that also repeats an earlier one carries both
    // marks, and the expected strings in the tables depend on this order.
    if (!r.storable()) s += QStringLiteral(" !") + r.problems.join(QLatin1Char(';'));
    if (r.duplicate) s += QStringLiteral(" 重複:") + r.duplicate_of;
    if (r.childless) s += QStringLiteral(" 子なし");
    // An update lists the children it adds after the plus sign and the grade changes after the
    // semicolon. Either list may be empty while its sign stays, so a change of grade alone reads
    // 更新:+;蒼 5年→6年 and a new sibling alone ends in a bare semicolon.
    if (r.update()) {
        QStringList added;
        for (const Child& c : r.added_children) added << c.name + QLatin1Char('(') + c.grade + QLatin1Char(')');
        s += QStringLiteral(" 更新:+") + added.join(QLatin1Char('+')) + QLatin1Char(';') +
             r.grade_changes.join(QLatin1Char(';'));
    }
    return s;
}

// Parses the CSV text in memory and plans it against the store, which is const here, so nothing is
// imported. When the plan as a whole fails, the result is a single line starting with "error: ",
// which makes the comparison fail with the reason in view.
QStringList plan_of(const QString& csv, const DataManager& dm) {
    const ImportPlan plan = plan_member_import(csv::parse(csv), dm);
    if (!plan.error.isEmpty()) return {QStringLiteral("error: ") + plan.error};
    QStringList out;
    for (const ImportRow& r : plan.rows) out << summary(r);
    return out;
}

}  // namespace

// Qt Test runs the private slots one after another; a slot whose name has a partner ending in
// _data runs once for each row of that table. The tests that need a store build their own
// ScreenEnv and add the members they rely on.
class TestRosterForms : public QObject {
    Q_OBJECT
private slots:
    // Checks the helpers that read single cells without a store or a screen. The forms further
    // down build on the same readings, so when both fail, this is the place to start.
    void cell_readers() {
        // Width, the suffix 生, the prefixes 小, 小学 and 小学校, and a bare digit all lead to the same
        // stored spelling. 7年, 中1 and an empty cell give no grade, which value_or turns into the
        // empty string expected here.
        const std::pair<QString, QString> grades[] = {{"6年", "6年"}, {"６年", "6年"}, {"6年生", "6年"}, {"小6", "6年"},
                                                      {"小学6年", "6年"}, {"小学校６年生", "6年"}, {"6", "6年"},
                                                      {"7年", ""},   {"中1", ""},     {"", ""}};
        for (const auto& [in, out] : grades) QCOMPARE(read_grade(in).value_or(QString()), out);

        // One cell mixes the accepted separators: ideographic and ASCII commas, middle dot, wide
        // comma, wide slash, LF and CRLF. The CRLF must not leave an empty child between 六郎 and
        // 七郎, the closing space is trimmed, and a grade in parentheses stays with its child.
        QCOMPARE(split_siblings(QStringLiteral("花子(3年)、太郎(1年)・次郎(1年),三郎，四郎／五郎\n六郎\r\n七郎 ")),
                 (QStringList{"花子(3年)", "太郎(1年)", "次郎(1年)", "三郎", "四郎", "五郎", "六郎", "七郎"}));

        const WrittenChild a = read_child(QStringLiteral("太郎（たろう）(3年)"));
        QCOMPARE(QStringList({a.name, a.kana, a.grade}), (QStringList{"太郎", "たろう", "3年"}));
        // The grade and the reading may come in either order. The half-width katakana reading is
        // stored as hiragana, and 小3 is read as 3年.
        const WrittenChild b = read_child(QStringLiteral("太郎(小3)（ﾀﾛｳ）"));
        QCOMPARE(QStringList({b.name, b.kana, b.grade}), (QStringList{"太郎", "たろう", "3年"}));
        // Parentheses that hold neither kana nor a grade belong to the name, so John stays in it
        // and the reading is left empty. Only the grade after it is taken off.
        const WrittenChild c = read_child(QStringLiteral("ジョン(John)(2年)"));
        QCOMPARE(QStringList({c.name, c.kana, c.grade}), (QStringList{"ジョン(John)", "", "2年"}));
        // 7年 has the form of a grade but lies outside 1 to 6. It is handed back as written in
        // bad_grade, so that it can be quoted to the user.
        QCOMPARE(read_child(QStringLiteral("花子(7年)")).bad_grade, QStringLiteral("7年"));

        // A single character suggests the choices that contain it, here five of the offices. The
        // result is compared as a list, so the order of the suggestions counts too.
        QCOMPARE(similar_choices(QStringLiteral("会"), POSITIONS),
                 (QStringList{"PTA会長", "PTA副会長", "会計", "会計監査", "一般会員"}));
        // 専門部部長 does not contain 副部長 as a whole, so the match is looser than a substring test: the
        // shared 部長 is enough. 校長 in the next check shares just 長 with several offices, and that
        // is too little for a suggestion.
        QCOMPARE(similar_choices(QStringLiteral("副部長"), POSITIONS), (QStringList{"専門部部長", "専門部副部長"}));
        QCOMPARE(similar_choices(QStringLiteral("校長"), POSITIONS), QStringList());

        // Grades inside a search text, as the member search folds them.
        const std::pair<QString, QString> texts[] = {{"6年生", "6年"},           {"小3", "3年"},
                                                     {"花子 小学校6年生", "花子 6年"}, {"小学2", "2年"},
                                                     {"1年生と2年生", "1年と2年"},  {"小林", "小林"},
                                                     {"3", "3"},                  {"36年生", "36年生"},
                                                     {"小30", "小30"},             {"7年生", "7年生"}};
        // Folding touches a digit from 1 to 6 only where the text around it marks a grade. A lone
        // 3 and the name 小林 stay as typed, 36年生 and 小30 stay because the digit is part of a longer
        // number, and 7年生 is out of range.
        for (const auto& [in, out] : texts) QCOMPARE(canonical_grades(in), out);
    }

    // Pairs a spelling from a roster with the office it must resolve to. Width, letter case and
    // spaces are ignored, and 会長 or 副会長 without the prefix is taken as the PTA's own office.
    void offices_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("office");  // empty: none
        QTest::newRow("full width") << "ＰＴＡ会長" << "PTA会長";
        QTest::newRow("lower case and a space") << "pta 副会長" << "PTA副会長";
        QTest::newRow("会長 alone") << "会長" << "PTA会長";
        QTest::newRow("会長 with an ideographic space") << "会　長" << "PTA会長";
        QTest::newRow("副会長 alone") << "副会長" << "PTA副会長";
        QTest::newRow("副会長 spaced, half-width") << " 副 会長 " << "PTA副会長";
        QTest::newRow("書記") << "書記" << "書記";
        QTest::newRow("会計監査") << "会計　監査" << "会計監査";
        // 会計 is also the beginning of 会計監査, so an exact match has to win over a longer office that
        // starts with the same characters.
        QTest::newRow("会計 stays 会計") << "会計" << "会計";
        QTest::newRow("監査 alone is not guessed") << "監査" << "";
        // 部長 could be 専門部部長 or 専門部副部長. It therefore stays unresolved, and the forms table below
        // shows both as candidates in the reason for refusal.
        QTest::newRow("部長 alone is not guessed") << "部長" << "";
        QTest::newRow("校長") << "校長" << "";
    }
    void offices() {
        QFETCH(QString, written);
        QFETCH(QString, office);
        // A null and an empty QString compare equal, so match_position may return either one for a
        // spelling it does not resolve.
        QCOMPARE(match_position(written), office.isEmpty() ? QString() : office);
    }

    // Follows 書記 and 会計監査 from the list of choices through an import into the store, and on to the
    // filter of the member screen and the menu of the member dialog.
    void the_new_offices_are_offered_in_the_dialog_and_the_filter() {
        QVERIFY(POSITIONS.contains(QStringLiteral("書記")) && POSITIONS.contains(QStringLiteral("会計監査")));
        QCOMPARE(POSITIONS.last(), QStringLiteral("一般会員"));  // the default stays last
        ScreenEnv env(QStringLiteral("member"));
        // Stored as the office's text.
        const ImportPlan plan = plan_member_import(
            csv::parse(QStringLiteral("保護者名,児童名（学年）,役職\n甲,a(1年),書記\n乙,b(2年),会計監査\n")), *env.dm);
        import_members(*env.dm, plan.rows, true);
        // The two imported rows keep their order in the store, so index 1 is 乙, the one with 会計監査.
        QCOMPARE(env.dm->members().get_members()[1].position(), QStringLiteral("会計監査"));
        env.open();
        // Returns the entries in the order shown. The dialog's menu is compared with POSITIONS as
        // a whole, order included, while the filter is just asked to contain the two offices and
        // may hold other entries.
        auto items = [](const QComboBox* box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
            return out;
        };
        const QStringList filter = items(env.w<QComboBox>("position_filter"));
        QVERIFY2(filter.contains(QStringLiteral("書記")) && filter.contains(QStringLiteral("会計監査")),
                 qPrintable(filter.join(QLatin1Char(','))));
        MemberDialog dialog(nullptr, *env.dm, Member(), [] {});
        QCOMPARE(items(dialog.findChild<QComboBox*>(QStringLiteral("position_menu"))), POSITIONS);

        env.w<QComboBox>("position_filter")->setCurrentText(QStringLiteral("会計監査"));
        // One of the two members holds 会計監査, so one row is left. The check polls instead of
        // comparing at once, which allows for a table that follows the filter with a delay.
        QTRY_COMPARE(env.w<QTreeView>("member_table")->model()->rowCount(), 1);
    }

    // Pairs a whole roster with the summary lines its plan must give. The rows run against a store
    // without members, so a duplicate here can only be one within the roster itself.
    void forms_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("rows");
        const QString kids = QStringLiteral("花子(3年)+太郎(1年)");
        // Five headings are accepted for the parent's reading. The reading is written in katakana
        // and expected in hiragana, and a roster without a position column gives the default 一般会員.
        for (const char* heading : {"ふりがな", "フリガナ", "よみ", "読み", "保護者ふりがな"}) {
            QTest::newRow(heading) << QStringLiteral("保護者名,%1,児童名（学年）\n山田 太郎,ヤマダ タロウ,花子(3年)\n")
                                          .arg(QString::fromUtf8(heading))
                                   << QStringList{"山田 太郎/やまだ たろう/花子(3年)/一般会員//"};
        }
        QTest::newRow("readings of children in parentheses")
            << QStringLiteral("保護者名,児童名\n佐藤,\"太郎（たろう）(3年)、花子（ハナコ）（１年）\"\n")
            << QStringList{"佐藤//太郎(たろう)(3年)+花子(はなこ)(1年)/一般会員//"};
        // The cell is quoted, so the ASCII comma and the line break reach the sibling splitter
        // instead of ending the CSV field or row. The line break is replaced by LF in the row's
        // name to keep the test output on one line.
        for (const char* sep : {"、", "・", ",", "，", "／", "\n"}) {
            QTest::newRow(qPrintable(QStringLiteral("siblings split by %1").arg(QString::fromUtf8(sep)).replace('\n', "LF")))
                << QStringLiteral("保護者名,児童名（学年）\n鈴木,\"花子(3年)%1太郎(1年)\"\n").arg(QString::fromUtf8(sep))
                << QStringList{"鈴木//" + kids + "/一般会員//"};
        }
        // The title line above the headings is skipped. The three rows of the first family merge
        // although another family stands between them and the spacing and kana differ; families
        // come in the order of their first row. A class number gets 組 after it in the note, while
        // ひまわり stays as it is.
        QTest::newRow("one row per child, grade spellings, 組 in the note")
            << QStringLiteral("名簿,,,,,\n"
                              "保護者名,フリガナ,児童名,児童ふりがな,学年,組\n"
                              "佐藤 一郎,サトウ イチロウ,花子,ハナコ,6年生,2\n"
                              "高橋 恵,,健,,小1,1\n"
                              "佐藤　一郎,さとう いちろう,太郎,,６年,3\n"
                              "佐藤 一郎,さとう いちろう,次郎,じろう,4,ひまわり\n")
            << QStringList{"佐藤 一郎/さとう いちろう/花子(はなこ)(6年)+太郎(6年)+次郎(じろう)(4年)/一般会員//"
                           "組: 花子 2組、太郎 3組、次郎 ひまわり",
                           "高橋 恵//健(1年)/一般会員//組: 健 1組"};
        // Two different readings keep two families apart. The third row has no reading, so it
        // contradicts neither and joins the first family of that name: 陽 lands beside 葵, not
        // beside 蓮.
        QTest::newRow("same name, other reading: two families")
            << QStringLiteral("保護者名,ふりがな,児童名,学年\n"
                              "伊藤 学,いとう まなぶ,葵,2\n伊藤 学,いとう がく,蓮,3\n伊藤 学,,陽,1\n")
            << QStringList{"伊藤 学/いとう まなぶ/葵(2年)+陽(1年)/一般会員//", "伊藤 学/いとう がく/蓮(3年)/一般会員//"};
        QTest::newRow("the same child twice, and a family twice")
            << QStringLiteral("保護者名,児童名,学年\n中村,陸,2\n中村,陸,２年\n")
            << QStringList{"中村//陸(2年)/一般会員//", "中村//陸(2年)/一般会員// 重複:2行目と同じです"};
        // The space inside 中 村 is ignored when the rows are compared, yet the preview keeps the
        // name as written in the roster.
        QTest::newRow("a family twice in the per-family form")
            << QStringLiteral("保護者名,児童名（学年）\n中村,陸(2年)\n中 村,陸（２年）\n")
            << QStringList{"中村//陸(2年)/一般会員//", "中 村//陸(2年)/一般会員// 重複:2行目と同じです"};
        QTest::newRow("positions in another width or as rosters name them, and unknown ones with what they may mean")
            << QStringLiteral("保護者名,児童名（学年）,役職\n甲,a(1年),ＰＴＡ会長\n乙,b(1年),会長\n丙,c(1年),校長\n"
                              "丁,d(1年),副　会長\n戊,e(1年),部長\n")
            << QStringList{"甲//a(1年)/PTA会長//", "乙//b(1年)/PTA会長//", "丙//c(1年)/校長// !役職「校長」は選択肢にありません",
                           "丁//d(1年)/PTA副会長//",
                           "戊//e(1年)/部長// !役職「部長」は選択肢にありません（候補: 専門部部長、専門部副部長）"};
        // One row per child: a family stands or falls whole, each reason with its line.
        QTest::newRow("a family with one refused row is refused whole")
            << QStringLiteral("保護者名,児童名,学年,役職\n坂口 健一,蒼,6年,\n坂口 健一,葵,4年,校長\n高橋 恵,健,1年,\n")
            << QStringList{"坂口 健一//蒼(6年)+葵(4年)/一般会員// !3行目: 役職「校長」は選択肢にありません",
                           "高橋 恵//健(1年)/一般会員//"};
        // The two rows with bad grades lose their children, so just 蒼 from the row between them is
        // listed. Their reasons appear in file order, each with its line, even though the refused
        // row came before the good one.
        QTest::newRow("the refused row first, and a bad grade")
            << QStringLiteral("保護者名,児童名,学年\n坂口 健一,葵,中2\n坂口 健一,蒼,6年\n坂口 健一,凛,7\n")
            << QStringList{"坂口 健一//蒼(6年)/一般会員// !2行目: 学年「中2」は1年〜6年のいずれでもありません;"
                           "4行目: 学年「7」は1年〜6年のいずれでもありません"};
        QTest::newRow("a row repeating a refused family's child is refused with it")
            << QStringLiteral("保護者名,児童名,学年,役職\n坂口 健一,蒼,6年,\n坂口 健一,蒼,6年,\n坂口 健一,葵,4年,校長\n")
            << QStringList{"坂口 健一//蒼(6年)+葵(4年)/一般会員// !4行目: 役職「校長」は選択肢にありません",
                           "坂口 健一//蒼(6年)/一般会員// !4行目: 役職「校長」は選択肢にありません 重複:2行目と同じです"};
        // A blank parent cell does not mean "as above": 葵 is not added to the family before it,
        // and that family remains storable.
        QTest::newRow("a row without a parent name stays alone")
            << QStringLiteral("保護者名,児童名,学年\n坂口 健一,蒼,6年\n,葵,4年\n")
            << QStringList{"坂口 健一//蒼(6年)/一般会員//", "//葵(4年)/一般会員// !保護者名がありません"};
        // A missing child is a mark and not a problem: the summary has no exclamation mark, so the
        // row may still be stored.
        QTest::newRow("a row without children")
            << QStringLiteral("保護者名,児童名,学年\n森 和子,,\n")
            << QStringList{"森 和子///一般会員// 子なし"};
        // The reason has no line number here because the family consists of this single row. The
        // row is not marked 子なし either: a child was written, but its grade could not be read.
        QTest::newRow("a grade column that is no grade")
            << QStringLiteral("保護者名,児童名,学年\n森,葵,中2\n")
            << QStringList{"森///一般会員// !学年「中2」は1年〜6年のいずれでもありません"};
    }
    void forms() {
        QFETCH(QString, csv);
        QFETCH(QStringList, rows);
        ScreenEnv env(QStringLiteral("member"));
        QCOMPARE(plan_of(csv, *env.dm), rows);
    }

    void a_refused_family_is_shown_unchosen_and_nothing_of_it_is_stored() {
        ScreenEnv env(QStringLiteral("member"));
        // The first row of the family is valid on its own, with 会長 as its office. It must still
        // stay out of the store because the second row of the same family is refused.
        const ImportPlan plan = plan_member_import(
            csv::parse(QStringLiteral("保護者名,児童名,学年,役職\n坂口 健一,蒼,6年,会長\n坂口 健一,葵,4年,校長\n高橋 恵,健,1年,\n")),
            *env.dm);
        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QTreeWidgetItem* family = table->topLevelItem(0);
        // Column 1 holds the CSV lines behind the table row: the two rows of the family merged
        // into one.
        QCOMPARE(family->text(1), QStringLiteral("2,3"));
        QCOMPARE(family->checkState(0), Qt::Unchecked);
        // Being unchecked is not enough: without this flag missing, the user could tick the family
        // and import it after all.
        QVERIFY(!(family->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(family->text(7), QStringLiteral("3行目: 役職「校長」は選択肢にありません（この家族の行はすべて登録しません）"));
        // The import is called directly on the dialog, which is neither shown nor run. After it,
        // the one accepted family is the only member in the store.
        dialog._import();
        const std::vector<Member> stored = env.dm->members().get_members();
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(stored[0].parent_name(), QStringLiteral("高橋 恵"));
    }

    // Pairs one roster line with its plan against the families stored by updates(): an active one
    // with a reading and one child in 5年, a retired one, and two alike. A family is recognised by
    // its parent's name, its stored children and, where both sides have one, the reading.
    void updates_data() {
        QTest::addColumn<QString>("line");  // 保護者名,ふりがな,児童名（学年）
        QTest::addColumn<QString>("row");
        QTest::newRow("a new sibling and the grades of next spring")
            << "坂口 健一,,\"蒼(6年)、陽翔(1年)\"" << "坂口 健一//蒼(6年)+陽翔(1年)/一般会員// 更新:+陽翔(1年);蒼 5年→6年";
        // Spacing is ignored in the name and the reading, and the order of the children does not
        // matter. The grade is unchanged, so nothing follows the semicolon.
        QTest::newRow("name in another width and spacing, reading without its space")
            << "坂口　健一,さかぐちけんいち,\"陽翔(1年)、蒼(5年)\""
            << "坂口　健一/さかぐちけんいち/陽翔(1年)+蒼(5年)/一般会員// 更新:+陽翔(1年);";
        QTest::newRow("a grade alone") << "坂口 健一,,蒼(6年)" << "坂口 健一//蒼(6年)/一般会員// 更新:+;蒼 5年→6年";
        QTest::newRow("nothing new is a duplicate") << "坂口 健一,,蒼(5年)"
                                                    << "坂口 健一//蒼(5年)/一般会員// 重複:登録済みの会員と同じです";
        // The stored child is absent from the roster's line, so the shared name alone does not
        // make it the same family. The row is planned as a new member.
        QTest::newRow("a stored child missing: another family") << "坂口 健一,,陽翔(1年)"
                                                                << "坂口 健一//陽翔(1年)/一般会員//";
        QTest::newRow("another reading: another family") << "坂口 健一,さかぐち けんじ,\"蒼(5年)、陽翔(1年)\""
                                                         << "坂口 健一/さかぐち けんじ/蒼(5年)+陽翔(1年)/一般会員//";
        QTest::newRow("a retired family is not updated") << "森 和子,,\"葵(6年)、凛(1年)\""
                                                         << "森 和子//葵(6年)+凛(1年)/一般会員//";
        // Both stored families fit equally well. The row is refused, because choosing one of them
        // could put the sibling into the wrong household.
        QTest::newRow("two stored families could be meant")
            << "伊藤 学,,\"蓮(3年)、陽(1年)\""
            << "伊藤 学//蓮(3年)+陽(1年)/一般会員// !同じ保護者名と子どもの登録済みの家族が複数あります";
    }
    void updates() {
        QFETCH(QString, line);
        QFETCH(QString, row);
        ScreenEnv env(QStringLiteral("member"));
        env.dm->members().add_member(QStringLiteral("坂口 健一"), {{QStringLiteral("蒼"), QStringLiteral("5年")}},
                                     QStringLiteral("会計"), {}, {}, QStringLiteral("さかぐち けんいち"));
        env.dm->members().retire_member(env.dm->members()
                                            .add_member(QStringLiteral("森 和子"), {{QStringLiteral("葵"), QStringLiteral("6年")}},
                                                        QStringLiteral("一般会員"))
                                            .id());
        // Two identical families are added on purpose, for the row that cannot tell which of them
        // is meant.
        for (int i = 0; i < 2; ++i)
            env.dm->members().add_member(QStringLiteral("伊藤 学"), {{QStringLiteral("蓮"), QStringLiteral("3年")}},
                                         QStringLiteral("一般会員"));
        QCOMPARE(plan_of(QStringLiteral("保護者名,ふりがな,児童名（学年）\n") + line, *env.dm), QStringList{row});
    }

    void an_update_adds_the_sibling_to_the_stored_family_in_one_write() {
        ScreenEnv env(QStringLiteral("member"));
        const QString pr = env.dm->departments().add_department(QStringLiteral("広報部")).id();
        // The stored family has a child's reading, an office, a department and a note, none of
        // which the roster supplies for it. These are the values an update could wipe out, and
        // they are checked after the import.
        const QString id = env.dm->members()
                               .add_member(QStringLiteral("坂口 健一"),
                                           {{QStringLiteral("蒼"), QStringLiteral("5年"), QStringLiteral("あおい")}},
                                           QStringLiteral("会計"), pr, QStringLiteral("連絡は夕方"))
                               .id();
        // Next spring's roster, one row per child, without offices.
        const ImportPlan plan = plan_member_import(csv::parse(QStringLiteral("保護者名,児童名,学年,組,専門部\n"
                                                                             "坂口 健一,蒼,6年,1,\n"
                                                                             "坂口 健一,陽翔,1年,2,\n"
                                                                             "高橋 恵,健,1年,1,図書部\n")),
                                                   *env.dm);
        QCOMPARE(plan.new_departments, QStringList{QStringLiteral("図書部")});
        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QTreeWidgetItem* update = table->topLevelItem(0);
        QCOMPARE(update->text(7), QStringLiteral("更新: 追加 陽翔(1年) / 学年 蒼 5年→6年"));
        // What stays of the stored family is shown, not the roster's empty office.
        QCOMPARE(QStringList({update->text(4), update->text(5), update->text(6)}),
                 (QStringList{"会計", "広報部", "連絡は夕方"}));
        QCOMPARE(update->checkState(0), Qt::Checked);
        // The three CSV rows make two table rows. Both are counted as imports, and the last figure
        // says how many of those are updates.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("import_summary"))->text(),
                 QStringLiteral("全2行 / 取込: 2件 / 問題あり: 0件 / 重複: 0件 / うち更新: 1件"));
        // Without the new department only the new family waits; the update does not need it.
        dialog.findChild<QCheckBox*>(QStringLiteral("create_departments"))->setChecked(false);
        QCOMPARE(update->checkState(0), Qt::Checked);
        QCOMPARE(table->topLevelItem(1)->checkState(0), Qt::Unchecked);
        dialog.findChild<QCheckBox*>(QStringLiteral("create_departments"))->setChecked(true);
        // The new family is ticked by hand, so the rest of the test does not depend on whether
        // switching the option back on ticks it again.
        table->topLevelItem(1)->setCheckState(0, Qt::Checked);

        const int writes = env.writes;
        dialog._import();
        // The new department, the new family and the update are saved together. A higher count
        // would mean that a failure between two writes could leave half of the import on disk.
        QCOMPARE(env.writes, writes + 1);
        QCOMPARE(env.fake.messages.back().text, QStringLiteral("1名の会員を登録し、1名の会員を更新しました。"));
        QCOMPARE(int(env.dm->members().get_members().size()), 2);
        const Member m = env.dm->members().get_member_by_id(id);
        // The stored child moves to 6年 and keeps its reading, and the sibling is appended after
        // it. The family keeps its id, which is why it can be looked up by the one noted before
        // the import.
        QCOMPARE(m.children(), (std::vector<Child>{{QStringLiteral("蒼"), QStringLiteral("6年"), QStringLiteral("あおい")},
                                                   {QStringLiteral("陽翔"), QStringLiteral("1年")}}));
        // The rest of the family as it was: the roster's empty office undoes nothing.
        QCOMPARE(m.position(), QStringLiteral("会計"));
        QCOMPARE(m.department_id(), pr);
        QCOMPARE(m.note(), QStringLiteral("連絡は夕方"));
    }

    void departments_are_matched_in_any_width_and_unknown_ones_suggest_the_stored() {
        ScreenEnv env(QStringLiteral("member"));
        const QString it = env.dm->departments().add_department(QStringLiteral("IT部")).id();
        env.dm->departments().add_department(QStringLiteral("広報部"));
        // ＩＴ部 differs from the stored department in width alone and takes its id. 広報 lacks a
        // character of 広報部, so it counts as a new department, with the stored one offered as a
        // hint and not chosen silently.
        const ImportPlan plan = plan_member_import(
            csv::parse(QStringLiteral("保護者名,児童名（学年）,専門部\n甲,a(1年),ＩＴ部\n乙,b(2年),広報\n")), *env.dm);
        QCOMPARE(plan.rows[0].department_id, it);
        QVERIFY(!plan.rows[0].new_department);
        QVERIFY(plan.rows[1].new_department);
        QCOMPARE(plan.rows[1].department_hint, QStringLiteral("広報部"));
        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QCOMPARE(table->topLevelItem(1)->text(7), QStringLiteral("登録（新しい専門部。似た専門部: 広報部）"));
    }

    void stored_members_are_found_after_folding_spaces_and_width() {
        ScreenEnv env(QStringLiteral("member"));
        env.dm->members().add_member(QStringLiteral("佐藤 一郎"), {{QStringLiteral("花子"), QStringLiteral("1年")}},
                                     QStringLiteral("一般会員"), {}, {}, QStringLiteral("さとう いちろう"));
        env.dm->members().add_member(QStringLiteral("ＡＢＣ 花"), {{QStringLiteral("葵"), QStringLiteral("2年")}},
                                     QStringLiteral("一般会員"));
        // The first line has no reading although the stored family has one; a missing reading does
        // not prevent a match. The third line differs from the first stored family in its reading,
        // which does.
        const QStringList rows = plan_of(QStringLiteral("保護者名,ふりがな,児童名（学年）\n"
                                                        "佐藤　一郎,,花子（１年）\n"              // full-width space and digit
                                                        "ABC花,,葵(2年)\n"                         // width and no space
                                                        "佐藤 一郎,さとう かずお,花子(1年)\n"),  // another reading: another family
                                         *env.dm);
        QCOMPARE(rows, (QStringList{"佐藤　一郎//花子(1年)/一般会員// 重複:登録済みの会員と同じです",
                                    "ABC花//葵(2年)/一般会員// 重複:登録済みの会員と同じです",
                                    "佐藤 一郎/さとう かずお/花子(1年)/一般会員//"}));
    }

    void the_preview_shows_each_child_as_stored_and_the_import_lists_families_in_gojuon_order() {
        ScreenEnv env(QStringLiteral("member"));
        // In the first line two children share one cell and one grade column, so 3年 applies to
        // both. The last family has no reading, which matters for the order checked at the end.
        const QString csv = QStringLiteral("保護者名,ふりがな,児童名,学年,組\n"
                                           "渡辺 直美,わたなべ なおみ,\"結衣（ゆい）、颯太（そうた）\",3年,1\n"
                                           "伊藤 誠,イトウ マコト,悠真,5年,2\n"
                                           "伊藤 誠,イトウ マコト,陽菜,2年,1\n"
                                           "後藤 愛,,凛,1年,3\n");
        const ImportPlan plan = plan_member_import(csv::parse(csv), *env.dm);
        MemberImportDialog dialog(nullptr, *env.dm, plan, [] {});
        auto* table = dialog.findChild<QTreeWidget*>(QStringLiteral("import_table"));
        QCOMPARE(table->topLevelItemCount(), 3);
        QTreeWidgetItem* ito = table->topLevelItem(1);
        QCOMPARE(ito->text(1), QStringLiteral("3,4"));
        QCOMPARE(ito->text(2), QStringLiteral("伊藤 誠（いとう まこと）"));
        QCOMPARE(ito->text(3), QStringLiteral("悠真(5年)、陽菜(2年)"));
        QCOMPARE(table->topLevelItem(0)->text(3), QStringLiteral("結衣（ゆい）(3年)、颯太（そうた）(3年)"));
        QCOMPARE(ito->toolTip(7), ito->text(7));  // the reason readable whole
        QVERIFY(ito->checkState(0) == Qt::Checked);
        dialog._import();

        // The order is set without reference to this store, so it can outlast the test. It is put
        // back before the comparison, because a failed QCOMPARE returns at once and would leave it
        // changed for later tests.
        set_chosen_member_order(MemberOrder::Gojuon);
        QStringList names;
        for (const Member& m : members_for_documents(*env.dm, false)) names << m.parent_name();
        set_chosen_member_order(MemberOrder::ByPosition);
        // Families with a reading are sorted by it, い before わ. The one without a reading comes
        // last, although its name read aloud would stand between them.
        QCOMPARE(names, (QStringList{"伊藤 誠", "渡辺 直美", "後藤 愛"}));
    }

    void export_then_import_keeps_the_readings() {
        ScreenEnv from(QStringLiteral("member"));
        from.dm->members().add_member(QStringLiteral("山田 太郎"), {{QStringLiteral("花子"), QStringLiteral("6年")}},
                                      QStringLiteral("会計"), {}, {}, QStringLiteral("やまだ たろう"));
        from.dm->members().add_member(QStringLiteral("読みなし"), {{QStringLiteral("次郎"), QStringLiteral("2年")}},
                                      QStringLiteral("一般会員"));
        const QString path = from.tmp.filePath(QStringLiteral("roster.csv"));
        // The export passes through a real file, so encoding and quoting are covered as well. One
        // member has a reading and the other has none, and both cases must survive the trip.
        QVERIFY(csv::write_file(path, member_csv_rows(*from.dm)));

        ScreenEnv into(QStringLiteral("member"));
        const ImportPlan plan = read_member_csv(path, *into.dm);
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QCOMPARE(import_members(*into.dm, plan.rows, true).added, 2);
        QCOMPARE(member_csv_rows(*into.dm), member_csv_rows(*from.dm));
        // This member was added first to the other store but is second here, so the index does not
        // follow the order in which the members were first added.
        QCOMPARE(into.dm->members().get_members()[1].parent_kana(), QStringLiteral("やまだ たろう"));
    }
};

// Supplies main() and the QApplication that the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestRosterForms)
#include "tst_roster_forms.moc"
