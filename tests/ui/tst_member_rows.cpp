// The member list's data shaping without a window: filters and orders over rows
// built by hand, and the rows built from a store.
#include <QTemporaryDir>
#include <QtTest>

#include "frames/members/member_rows.h"
#include "store/data_manager.h"

using namespace kestrova;

Q_DECLARE_METATYPE(kestrova::MemberOrder)

namespace {

// id, youngest grade rank (-1 none), position rank, position, department, search key
MemberRow row(const char* id, int grade, int pos_rank, const char* position, const char* dep, const char* key) {
    MemberRow r;
    r.id = QString::fromUtf8(id);
    r.grade_rank = grade;
    r.position_rank = pos_rank;
    r.cells[2] = QString::fromUtf8(position);
    r.department = QString::fromUtf8(dep);
    r.search_key = QString::fromUtf8(key);
    return r;
}

const std::vector<MemberRow> kRows = {
    row("a", 0, 8, "一般会員", "広報部", "山田花子(1年)広報部"),
    row("b", 5, 0, "会長", "", "佐藤一郎(6年)"),
    row("c", -1, 9, "顧問", "広報部", "鈴木広報部"),
    row("d", 2, 8, "一般会員", "", "田中(3年)"),
    row("e", 5, 8, "一般会員", "文化部", "高橋(6年)文化部"),
};

}  // namespace

class TestMemberRows : public QObject {
    Q_OBJECT
private slots:
    void filter_and_order_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("department");
        QTest::addColumn<MemberOrder>("order");
        QTest::addColumn<QString>("expected");
        const QString any;  // null: no filter
        // By position: office rank, then the oldest youngest child; an unknown grade last in its rank.
        QTest::newRow("all by position") << "" << any << any << MemberOrder::ByPosition << "b,e,d,a,c";
        QTest::newRow("oldest first, no grade last") << "" << any << any << MemberOrder::OldestFirst << "b,e,d,a,c";
        QTest::newRow("youngest first, no grade first") << "" << any << any << MemberOrder::YoungestFirst << "c,a,d,b,e";
        QTest::newRow("search in department name") << "広報" << any << any << MemberOrder::ByPosition << "a,c";
        QTest::newRow("search in children") << "(6年)" << any << any << MemberOrder::YoungestFirst << "b,e";
        QTest::newRow("position") << "" << "一般会員" << any << MemberOrder::ByPosition << "e,d,a";
        QTest::newRow("department empty name is a real choice") << "" << any << "" << MemberOrder::ByPosition << "b,d";
        QTest::newRow("combined") << "山" << "一般会員" << "広報部" << MemberOrder::ByPosition << "a";
        QTest::newRow("nothing matches") << "zzz" << any << any << MemberOrder::ByPosition << "";
    }
    void filter_and_order() {
        QFETCH(QString, search);
        QFETCH(QString, position);
        QFETCH(QString, department);
        QFETCH(MemberOrder, order);
        QFETCH(QString, expected);
        MemberFilter f{search, position, department};
        QStringList ids;
        for (int i : filter_member_rows(kRows, f, order)) ids << kRows[size_t(i)].id;
        QCOMPARE(ids.join(QLatin1Char(',')), expected);
    }

    void rows_from_the_store_carry_texts_ranks_and_the_leaving_mark() {
        QTemporaryDir tmp;
        DataManager dm(tmp.path());
        const QString dep = dm.add_department(QStringLiteral("広報部")).id();
        dm.add_member(QStringLiteral("山田 太郎"), {{QStringLiteral("花子"), QStringLiteral("6年")}},
                      QStringLiteral("PTA会長"), dep, QStringLiteral("メモ"));
        dm.add_member(QStringLiteral("Smith"), {{QStringLiteral("Ann"), QStringLiteral("2年")}},
                      QStringLiteral("特別な役"));
        const std::vector<MemberRow> rows = build_member_rows(dm);
        QCOMPARE(int(rows.size()), 2);
        const MemberRow& leaving = rows[0].leaving ? rows[0] : rows[1];
        const MemberRow& other = rows[0].leaving ? rows[1] : rows[0];
        QCOMPARE(leaving.cells[0], LEAVING_MARK + QStringLiteral("山田 太郎"));
        QCOMPARE(leaving.cells[3], QStringLiteral("広報部"));
        QCOMPARE(leaving.cells[4], QStringLiteral("メモ"));
        QCOMPARE(leaving.grade_rank, 5);
        QCOMPARE(leaving.position_rank, 0);
        QVERIFY(leaving.search_key.contains(QStringLiteral("広報部")));
        QVERIFY(!other.leaving);
        QCOMPARE(other.cells[0], QStringLiteral("Smith"));
        QVERIFY(other.search_key.contains(QStringLiteral("smith")));  // lower case
        QCOMPARE(other.position_rank, int(POSITIONS.size()));      // unknown office after the known ones
    }
};

QTEST_GUILESS_MAIN(TestMemberRows)
#include "tst_member_rows.moc"
