// The member list: filters, orders, heading sort, status line, deleting and the CSV file.
#include <sys/resource.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>

#include "app.h"
#include "frames/members/member_frame.h"
#include "frames/theme.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Drives the member list through its own widgets, on a store in a fresh temporary folder and with
// the desktop's dialogs answered by a fake. A test fills the store through add(), calls open() to
// build the app, then acts on combos, headings, keys or buttons and compares what the table model,
// the status label, the recorded messages or a written file hold. A test that adds members to the
// store after open() has to call refresh() before looking at the table.
class TestMemberFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // The members are declared in the order they are built, so they are also destroyed safely in
    // reverse if cleanup() has not run. The scope holds a reference to this fake and must go
    // before it.
    std::unique_ptr<FakeDesktop> fake;
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;
    // Borrowed from the app's widget tree, never deleted here. Both are valid only between open()
    // and cleanup().
    MemberFrame* frame = nullptr;
    QTreeView* table = nullptr;

    // Returns the id the store gave the member, which is the only way to tell two members of the
    // same name apart. The default position matters in the order tests: members added without one
    // share a single position and are then ranked by grade.
    QString add(const QString& parent, std::vector<Child> kids, const QString& position = QStringLiteral("一般会員"),
                const QString& dep = QString(), const QString& note = QString()) {
        return dm->members().add_member(parent, kids, position, dep, note).id();
    }

    // QVERIFY leaves the function with a plain return, so this has to be void and hands over its
    // results in frame and table.
    void open() {
        app = kestrova::testing::open_app_on(*dm, QStringLiteral("member"));
        frame = qobject_cast<MemberFrame*>(app->frame_if_created(QStringLiteral("member")));
        QVERIFY(frame);
        table = frame->findChild<QTreeView*>(QStringLiteral("member_table"));
        QVERIFY(table);
    }

    // Reads the display text through the model in its current row order, so the result reflects
    // filters and sorting and includes marks such as 🌸 that are not part of the stored name.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, c).data().toString();
        return out;
    }
    // Takes the member id kept under UserRole in column 0, in the same row order as column().
    QStringList ids() const {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out << table->model()->index(r, 0).data(Qt::UserRole).toString();
        return out;
    }
    QString status() const { return frame->findChild<QLabel*>(QStringLiteral("status_label"))->text(); }
    QComboBox* combo(const char* name) const { return frame->findChild<QComboBox*>(QLatin1String(name)); }
    QLineEdit* search() const { return frame->findChild<QLineEdit*>(QStringLiteral("search_entry")); }
    // The point is in viewport coordinates, which is what the context menu event needs.
    QPoint row_center(int r) const { return table->visualRect(table->model()->index(r, 1)).center(); }
    // Selects the rows one by one in the order given, so {2, 0} selects row 2 before row 0. The
    // Rows flag widens each single index to its whole row.
    void select_rows(std::initializer_list<int> rows) {
        table->selectionModel()->clearSelection();
        for (int r : rows)
            table->selectionModel()->select(table->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The press goes to the header's viewport, which is the widget that receives mouse events. Ten
    // pixels in from the section's left edge lands on the heading itself and not on the border
    // between two headings, where a press may start a resize.
    void click_heading(int section) {
        QHeaderView* h = table->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(section) + 10, 5));
    }
    QString csv_path(const QString& name) const { return QDir(tmp->path()).filePath(name); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // members left by another. The fake is in place before the store and the app exist.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
    }
    // The order is the reverse of init(): the app works on the store and goes first, the scope
    // goes before the fake it refers to, and the folder is removed last, once nothing uses it. The
    // two plain pointers died with the app and are cleared so that no later test can reach old
    // widgets.
    void cleanup() {
        app.reset();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
        frame = nullptr;
        table = nullptr;
    }

    // Each row names the members left visible from the four that filters() adds. The expected
    // order is irrelevant because both lists are sorted before they are compared.
    void filters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QStringList>("expected");
        // The entry that switches a filter off.
        const QString all = QStringLiteral("すべて");
        QTest::newRow("nothing typed") << QString() << all << all
                                       << QStringList{"Yamada PTA", "ＡＢＣ子", "佐藤", "鈴木"};
        // The children are searched as the text shown in the table, here たろう(3年), so a grade alone
        // finds the family.
        QTest::newRow("grade through the children text") << QStringLiteral("3年") << all << all << QStringList{"Yamada PTA"};
        QTest::newRow("department name") << QStringLiteral("学年部") << all << all << QStringList{"鈴木"};
        QTest::newRow("position is not searched") << QStringLiteral("会計") << all << all << QStringList{};
        QTest::newRow("note is not searched") << QStringLiteral("連絡網") << all << all << QStringList{};
        QTest::newRow("latin letters ignore case") << QStringLiteral("pta") << all << all << QStringList{"Yamada PTA"};
        QTest::newRow("full-width letters ignore case") << QStringLiteral("ａｂｃ") << all << all << QStringList{"ＡＢＣ子"};
        // The space must match as typed: "a p" is found in "Yamada PTA" where the first word ends
        // and the second begins.
        QTest::newRow("spaces count") << QStringLiteral("a p") << all << all << QStringList{"Yamada PTA"};
        // Parent name, children text and department are searched as one string with nothing
        // between them. 佐藤 followed by 花子(1年) contains 藤花子, and in the next row the same string
        // runs on into 広報部. A separator added between the parts would break both rows.
        QTest::newRow("across parent and children") << QStringLiteral("藤花子") << all << all << QStringList{"佐藤"};
        QTest::newRow("across children and department") << QStringLiteral("(1年)広報") << all << all << QStringList{"佐藤"};
        QTest::newRow("position filter") << QString() << QStringLiteral("会計") << all << QStringList{"佐藤"};
        // The two departments have different ids but the same name. The filter works by name, so
        // it keeps the members of both.
        QTest::newRow("two departments, one name") << QString() << all << QStringLiteral("広報部")
                                                   << QStringList{"Yamada PTA", "佐藤"};
        // The conditions are combined with "and": the text leaves only Yamada PTA and the
        // department only 鈴木, so nothing remains.
        QTest::newRow("all three together") << QStringLiteral("pta") << all << QStringLiteral("学年部") << QStringList{};
    }
    void filters() {
        QFETCH(QString, text);
        QFETCH(QString, position);
        QFETCH(QString, department);
        QFETCH(QStringList, expected);
        const QString d1 = dm->departments().add_department(QStringLiteral("広報部")).id();
        const QString d2 = dm->departments().add_department(QStringLiteral("広報部")).id();
        const QString d3 = dm->departments().add_department(QStringLiteral("学年部")).id();
        add(QStringLiteral("Yamada PTA"), {{QStringLiteral("たろう"), QStringLiteral("3年")}}, QStringLiteral("PTA会長"), d1);
        add(QStringLiteral("佐藤"), {{QStringLiteral("花子"), QStringLiteral("1年")}}, QStringLiteral("会計"), d2);
        add(QStringLiteral("鈴木"), {{QStringLiteral("次郎"), QStringLiteral("5年")}}, QStringLiteral("一般会員"), d3,
            QStringLiteral("連絡網"));
        // Has neither children nor a department, so the searched text is the name alone. Its
        // position is one the list of positions does not contain.
        add(QStringLiteral("ＡＢＣ子"), {}, QStringLiteral("顧問"));
        open();

        // The choices are made after open(), since the combo boxes exist only then, and the
        // department entries come from the store filled above.
        combo("position_filter")->setCurrentText(position);
        combo("department_filter")->setCurrentText(department);
        search()->setText(text);
        QStringList shown = column(0);
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        // The first number follows the filter and the second does not: the row with two
        // departments of one name gives 表示: 2名 / 全4名. No child here is in 6年, so the part about
        // leaving families is absent.
        QCOMPARE(status(), QStringLiteral("表示: %1名 / 全4名").arg(expected.size()));
    }

    // A family is ranked by its youngest child. In position order b and f come first as PTA会長, 6年
    // before 1年; then a (3年), e (2年) and the childless c share the default position; d, whose
    // position is not in the list, comes last.
    void orders_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // Youngest grades: a 3年, b 6年, c none, d 1年 (position outside the list), e 2年, f 1年.
        QTest::newRow("position order") << 0 << QStringList{"🌸 b", "f", "a", "e", "c", "d"};
        QTest::newRow("6年 to 1年") << 1 << QStringList{"🌸 b", "a", "e", "d", "f", "c"};
        // Not simply the previous order reversed: d and f are both 1年 and stay in the sequence d,
        // f in both directions, while c without children moves from last to first.
        QTest::newRow("1年 to 6年") << 2 << QStringList{"c", "d", "f", "e", "a", "🌸 b"};
    }
    void orders() {
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        add(QStringLiteral("a"), {{QStringLiteral("x"), QStringLiteral("3年")}});
        add(QStringLiteral("b"), {{QStringLiteral("x"), QStringLiteral("6年")}}, QStringLiteral("PTA会長"));
        add(QStringLiteral("c"), {});
        add(QStringLiteral("d"), {{QStringLiteral("x"), QStringLiteral("1年")}}, QStringLiteral("顧問"));
        // Has a child in 6年 but counts as 2年 because of the younger one, so it comes after a and
        // carries no 🌸.
        add(QStringLiteral("e"), {{QStringLiteral("x"), QStringLiteral("6年")}, {QStringLiteral("y"), QStringLiteral("2年")}});
        add(QStringLiteral("f"), {{QStringLiteral("x"), QStringLiteral("1年")}}, QStringLiteral("PTA会長"));
        open();
        combo("order_menu")->setCurrentIndex(order);
        QCOMPARE(column(0), expected);
    }

    // Sorting by heading compares the displayed text, mark included. い would stand right after あ
    // by its own name, but as "🌸 い" it moves behind ｱ, because 🌸 is U+1F338 and ｱ is U+FF71.
    void heading_sort_by_code_point_with_ties_and_remembered_direction() {
        // UTF-16 order would put 🌸 and 𠀋 (surrogate pairs) before ｱ (U+FF71).
        const QString tie1 = add(QStringLiteral("同名"), {{QStringLiteral("x"), QStringLiteral("1年")}});
        const QString tie2 = add(QStringLiteral("同名"), {{QStringLiteral("y"), QStringLiteral("2年")}});
        add(QStringLiteral("𠀋"), {{QStringLiteral("x"), QStringLiteral("3年")}});
        add(QStringLiteral("ｱ"), {{QStringLiteral("x"), QStringLiteral("4年")}});
        add(QStringLiteral("ア"), {{QStringLiteral("x"), QStringLiteral("5年")}});
        add(QStringLiteral("い"), {{QStringLiteral("x"), QStringLiteral("6年")}});
        add(QStringLiteral("あ"), {});
        open();
        // Taken before the first click, to have the order of the menu for comparison after the
        // rebuild.
        const QStringList position_order = column(0);
        // Equal names are ordered by id. Taking min and max spares the test from assuming that the
        // ids grow in the order the members were added.
        const QString first_tie = std::min(tie1, tie2);
        const QString second_tie = std::max(tie1, tie2);
        const QStringList ascending{"あ", "ア", "同名", "同名", "ｱ", "🌸 い", "𠀋"};

        click_heading(0);
        QCOMPARE(column(0), ascending);
        // The two equal names stand at rows 2 and 3 when ascending. In the reversed list of seven
        // they are at rows 3 and 4.
        QCOMPARE(ids().mid(2, 2), (QStringList{first_tie, second_tie}));

        click_heading(0);  // the same heading: the whole order reversed, ties included
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(column(0), descending);
        QCOMPARE(ids().mid(3, 2), (QStringList{second_tie, first_tie}));

        // A rebuild returns to the chosen order but keeps the remembered direction.
        search()->setText(QStringLiteral("x"));
        search()->setText(QString());
        QCOMPARE(column(0), position_order);
        // The last click left the column descending, so this one turns it back to ascending
        // although the rebuild came in between.
        click_heading(0);
        QCOMPARE(column(0), ascending);

        // Another column starts ascending.
        click_heading(1);
        QCOMPARE(column(1).first(), QString());  // "あ" has no children
        QCOMPARE(column(1).last(), QStringLiteral("y(2年)"));
    }

    void status_line_counts_and_leaving_and_retired_marks() {
        open();
        QCOMPARE(status(), QStringLiteral("表示: 0名 / 全0名"));
        QCOMPARE(combo("status_filter")->currentText(), QStringLiteral("すべて"));

        // Retired at an advance: no children left, still listed and counted, marked and greyed.
        add(QStringLiteral("退会"), {{QStringLiteral("x"), QStringLiteral("6年")}});
        dm->advance_year();
        add(QStringLiteral("葵"), {{QStringLiteral("x"), QStringLiteral("6年")}});
        add(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("6年")}, {QStringLiteral("y"), QStringLiteral("4年")}});
        // The members went straight into the store, behind the frame's back, so the table has to
        // be rebuilt by hand.
        frame->refresh();
        QStringList names = column(0);
        names.sort();
        QCOMPARE(names, (QStringList{"【退会】退会", "楓", "🌸 葵"}));
        // All three are counted, the retired one too. Only 葵 is leaving: 楓 also has a child in 6年,
        // but the younger one in 4年 keeps the family.
        QCOMPARE(status(), QStringLiteral("表示: 3名 / 全3名\u3000\u3000🌸 退会予定: 1名"));
        const QColor secondary = theme::color(theme::SECONDARY_TEXT);
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const bool retired = column(0)[r].startsWith(QStringLiteral("【退会】"));
            for (int c = 0; c < 5; ++c) {
                const QVariant fg = table->model()->index(r, c).data(Qt::ForegroundRole);
                // Compares two truth values, so it fails both when a cell of a retired row is not
                // grey and when a cell of another row is.
                QCOMPARE(fg.isValid() && fg.value<QBrush>().color() == secondary, retired);
            }
        }

        // The enrolment choice; the counts stay those of all members.
        combo("status_filter")->setCurrentText(QStringLiteral("退会済みのみ"));
        QCOMPARE(column(0), QStringList{"【退会】退会"});
        QCOMPARE(status(), QStringLiteral("表示: 1名 / 全3名\u3000\u3000🌸 退会予定: 1名"));
        search()->setText(QStringLiteral("退会"));  // found by its name, not by the mark
        QCOMPARE(column(0), QStringList{"【退会】退会"});
        search()->setText(QStringLiteral("【"));
        QCOMPARE(column(0), QStringList{});
        // The text has to go before the enrolment filter changes, or it would still hide every
        // row.
        search()->clear();
        combo("status_filter")->setCurrentText(QStringLiteral("在籍のみ"));
        names = column(0);
        names.sort();
        QCOMPARE(names, (QStringList{"楓", "🌸 葵"}));
        frame->refresh();  // the choice outlasts a refresh
        QCOMPARE(combo("status_filter")->currentText(), QStringLiteral("在籍のみ"));
        QCOMPARE(table->model()->rowCount(), 2);
        combo("status_filter")->setCurrentText(QStringLiteral("すべて"));

        search()->setText(QStringLiteral("楓"));  // the leaving family is hidden but still counted
        QCOMPARE(column(0), QStringList{"楓"});
        QCOMPARE(status(), QStringLiteral("表示: 1名 / 全3名\u3000\u3000🌸 退会予定: 1名"));
    }

    void delete_asks_first_and_acts_on_the_topmost_selected_row() {
        add(QStringLiteral("葵"), {{QStringLiteral("x"), QStringLiteral("6年")}});
        add(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("2年")}});
        add(QStringLiteral("椿"), {{QStringLiteral("x"), QStringLiteral("1年")}});
        open();
        // All three share the default position, so the grades 6年, 2年 and 1年 give them rows 0, 1
        // and 2.
        QCOMPARE(column(0), (QStringList{"🌸 葵", "楓", "椿"}));
        table->setFocus();

        // Nothing selected: nothing happens, nothing is asked.
        table->selectionModel()->clearSelection();
        QTest::keyClick(table, Qt::Key_Delete);
        QVERIFY(fake->messages.empty());

        // Declined: the member stays. The question carries the stored name, without the mark.
        select_rows({2, 0});
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("question"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("「葵」を削除しますか？"));
        QCOMPARE(dm->members().get_members().size(), size_t(3));

        // The rows stay selected after the refusal, so the same key now deletes 葵. Although two
        // rows are selected, only one member goes.
        fake->answers = {true};
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(column(0), (QStringList{"楓", "椿"}));
        QCOMPARE(dm->members().get_members().size(), size_t(2));
        QCOMPARE(status(), QStringLiteral("表示: 2名 / 全2名"));
    }

    void row_menu_selects_the_row_under_the_pointer() {
        add(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("2年")}});
        add(QStringLiteral("椿"), {{QStringLiteral("x"), QStringLiteral("1年")}});
        open();
        auto* menu = frame->findChild<QMenu*>(QStringLiteral("row_menu"));
        QVERIFY(menu);
        QStringList labels;
        // The positions matter below, where the deletion is triggered as action 1.
        for (QAction* a : menu->actions()) labels << a->text();
        QCOMPARE(labels, (QStringList{"✏️ 編集", "🗑️ 削除"}));

        // Sends the event straight to the viewport, with the position both local and global, so
        // the test does not depend on how a platform turns a right click into a context menu.
        auto right_click = [&](QPoint pos) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, pos, table->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(table->viewport(), &e);
        };
        // Over no row: no menu.
        right_click(QPoint(20, table->viewport()->height() - 5));
        QVERIFY(!menu->isVisible());

        // Another row is selected first, so the checks show that the right click moves the
        // selection and does not add to it.
        select_rows({0});
        right_click(row_center(1));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(table->selectionModel()->selectedRows().size(), qsizetype(1));
        QCOMPARE(table->selectionModel()->selectedRows().first().row(), 1);
        fake->answers = {true};
        menu->actions()[1]->trigger();
        menu->hide();
        QCOMPARE(fake->messages.back().text, QStringLiteral("「椿」を削除しますか？"));
        QCOMPARE(column(0), QStringList{"楓"});
    }

    // The file lists childless families first and then goes by the youngest grade, not by the
    // order of adding: the retired family, 佐藤 (1年, the younger of two), 鈴木 (5年), 山田 (6年).
    void csv_holds_every_member_whatever_the_screen_shows() {
        const QString dep = dm->departments().add_department(QStringLiteral("広報部")).id();
        add(QStringLiteral("退会 家"), {{QStringLiteral("x"), QStringLiteral("6年")}}, QStringLiteral("一般会員"), dep);
        dm->advance_year();  // retired, keeps its department
        add(QStringLiteral("山田, 花子"), {{QStringLiteral("太郎"), QStringLiteral("6年")}}, QStringLiteral("PTA会長"), dep,
            QStringLiteral("He said \"hi\""));
        add(QStringLiteral("佐藤"), {{QStringLiteral("陽菜"), QStringLiteral("3年")}, {QStringLiteral("蓮"), QStringLiteral("1年")}},
            QStringLiteral("会計"), QString(), QStringLiteral("1行目\n2行目"));
        // Spaces around a name are written as they are and do not cause quoting, while the lone
        // carriage return in the note does.
        add(QStringLiteral(" 鈴木 "), {{QStringLiteral("結衣"), QStringLiteral("5年")}}, QStringLiteral("顧問"), QString(),
            QStringLiteral("a\rb"));
        open();
        search()->setText(QStringLiteral("佐藤"));  // filters and sorting do not reach the file
        click_heading(0);

        const QString path = csv_path(QStringLiteral("out.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Any bytes left over from this text would make the comparison of the whole file fail.
        old.write("an older, longer file that must be replaced entirely\r\n");
        old.close();
        fake->save_answers = {path};
        QTest::mouseClick(frame->findChild<QPushButton*>(QStringLiteral("csv_button")), Qt::LeftButton);

        QCOMPARE(fake->save_requests.size(), size_t(1));
        QCOMPARE(fake->save_requests[0].proposed_name, QStringLiteral("PTA会員名簿_20250415.csv"));
        QCOMPARE(fake->save_requests[0].filter, QStringLiteral("CSV (*.csv)"));
        QCOMPARE(fake->save_requests[0].default_suffix, QStringLiteral("csv"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file starts with the UTF-8 byte-order mark and ends each record with CR LF, while
        // line breaks inside a note keep their own form. A field is quoted only when it holds a
        // comma, a quote or a line break, and quotes inside it are doubled. The mark is added as
        // raw bytes, outside the text that toUtf8() encodes.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                    QStringLiteral("保護者名,児童名（学年）,役職,専門部,備考\r\n"
                                                   "退会 家,,一般会員,広報部,\r\n"
                                                   "佐藤,陽菜(3年)、蓮(1年),会計,,\"1行目\n2行目\"\r\n"
                                                   " 鈴木 ,結衣(5年),顧問,,\"a\rb\"\r\n"
                                                   "\"山田, 花子\",太郎(6年),PTA会長,広報部,\"He said \"\"hi\"\"\"\r\n")
                                        .toUtf8();
        QCOMPARE(f.readAll(), expected);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("info"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("完了"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("CSV出力しました:\n") + QDir::toNativeSeparators(path));
    }

    void csv_cancelled_writes_nothing() {
        add(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("2年")}});
        open();
        frame->_export_csv();  // no answer scripted: the dialog is cancelled
        QCOMPARE(fake->save_requests.size(), size_t(1));
        QVERIFY(fake->messages.empty());
        QCOMPARE(QDir(tmp->path()).entryList(QStringList{"*.csv"}, QDir::Files).size(), 0);
    }

    void csv_failure_is_reported_and_keeps_the_older_file() {
        // Enough members that the file is far larger than the size limit below.
        {
            // The guard covers the 200 additions and ends with this block, before the frame opens.
            DataManager::DeferredSave once(*dm);
            for (int i = 0; i < 200; ++i)
                add(QStringLiteral("会員%1").arg(i), {{QStringLiteral("子"), QStringLiteral("1年")}});
        }
        open();

        // A folder that does not exist.
        fake->save_answers = {csv_path(QStringLiteral("missing/out.csv"))};
        frame->_export_csv();
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("error"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("エラー"));
        QVERIFY(fake->messages[0].text.startsWith(QStringLiteral("CSV出力に失敗しました:\n")));
        // Longer than the fixed heading alone, so a reason must follow it.
        QVERIFY(fake->messages[0].text.size() > QStringLiteral("CSV出力に失敗しました:\n").size());

        // A write that fails part-way (file size limit): the older file stays whole
        // and no partial file is left beside it.
        QDir out_dir(tmp->filePath(QStringLiteral("out")));
        QVERIFY(out_dir.mkpath(QStringLiteral(".")));
        const QString path = out_dir.filePath(QStringLiteral("名簿.csv"));
        const QByteArray older("older,complete\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(older);
        }
        fake->save_answers = {path};
        // Crossing the file size limit raises SIGXFSZ, whose default action ends the process. With
        // the signal ignored, the write returns an error that the export can report.
        const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered, because an unprivileged process may raise that again up
        // to the hard one. Each of the 200 records takes at least 34 bytes, about 6800 in all, so
        // the write hits the limit of 1000 part-way.
        small.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        frame->_export_csv();
        // The limit applies to the whole process. It is lifted before the next check, since a
        // failing QCOMPARE returns at once and would leave it in force for the later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);

        QCOMPARE(fake->messages.size(), size_t(2));
        QCOMPARE(fake->messages[1].kind, QStringLiteral("error"));
        QVERIFY(fake->messages[1].text.startsWith(QStringLiteral("CSV出力に失敗しました:\n")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), older);
        // Hidden files are listed too, so a temporary file with a leading dot would also be
        // noticed.
        QCOMPARE(out_dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("名簿.csv")});
    }

    void department_filter_returns_to_all_when_its_department_goes() {
        const QString dep = dm->departments().add_department(QStringLiteral("広報部")).id();
        add(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("2年")}}, QStringLiteral("一般会員"), dep);
        add(QStringLiteral("椿"), {{QStringLiteral("x"), QStringLiteral("1年")}});
        open();
        combo("department_filter")->setCurrentText(QStringLiteral("広報部"));
        QCOMPARE(column(0), QStringList{"楓"});
        // The department is deleted while another frame is shown, so the list learns of it only on
        // being shown again.
        app->_show_frame(QStringLiteral("home"));
        dm->departments().delete_department(dep);
        app->_show_frame(QStringLiteral("member"));
        QCOMPARE(combo("department_filter")->currentText(), QStringLiteral("すべて"));
        // Only the entry for all departments is left.
        QCOMPARE(combo("department_filter")->count(), 1);
        QCOMPARE(column(0).size(), 2);
        // 楓 is still listed, now with an empty department cell.
        QCOMPARE(column(3), (QStringList{"", ""}));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(TestMemberFrame)
#include "tst_member_frame.moc"
