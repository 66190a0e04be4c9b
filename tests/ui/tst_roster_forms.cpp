// The roster forms schools hand over: readings, one row per child, siblings in one
// cell, grade spellings, positions and departments in another width, duplicates
// within a file and against stored members, and the preview of what is stored.
#include <QTreeWidget>
#include <QtTest>

#include "frames/members/member_import.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_rows.h"
#include "frames/members/roster_forms.h"
#include "output/csv_reader.h"
#include "output/csv_writer.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// One preview row: parent/reading/children (reading)(grade)/position/department/note, then
// what keeps it out: "重複:<why>", "子なし", or its problems.
QString summary(const ImportRow& r) {
    QStringList kids;
    for (const Child& c : r.children)
        kids << c.name + (c.kana.isEmpty() ? QString() : QLatin1Char('(') + c.kana + QLatin1Char(')')) + QLatin1Char('(') +
                    c.grade + QLatin1Char(')');
    QString s = QStringList{r.parent_name, r.parent_kana, kids.join(QLatin1Char('+')), r.position, r.department, r.note}
                    .join(QLatin1Char('/'));
    if (!r.storable()) s += QStringLiteral(" !") + r.problems.join(QLatin1Char(';'));
    if (r.duplicate) s += QStringLiteral(" 重複:") + r.duplicate_of;
    if (r.childless) s += QStringLiteral(" 子なし");
    return s;
}

QStringList plan_of(const QString& csv, const DataManager& dm) {
    const ImportPlan plan = plan_member_import(csv::parse(csv), dm);
    if (!plan.error.isEmpty()) return {QStringLiteral("error: ") + plan.error};
    QStringList out;
    for (const ImportRow& r : plan.rows) out << summary(r);
    return out;
}

}  // namespace

class TestRosterForms : public QObject {
    Q_OBJECT
private slots:
    void cell_readers() {
        const std::pair<QString, QString> grades[] = {{"6年", "6年"}, {"６年", "6年"}, {"6年生", "6年"}, {"小6", "6年"},
                                                      {"小学6年", "6年"}, {"小学校６年生", "6年"}, {"6", "6年"},
                                                      {"7年", ""},   {"中1", ""},     {"", ""}};
        for (const auto& [in, out] : grades) QCOMPARE(read_grade(in).value_or(QString()), out);

        QCOMPARE(split_siblings(QStringLiteral("花子(3年)、太郎(1年)・次郎(1年),三郎，四郎／五郎\n六郎\r\n七郎 ")),
                 (QStringList{"花子(3年)", "太郎(1年)", "次郎(1年)", "三郎", "四郎", "五郎", "六郎", "七郎"}));

        const WrittenChild a = read_child(QStringLiteral("太郎（たろう）(3年)"));
        QCOMPARE(QStringList({a.name, a.kana, a.grade}), (QStringList{"太郎", "たろう", "3年"}));
        const WrittenChild b = read_child(QStringLiteral("太郎(小3)（ﾀﾛｳ）"));
        QCOMPARE(QStringList({b.name, b.kana, b.grade}), (QStringList{"太郎", "たろう", "3年"}));
        const WrittenChild c = read_child(QStringLiteral("ジョン(John)(2年)"));
        QCOMPARE(QStringList({c.name, c.kana, c.grade}), (QStringList{"ジョン(John)", "", "2年"}));
        QCOMPARE(read_child(QStringLiteral("花子(7年)")).bad_grade, QStringLiteral("7年"));

        QCOMPARE(match_choice(QStringLiteral("ＰＴＡ会長"), POSITIONS), QStringLiteral("PTA会長"));
        QCOMPARE(match_choice(QStringLiteral("pta 副会長"), POSITIONS), QStringLiteral("PTA副会長"));
        QVERIFY(match_choice(QStringLiteral("会長"), POSITIONS).isNull());
        QCOMPARE(similar_choices(QStringLiteral("会長"), POSITIONS), (QStringList{"PTA会長", "PTA副会長"}));
        QCOMPARE(similar_choices(QStringLiteral("副部長"), POSITIONS), (QStringList{"専門部部長", "専門部副部長"}));
        QCOMPARE(similar_choices(QStringLiteral("校長"), POSITIONS), QStringList());
    }

    void forms_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("rows");
        const QString kids = QStringLiteral("花子(3年)+太郎(1年)");
        for (const char* heading : {"ふりがな", "フリガナ", "よみ", "読み", "保護者ふりがな"}) {
            QTest::newRow(heading) << QStringLiteral("保護者名,%1,児童名（学年）\n山田 太郎,ヤマダ タロウ,花子(3年)\n")
                                          .arg(QString::fromUtf8(heading))
                                   << QStringList{"山田 太郎/やまだ たろう/花子(3年)/一般会員//"};
        }
        QTest::newRow("readings of children in parentheses")
            << QStringLiteral("保護者名,児童名\n佐藤,\"太郎（たろう）(3年)、花子（ハナコ）（１年）\"\n")
            << QStringList{"佐藤//太郎(たろう)(3年)+花子(はなこ)(1年)/一般会員//"};
        for (const char* sep : {"、", "・", ",", "，", "／", "\n"}) {
            QTest::newRow(qPrintable(QStringLiteral("siblings split by %1").arg(QString::fromUtf8(sep)).replace('\n', "LF")))
                << QStringLiteral("保護者名,児童名（学年）\n鈴木,\"花子(3年)%1太郎(1年)\"\n").arg(QString::fromUtf8(sep))
                << QStringList{"鈴木//" + kids + "/一般会員//"};
        }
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
        QTest::newRow("same name, other reading: two families")
            << QStringLiteral("保護者名,ふりがな,児童名,学年\n"
                              "伊藤 学,いとう まなぶ,葵,2\n伊藤 学,いとう がく,蓮,3\n伊藤 学,,陽,1\n")
            << QStringList{"伊藤 学/いとう まなぶ/葵(2年)+陽(1年)/一般会員//", "伊藤 学/いとう がく/蓮(3年)/一般会員//"};
        QTest::newRow("the same child twice, and a family twice")
            << QStringLiteral("保護者名,児童名,学年\n中村,陸,2\n中村,陸,２年\n")
            << QStringList{"中村//陸(2年)/一般会員//", "中村//陸(2年)/一般会員// 重複:2行目と同じです"};
        QTest::newRow("a family twice in the per-family form")
            << QStringLiteral("保護者名,児童名（学年）\n中村,陸(2年)\n中 村,陸（２年）\n")
            << QStringList{"中村//陸(2年)/一般会員//", "中 村//陸(2年)/一般会員// 重複:2行目と同じです"};
        QTest::newRow("positions in another width, and unknown ones with what they may mean")
            << QStringLiteral("保護者名,児童名（学年）,役職\n甲,a(1年),ＰＴＡ会長\n乙,b(1年),会長\n丙,c(1年),校長\n")
            << QStringList{"甲//a(1年)/PTA会長//", "乙//b(1年)/会長// !役職「会長」は選択肢にありません（候補: PTA会長、PTA副会長）",
                           "丙//c(1年)/校長// !役職「校長」は選択肢にありません"};
        QTest::newRow("a row without children")
            << QStringLiteral("保護者名,児童名,学年\n森 和子,,\n")
            << QStringList{"森 和子///一般会員// 子なし"};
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

    void departments_are_matched_in_any_width_and_unknown_ones_suggest_the_stored() {
        ScreenEnv env(QStringLiteral("member"));
        const QString it = env.dm->departments().add_department(QStringLiteral("IT部")).id();
        env.dm->departments().add_department(QStringLiteral("広報部"));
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

        set_chosen_member_order(MemberOrder::Gojuon);
        QStringList names;
        for (const Member& m : members_for_documents(*env.dm, false)) names << m.parent_name();
        set_chosen_member_order(MemberOrder::ByPosition);
        QCOMPARE(names, (QStringList{"伊藤 誠", "渡辺 直美", "後藤 愛"}));
    }

    void export_then_import_keeps_the_readings() {
        ScreenEnv from(QStringLiteral("member"));
        from.dm->members().add_member(QStringLiteral("山田 太郎"), {{QStringLiteral("花子"), QStringLiteral("6年")}},
                            QStringLiteral("会計"), {}, {}, QStringLiteral("やまだ たろう"));
        from.dm->members().add_member(QStringLiteral("読みなし"), {{QStringLiteral("次郎"), QStringLiteral("2年")}},
                            QStringLiteral("一般会員"));
        const QString path = from.tmp.filePath(QStringLiteral("roster.csv"));
        QVERIFY(csv::write_file(path, member_csv_rows(*from.dm)));

        ScreenEnv into(QStringLiteral("member"));
        const ImportPlan plan = read_member_csv(path, *into.dm);
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QCOMPARE(import_members(*into.dm, plan.rows, true), 2);
        QCOMPARE(member_csv_rows(*into.dm), member_csv_rows(*from.dm));
        QCOMPARE(into.dm->members().get_members()[1].parent_kana(), QStringLiteral("やまだ たろう"));
    }
};

QTEST_MAIN(TestRosterForms)
#include "tst_roster_forms.moc"
