// The member list's data shaping without a window: filters and orders over rows
// built by hand, and the rows built from a store.
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "frames/members/member_rows.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"

using namespace kestrova;

// Test data columns hold values as Qt meta types, so both enums must be declared before addColumn
// and QFETCH use them. The macro belongs outside any namespace, hence the full names.
Q_DECLARE_METATYPE(kestrova::MemberOrder)
Q_DECLARE_METATYPE(kestrova::MemberStatus)

namespace {

// id, youngest grade rank (-1 none), position rank, position, department, search key
MemberRow row(const char* id, int grade, int pos_rank, const char* position, const char* dep, const char* key,
              bool retired = false) {
    // Sets what the filters and orders here depend on and leaves the other fields at their
    // defaults. The position goes into cells[2], the same column its filter is tested against.
    MemberRow r;
    r.retired = retired;
    r.id = QString::fromUtf8(id);
    r.grade_rank = grade;
    r.position_rank = pos_rank;
    r.cells[2] = QString::fromUtf8(position);
    r.department = QString::fromUtf8(dep);
    r.search_key = QString::fromUtf8(key);
    return r;
}

// Grade ranks start at 0, so 5 goes with the (6年) in the search key. b and e share a grade, and c
// and f both have none, which shows how ties are ordered. f is the one retired row.
const std::vector<MemberRow> kRows = {
    row("a", 0, 8, "一般会員", "広報部", "山田花子(1年)広報部"),
    row("b", 5, 0, "会長", "", "佐藤一郎(6年)"),
    row("c", -1, 9, "顧問", "広報部", "鈴木広報部"),
    row("d", 2, 8, "一般会員", "", "田中(3年)"),
    row("e", 5, 8, "一般会員", "文化部", "高橋(6年)文化部"),
    row("f", -1, 8, "一般会員", "広報部", "吉田広報部", true),
};

}  // namespace

// The data-driven cases run on the fixed rows above and compare ids joined by commas, so
// membership and order are checked together. The last case builds its rows from a real store
// instead.
class TestMemberRows : public QObject {
    Q_OBJECT
private slots:
    void filter_and_order_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("department");
        QTest::addColumn<MemberStatus>("status");
        QTest::addColumn<MemberOrder>("order");
        QTest::addColumn<QString>("expected");
        // A null string means no filter, while "" in a row below arrives as an empty string that
        // is not null. The department filter depends on that difference.
        const QString any;  // null: no filter
        const MemberStatus all = MemberStatus::Any;
        // By position: office rank, then the oldest youngest child; an unknown grade last in its rank.
        QTest::newRow("all by position") << "" << any << any << all << MemberOrder::ByPosition << "b,e,d,a,f,c";
        // Equal grades keep the order of the rows: c comes before f, although by office f (8)
        // would precede c (9).
        QTest::newRow("oldest first, no grade last") << "" << any << any << all << MemberOrder::OldestFirst << "b,e,d,a,c,f";
        // Not simply the oldest-first result reversed: ties still keep row order, so c,f and b,e
        // appear the same way round in both.
        QTest::newRow("youngest first, no grade first") << "" << any << any << all << MemberOrder::YoungestFirst << "c,f,a,d,b,e";
        // a, c and f contain the text. a and f share rank 8, where the known grade goes first, and
        // c follows with rank 9.
        QTest::newRow("search in department name") << "広報" << any << any << all << MemberOrder::ByPosition << "a,f,c";
        QTest::newRow("search in children") << "(6年)" << any << any << all << MemberOrder::YoungestFirst << "b,e";
        QTest::newRow("position") << "" << "一般会員" << any << all << MemberOrder::ByPosition << "e,d,a,f";
        // b and d have no department, and choosing the empty name must select just them instead of
        // turning the filter off.
        QTest::newRow("department empty name is a real choice") << "" << any << "" << all << MemberOrder::ByPosition << "b,d";
        // Three filters must hold at once. 山 is found in a alone, which also has the position and
        // department asked for.
        QTest::newRow("combined") << "山" << "一般会員" << "広報部" << all << MemberOrder::ByPosition << "a";
        QTest::newRow("nothing matches") << "zzz" << any << any << all << MemberOrder::ByPosition << "";
        QTest::newRow("active only") << "" << any << any << MemberStatus::Active << MemberOrder::ByPosition << "b,e,d,a,c";
        QTest::newRow("retired only") << "" << any << any << MemberStatus::Retired << MemberOrder::ByPosition << "f";
        // This row and the next use the same search and differ in status alone, so the status must
        // decide whether f is found.
        QTest::newRow("retired found by name") << "吉田" << any << any << MemberStatus::Retired << MemberOrder::ByPosition << "f";
        QTest::newRow("retired hidden from active") << "吉田" << any << any << MemberStatus::Active << MemberOrder::ByPosition << "";
        QTest::newRow("retired with other filters") << "" << "一般会員" << "広報部" << MemberStatus::Retired
                                                    << MemberOrder::ByPosition << "f";
    }
    void filter_and_order() {
        QFETCH(QString, search);
        QFETCH(QString, position);
        QFETCH(QString, department);
        QFETCH(MemberStatus, status);
        QFETCH(MemberOrder, order);
        QFETCH(QString, expected);
        MemberFilter f{search, position, department, status};
        QStringList ids;
        // The filter returns indices into the rows it was given, not copies, so each is looked up
        // in kRows. No match joins to an empty string, as the "nothing matches" row expects.
        for (int i : filter_member_rows(kRows, f, order)) ids << kRows[size_t(i)].id;
        QCOMPARE(ids.join(QLatin1Char(',')), expected);
    }

    // The keys hold grades in the form (6年), so other spellings have to be folded to that before
    // they can match.
    void grades_as_the_school_writes_them_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("6年生") << "6年生" << "b,e";
        QTest::newRow("full-width ６年生") << "６年生" << "b,e";
        QTest::newRow("小6") << "小6" << "b,e";
        QTest::newRow("小学校3年生") << "小学校3年生" << "d";
        QTest::newRow("(小1)") << "(小1)" << "a";
        // The grade is rewritten inside a longer query: it has to match the start of 田中(3年), with
        // the name and the open bracket left in place.
        QTest::newRow("a name with it") << "田中(小3" << "d";
        // Without a digit there is no grade to rewrite, and no key contains 小, so nothing may be
        // found.
        QTest::newRow("not a grade: 小 alone") << "小" << "";
        QTest::newRow("not a grade: 7年生") << "7年生" << "";
    }
    void grades_as_the_school_writes_them() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // The query is folded first and then handed to the filter, unlike in the case above, which
        // passes its search text as it is. The two null strings leave position and department
        // open.
        const MemberFilter f{fold_member_query(typed), QString(), QString(), MemberStatus::Any};
        QStringList ids;
        for (int i : filter_member_rows(kRows, f, MemberOrder::ByPosition)) ids << kRows[size_t(i)].id;
        QCOMPARE(ids.join(QLatin1Char(',')), expected);
    }

    void rows_from_the_store_carry_texts_ranks_and_the_leaving_mark() {
        // Declared before the store, so the directory is removed after the store has been
        // destroyed.
        QTemporaryDir tmp;
        DataManager dm(tmp.path());
        const QString dep = dm.departments().add_department(QStringLiteral("広報部")).id();
        dm.members().add_member(QStringLiteral("山田 太郎"), {{QStringLiteral("花子"), QStringLiteral("6年")}},
                                QStringLiteral("PTA会長"), dep, QStringLiteral("メモ"));
        // An office that is not among the known positions, to see where such a member is ranked.
        dm.members().add_member(QStringLiteral("Smith"), {{QStringLiteral("Ann"), QStringLiteral("2年")}},
                                QStringLiteral("特別な役"));
        std::vector<MemberRow> rows = build_member_rows(dm);
        QCOMPARE(int(rows.size()), 2);
        // Finds the two rows by their mark, so the case does not depend on the order in which they
        // are built. If both or neither were marked, a check below would fail. These references
        // point into rows and must not be used after it is rebuilt further down.
        const MemberRow& leaving = rows[0].leaving ? rows[0] : rows[1];
        const MemberRow& other = rows[0].leaving ? rows[1] : rows[0];
        QCOMPARE(leaving.cells[0], LEAVING_MARK + QStringLiteral("山田 太郎"));
        QCOMPARE(leaving.cells[3], QStringLiteral("広報部"));
        QCOMPARE(leaving.cells[4], QStringLiteral("メモ"));
        // The child is in 6年, which is rank 5 because ranks count from 0.
        QCOMPARE(leaving.grade_rank, 5);
        QCOMPARE(leaving.position_rank, 0);
        QVERIFY(leaving.search_key.contains(QStringLiteral("広報部")));
        QVERIFY(!other.leaving);
        QCOMPARE(other.cells[0], QStringLiteral("Smith"));
        QVERIFY(other.search_key.contains(QStringLiteral("smith")));  // lower case
        QCOMPARE(other.position_rank, int(POSITIONS.size()));      // unknown office after the known ones

        // Retired (here with its child in 6年 still stored): the retired mark, never the leaving one.
        const QString id = dm.members()
                               .add_member(QStringLiteral("吉田 明美"), {{QStringLiteral("翔"), QStringLiteral("6年")}},
                                           QStringLiteral("一般会員"), dep)
                               .id();
        QVERIFY(dm.members().retire_member(id));
        // Rows are built from the store at the time of the call, so retiring a member shows only
        // after building them again.
        rows = build_member_rows(dm);
        const auto retired = std::find_if(rows.begin(), rows.end(), [&](const MemberRow& r) { return r.id == id; });
        QVERIFY(retired != rows.end());
        QVERIFY(retired->retired);
        QVERIFY(!retired->leaving);
        QCOMPARE(retired->cells[0], RETIRED_MARK + QStringLiteral("吉田 明美"));
        // The key is name, child with grade, and department, run together without separators.
        // Comparing the whole string shows that nothing else got in.
        QCOMPARE(retired->search_key, QStringLiteral("吉田 明美翔(6年)広報部"));  // the mark is not searched
        // Retiring one member must leave the other two unmarked.
        QCOMPARE(int(std::count_if(rows.begin(), rows.end(), [](const MemberRow& r) { return r.retired; })), 1);
    }
};

// Runs without a GUI application, which is enough because no widget is created here.
QTEST_GUILESS_MAIN(TestMemberRows)
#include "tst_member_rows.moc"
