// The department screen and dialog: members of the selected department, deleting
// with the member-count warning, and saving names.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/department_frame.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Department d1 with a two-child member, a member in the earlier single-child
// form and a retired member; d2 (same name) and d3 with one member each.
static const char* kDocument = R"({"departments": [
  {"id": "d1", "name": "広報部", "description": "広報誌"},
  {"id": "d2", "name": "広報部", "description": ""},
  {"id": "d3", "name": "学年部", "description": ""}],
 "members": [
  {"id": "m1", "parent_name": "山田", "children": [{"name": "花子", "grade": "3年"}, {"name": "太郎", "grade": "1年"}],
   "position": "会計", "department_id": "d1", "note": "", "active": true},
  {"id": "m2", "parent_name": "旧形式", "child_name": "次郎", "grade": "5年", "position": "一般会員",
   "department_id": "d1", "note": ""},
  {"id": "m3", "parent_name": "退会", "children": [], "position": "一般会員", "department_id": "d1",
   "note": "", "active": false},
  {"id": "m4", "parent_name": "佐藤", "children": [{"name": "蓮", "grade": "2年"}], "position": "一般会員",
   "department_id": "d2", "note": ""},
  {"id": "m5", "parent_name": "鈴木", "children": [{"name": "結衣", "grade": "4年"}], "position": "一般会員",
   "department_id": "d3", "note": ""}]})";

// Drives the department screen through a real app window on a temporary data directory, with
// message boxes recorded and answered by a fake desktop. Each test calls open() with a JSON
// document or none, acts through mouse clicks on the widgets, then compares what the screen shows,
// what the fake recorded and what the store holds. init() and cleanup() run around every test
// function and every data row, so no test sees another's data. Tests that need an answer to a
// question queue it before the click or close that raises it.
class TestDepartmentFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Declared in order of dependence: the scope is built on the fake, and the app on the store,
    // which lives in the temporary directory. Implicit destruction runs in reverse, the same order
    // cleanup() uses.
    std::unique_ptr<FakeDesktop> fake;
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;
    // Borrowed pointers into the app's widgets, set by open() and stale once cleanup() has
    // destroyed the app. Nothing here deletes them.
    QWidget* frame = nullptr;
    QListWidget* list = nullptr;
    QTreeWidget* table = nullptr;

    // The document has to be on disk before the store is made on that directory. With no argument
    // nothing is written and the store starts without departments. A failing QVERIFY returns only
    // from this helper, not from the test that called it.
    void open(const QByteArray& document = QByteArray()) {
        if (!document.isEmpty()) QVERIFY(kestrova::testing::write_document(tmp->path(), document));
        dm = kestrova::testing::make_store(tmp->path());
        app = kestrova::testing::open_app_on(*dm, QStringLiteral("department"));
        frame = app->frame_if_created(QStringLiteral("department"));
        QVERIFY(frame);
        list = frame->findChild<QListWidget*>(QStringLiteral("department_list"));
        table = frame->findChild<QTreeWidget*>(QStringLiteral("department_members"));
        QVERIFY(list && table);
    }
    // Texts come in display order and unaltered, so the two leading spaces of each entry are part
    // of what the tests compare.
    QStringList list_texts() const {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Each row is read as four cells: parent name, children's names, grades and position.
    QList<QStringList> rows() const {
        QList<QStringList> out;
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << table->topLevelItem(i)->text(c);
            out << cells;
        }
        return out;
    }
    // The search covers all descendants of parent. Passing the dialog instead of the frame keeps
    // it to the dialog's own buttons.
    void click(QWidget* parent, const char* name) {
        QTest::mouseClick(parent->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates, so the click goes there. The row is the displayed position, not the place in
    // the document.
    void select(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center()); }
    // Null while no dialog exists below the frame, which is how a test shows that none was opened.
    DepartmentDialog* dialog() const { return frame->findChild<DepartmentDialog*>(); }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
    }
    // The families of a department in 五十音順 where readings exist, then the rest
    // in the store's order (grade, then name).
    void members_are_listed_by_reading() {
        open(R"({"departments": [{"id": "d1", "name": "広報部", "description": ""}],
 "members": [
  {"id": "a", "parent_name": "和田", "parent_kana": "わだ", "children": [{"name": "凛", "grade": "1年"}], "department_id": "d1"},
  {"id": "b", "parent_name": "青木", "parent_kana": "あおき", "children": [{"name": "蓮", "grade": "5年"}], "department_id": "d1"},
  {"id": "c", "parent_name": "佐藤", "children": [{"name": "陽", "grade": "2年"}], "department_id": "d1"},
  {"id": "d", "parent_name": "井上", "children": [{"name": "葵", "grade": "1年"}], "department_id": "d1"}]})");
        select(0);
        QStringList names;
        // Document order is a, b, c, d. あおき sorts before わだ although 青木's child is in grade 5 and
        // 和田's in grade 1, so the reading outranks the grade. The two without a reading follow by
        // grade: 井上 (1年), then 佐藤 (2年).
        for (const QStringList& r : rows()) names << r[0];
        QCOMPARE(names, (QStringList{QStringLiteral("青木"), QStringLiteral("和田"), QStringLiteral("井上"),
                                     QStringLiteral("佐藤")}));
    }

    // Also runs after a failed test. The app goes before the store it was opened on, and the scope
    // before the fake it refers to.
    void cleanup() {
        app.reset();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    void without_departments_edit_and_delete_ask_for_a_selection() {
        open();
        QCOMPARE(list->count(), 0);
        QCOMPARE(table->topLevelItemCount(), 0);
        click(frame, "edit_button");
        click(frame, "delete_button");
        // A failed QCOMPARE leaves the test, so checking the size first keeps the indexing below
        // within bounds.
        QCOMPARE(fake->messages.size(), size_t(2));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("info"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("編集する専門部を選択してください"));
        QCOMPARE(fake->messages[1].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[1].text, QStringLiteral("削除する専門部を選択してください"));
        QVERIFY(!dialog());
    }

    void selecting_a_department_shows_its_members() {
        open(kDocument);
        // d3 comes last in the document but first in the list, so row 0 is d3, row 1 is d1 and row
        // 2 is d2. The other tests on this document rely on these rows.
        QCOMPARE(list_texts(), (QStringList{"  学年部", "  広報部", "  広報部"}));
        select(1);  // d1
        // Store order: youngest grade "" (the older form and the retired member) first.
        QCOMPARE(rows(), (QList<QStringList>{{"旧形式", "次郎", "5年", "一般会員"},
                                             {"退会", "", "", "一般会員"},
                                             {"山田", "花子、太郎", "3年、1年", "会計"}}));
        select(2);  // d2: the same name, its own members
        QCOMPARE(rows(), (QList<QStringList>{{"佐藤", "蓮", "2年", "一般会員"}}));

        app->_show_frame(QStringLiteral("department"));  // every visit clears the selection
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(table->topLevelItemCount(), 0);
    }

    // Qt Test pairs this with the function of the same name without _data and runs that once per
    // row. The row column is a list row: 1 is d1 with m1, m2 and m3; 0 is d3 with m5 alone.
    void delete_warns_with_the_member_count_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question");
        QTest::newRow("three members, retired included, confirmed")
            << 1 << true << QStringLiteral("「広報部」を削除しますか？\n\n⚠️ この専門部に所属する3名の専門部設定もクリアされます");
        QTest::newRow("three members, declined")
            << 1 << false << QStringLiteral("「広報部」を削除しますか？\n\n⚠️ この専門部に所属する3名の専門部設定もクリアされます");
        QTest::newRow("one member") << 0 << true
                                    << QStringLiteral("「学年部」を削除しますか？\n\n⚠️ この専門部に所属する1名の専門部設定もクリアされます");
    }
    void delete_warns_with_the_member_count() {
        QFETCH(int, row);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        open(kDocument);
        // Covers only the two rows used in the data; any other row would be taken for d3.
        const QString id = row == 1 ? QStringLiteral("d1") : QStringLiteral("d3");
        const QStringList members = row == 1 ? QStringList{"m1", "m2", "m3"} : QStringList{"m5"};
        select(row);
        // Queued before the click because the question is asked and answered while the click is
        // being handled.
        fake->answers = {answer};
        click(frame, "delete_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("question"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[0].text, question);
        // The department survives exactly when the answer was no. Its members then keep their id;
        // after a yes theirs is empty, but the members themselves remain.
        QCOMPARE(bool(dm->departments().get_department_by_id(id)), !answer);
        for (const QString& m : members)
            QCOMPARE(dm->members().get_member_by_id(m).department_id(), answer ? QString() : id);
        // m4 belongs to d2, which is also called 広報部. It must stay untouched, which shows that
        // members are cleared by department id and not by name.
        QCOMPARE(dm->members().get_member_by_id(QStringLiteral("m4")).department_id(), QStringLiteral("d2"));
        QCOMPARE(list->count(), answer ? 2 : 3);
    }

    void delete_without_members_asks_only_the_question() {
        open();
        dm->departments().add_department(QStringLiteral("空の部"));
        // The department was added straight to the store, so the screen is shown again to bring it
        // into the list before row 0 is clicked.
        app->_show_frame(QStringLiteral("department"));
        select(0);
        fake->answers = {true};
        click(frame, "delete_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].text, QStringLiteral("「空の部」を削除しますか？"));
        QVERIFY(dm->departments().get_departments().empty());
        QCOMPARE(list->count(), 0);
    }

    void dialog_adds_and_renames_trimmed() {
        open(kDocument);
        click(frame, "add_button");
        // QPointer turns null when the dialog is destroyed, so the test can wait for that without
        // touching a dead object.
        QPointer<DepartmentDialog> d = dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("専門部追加"));
        QVERIFY(d->isModal());
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("  校外指導部 "));
        d->findChild<QLineEdit*>(QStringLiteral("description"))->setText(QStringLiteral(" 見守り  "));
        click(d, "save_button");
        // Destruction may come only after control returns to the event loop; QTRY_VERIFY keeps
        // processing events until it happens or the wait times out.
        QTRY_VERIFY(!d);
        QVERIFY(fake->messages.empty());
        // The new department lands in row 3, so row 1 is still d1 for the rename below.
        QCOMPARE(list_texts(), (QStringList{"  学年部", "  広報部", "  広報部", "  校外指導部"}));
        const Department added = dm->departments().get_departments().back();
        QCOMPARE(added.name(), QStringLiteral("校外指導部"));
        QCOMPARE(added.description(), QStringLiteral("見守り"));

        // Renaming keeps the members: they refer to the department by id.
        select(1);
        click(frame, "edit_button");
        // Looked up afresh, which is unambiguous because the first dialog is already gone.
        d = dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("専門部編集"));
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("広報部"));
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("description"))->text(), QStringLiteral("広報誌"));
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("広報委員会"));
        click(d, "save_button");
        QTRY_VERIFY(!d);
        QCOMPARE(dm->departments().get_department_name(QStringLiteral("d1")), QStringLiteral("広報委員会"));
        QCOMPARE(dm->members().get_member_by_id(QStringLiteral("m1")).department_id(), QStringLiteral("d1"));
        app->_show_frame(QStringLiteral("member"));
        auto* members = app->frame_if_created(QStringLiteral("member"))->findChild<QTreeView*>(QStringLiteral("member_table"));
        QStringList shown;
        // Read from the model rather than the view, so rows scrolled out of sight count too.
        // Column 3 holds the department name.
        for (int r = 0; r < members->model()->rowCount(); ++r) shown << members->model()->index(r, 3).data().toString();
        // The three are m1, m2 and m3 of d1. m4 is in the other 広報部 and must not take the new
        // name.
        QCOMPARE(shown.count(QStringLiteral("広報委員会")), 3);
    }

    void dialog_refuses_an_empty_name_and_cancel_saves_nothing() {
        open(kDocument);
        // Baseline for the end of the test, where an unchanged count proves that neither the
        // refused save nor the discarded input was written.
        const int writes = dm->write_count();
        click(frame, "add_button");
        QPointer<DepartmentDialog> d = dialog();
        // U+3000 is the full-width space. A name of nothing but ordinary and full-width spaces
        // counts as empty.
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral(" \u3000 "));
        click(d, "save_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("専門部名を入力してください"));
        // The refusal leaves the dialog open, so the same one is used for the next step.
        QVERIFY(d && d->isVisible());

        // キャンセル with a name typed asks first; はい throws it away.
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("新しい部"));
        fake->answers = {true};
        d->close();
        QTRY_VERIFY(!d);
        // The count includes the earlier warning, so the discard question is at index 1.
        QCOMPARE(fake->messages.size(), size_t(2));
        QCOMPARE(fake->messages[1].text, QStringLiteral("入力内容を破棄しますか？"));
        QCOMPARE(dm->write_count(), writes);
        QCOMPARE(dm->departments().get_departments().size(), size_t(3));
    }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestDepartmentFrame)
#include "tst_department_frame.moc"
