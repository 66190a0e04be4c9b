// Long texts in little room: the cutting label, rows cut with their whole text
// as tool tip, and table columns that fit their view.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/look.h"

using namespace kestrova;

namespace {

const QString kLong = QStringLiteral("新年度 交通安全教室・通学路の安全点検と見守りボランティア説明会");

// A resize posts layout requests, and handling those can post further events, so a single pass
// might stop before the sizes are final.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

// The widgets are real ones at fixed pixel sizes, and each check compares what is drawn with the
// whole text: the label through shown_text(), list and table rows through row_text_is_cut(). After
// each resize of a shown layout or view, settle() has to run before anything is measured.
class TestElidedText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    }

    // Qt Test pairs this with the function of the same name without "_data" and runs that once for
    // each row.
    void label_cuts_only_when_short_of_room_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("総会") << 300 << false;
        QTest::newRow("long in little room") << kLong << 120 << true;
        QTest::newRow("long in room enough") << kLong << 900 << false;
        // An empty text has nothing to cut, so even 10 pixels must give neither "…" nor a tool
        // tip.
        QTest::newRow("empty") << QString() << 10 << false;
    }
    void label_cuts_only_when_short_of_room() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, cut);
        ElidedLabel l(text);
        // The font is set before measuring, since the same width may hold the text in one font and
        // cut it in another.
        l.setFont(theme::font(13));
        l.resize(width, 24);
        l.show();
        QCOMPARE(l.text(), text);  // always the whole text
        QCOMPARE(l.is_elided(), cut);
        QCOMPARE(l.shown_text().endsWith(QStringLiteral("…")), cut);
        QVERIFY(l.fontMetrics().horizontalAdvance(l.shown_text()) <= width);
        QCOMPARE(l.toolTip(), cut ? text : QString());
        // chopped(1) takes off the "…", which is one character. What is left must be the start of
        // the text: "新年度…" would leave "新年度".
        if (cut) QVERIFY(text.startsWith(l.shown_text().chopped(1)));
    }

    void label_gives_way_in_a_layout_and_comes_back() {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* l = new ElidedLabel(kLong, &host);
        l->setFont(theme::font(13));
        row->addWidget(l);
        // The lower minimum is what allows the layout to squeeze the label. If it equalled the
        // size hint, the host could not become as narrow as 160 pixels.
        QVERIFY(l->minimumSizeHint().width() < l->sizeHint().width());
        host.resize(160, 40);
        host.show();
        settle();
        QVERIFY(l->is_elided());
        host.resize(1200, 40);
        settle();
        QVERIFY(!l->is_elided());
        QVERIFY(l->toolTip().isEmpty());
        // A later text of its own is measured afresh.
        host.resize(160, 40);
        l->setText(QStringLiteral("総会"));
        settle();
        QVERIFY(!l->is_elided());
    }

    // The text is made of head, name and tail, and only the name in the middle may be shortened.
    void parts_keep_head_and_tail_whole() {
        ElidedLabel l;
        l.setFont(theme::font(11));
        const QString head = QStringLiteral("選択中: ");
        const QString tail = QStringLiteral("　現在: 委任状　→ 変更:");
        l.set_parts(head, QStringLiteral("勅使河原 ひかり＝エリザベス"), tail);
        l.show();
        const int whole = l.fontMetrics().horizontalAdvance(l.text());
        // The minimum has room for head, "…" and tail. The 30 pixels on top admit the first
        // character of the name but not all of it.
        l.resize(l.minimumSizeHint().width() + 30, 20);
        QVERIFY(l.is_elided());
        QVERIFY(l.shown_text().startsWith(head + QStringLiteral("勅")));
        QVERIFY(l.shown_text().endsWith(QStringLiteral("…") + tail));
        QCOMPARE(l.toolTip(), l.text());
        // At its least width only the name gives way, to "…".
        l.resize(l.minimumSizeHint().width(), 20);
        QCOMPARE(l.shown_text(), head + QStringLiteral("…") + tail);
        l.resize(whole + 10, 20);
        QCOMPARE(l.shown_text(), l.text());
        // The plain setter drops the parts: the whole text may be cut again.
        l.setText(kLong);
        l.resize(80, 20);
        QVERIFY(l.shown_text().startsWith(kLong.left(1)));
        // The minimum no longer reserves room for a head and a tail, so it falls back to almost
        // nothing.
        QVERIFY(l.minimumSizeHint().width() < 40);
    }

    void list_rows_are_cut_within_the_list() {
        QListWidget list;
        list.setFont(theme::font(11));
        elide_rows(&list);
        list.addItems({QStringLiteral("  2025-04-12 総会"), QStringLiteral("  2025-04-22 ") + kLong});
        list.resize(180, 120);
        list.show();
        settle();
        QVERIFY(!row_text_is_cut(&list, list.model()->index(0, 0)));
        QVERIFY(row_text_is_cut(&list, list.model()->index(1, 0)));
        for (int row = 0; row < 2; ++row)
            QVERIFY(list.visualRect(list.model()->index(row, 0)).right() < list.viewport()->width());
        // Widened, the same row fits again.
        list.resize(900, 120);
        settle();
        QVERIFY(!row_text_is_cut(&list, list.model()->index(1, 0)));
        // The tool tip depends on the row being cut at that moment, so the list is made narrow
        // again first.
        list.resize(180, 120);
        settle();

        // Pointing at a cut row shows its whole text; at a whole row, no tip.
        const QRect cut = list.visualRect(list.model()->index(1, 0));
        // Sent straight to the viewport, which spares the hover delay. The event needs the point
        // twice, in viewport and in screen coordinates.
        QHelpEvent tip(QEvent::ToolTip, cut.center(), list.viewport()->mapToGlobal(cut.center()));
        QApplication::sendEvent(list.viewport(), &tip);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("  2025-04-22 ") + kLong);
        QToolTip::hideText();
        // The first tip must be gone, or the check for no tip at the end would see it.
        QTRY_VERIFY(!QToolTip::isVisible());
        const QRect whole = list.visualRect(list.model()->index(0, 0));
        QHelpEvent no_tip(QEvent::ToolTip, whole.center(), list.viewport()->mapToGlobal(whole.center()));
        QApplication::sendEvent(list.viewport(), &no_tip);
        settle();
        QVERIFY(!QToolTip::isVisible());
    }

    void table_columns_fit_their_view_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("expected");  // empty: scaled to fit
        // 140 + 140 + 70 + 120 = 470: given widths while they fit (the last stretches).
        QTest::newRow("room enough") << 700 << QList<int>{140, 140, 70};
        // The table's width includes its frame, so 40 pixels are added to let the viewport hold
        // all 470.
        QTest::newRow("exactly") << 470 + 40 << QList<int>{140, 140, 70};
        QTest::newRow("narrow") << 360 << QList<int>{};
        // Even scaling would make the 70 column about 53 wide at 360 and about 43 at 290, below
        // the 60 each column must keep. The wide ones have to give up more; four times 60 is 240,
        // so it can still be done.
        QTest::newRow("narrower than the minimums allow scaling") << 290 << QList<int>{};
    }
    void table_columns_fit_their_view() {
        QFETCH(int, width);
        QFETCH(QList<int>, expected);
        QTreeWidget table;
        table.setColumnCount(4);
        table.setHeaderLabels(
            {QStringLiteral("保護者名"), QStringLiteral("児童名"), QStringLiteral("学年"), QStringLiteral("役職")});
        look::setup_table(&table, {140, 140, 70, 120});
        table.addTopLevelItem(new QTreeWidgetItem({kLong, kLong, QStringLiteral("1年、3年、5年"), kLong}));
        table.resize(width, 200);
        table.show();
        settle();
        QHeaderView* head = table.header();
        // Measured at the viewport, which is what the columns really have, and not at the table's
        // outer width.
        const int room = table.viewport()->width();
        QVERIFY2(head->length() <= room, qPrintable(QStringLiteral("%1 > %2").arg(head->length()).arg(room)));
        QVERIFY(!table.horizontalScrollBar()->isVisible());
        for (int i = 0; i < 4; ++i) QVERIFY(head->sectionSize(i) >= 60);
        // The fourth column stretches over the rest and is not compared. With an empty list the
        // loop checks nothing and the block below takes over.
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(head->sectionSize(i), expected[i]);
        if (expected.isEmpty()) {
            // Scaled down together: the wide columns stay wider than the narrow one.
            QVERIFY(head->sectionSize(0) > head->sectionSize(2));
            QVERIFY(row_text_is_cut(&table, table.model()->index(0, 0)));
        }
        // Back to room enough, the given widths return.
        table.resize(700, 200);
        settle();
        // Scaling must not replace the given widths: if the shrunken ones were remembered, the
        // columns would stay narrow here.
        QCOMPARE(head->sectionSize(0), 140);
        QCOMPARE(head->sectionSize(2), 70);
    }
};

QTEST_MAIN(TestElidedText)
#include "tst_elided_text.moc"
