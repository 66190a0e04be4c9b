// The font and right-click menu of free-text fields.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "frames/widgets/ui_helpers.h"

using kestrova::attach_text_context_menu;
using kestrova::text_context_menu;

namespace {

// One way of reading and selecting text for each kind of text field.
struct Field {
    QWidget* widget = nullptr;   // what attach_text_context_menu is given
    // The same pointer as widget for a line edit, the viewport for the two text boxes, because a
    // scroll area's content receives its mouse events there. Both pointers stay null in the empty
    // Field that make_field() returns on failure, so the tests check widget before anything else.
    QWidget* text_area = nullptr;  // where the text is drawn

    // Tries the kinds in turn. The last cast is used unchecked, so widget has to be one of the
    // three kinds and not null; the same holds for the other methods here.
    QString text() const {
        if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text();
        if (auto* t = qobject_cast<QTextEdit*>(widget)) return t->toPlainText();
        return qobject_cast<QPlainTextEdit*>(widget)->toPlainText();
    }
    void set_text(const QString& s) const {
        if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->setText(s);
        if (auto* t = qobject_cast<QTextEdit*>(widget)) return t->setPlainText(s);
        qobject_cast<QPlainTextEdit*>(widget)->setPlainText(s);
    }
    // Selects `length` characters from `start`, the cursor at the end; length 0 only moves the cursor.
    void select(int start, int length) const {
        if (auto* e = qobject_cast<QLineEdit*>(widget)) {
            // A length of 0 takes the other branch, so a plain cursor move does not depend on what
            // setSelection() makes of an empty range.
            if (length) e->setSelection(start, length);
            else e->setCursorPosition(start);
            return;
        }
        auto* t = qobject_cast<QTextEdit*>(widget);
        auto* p = qobject_cast<QPlainTextEdit*>(widget);
        // This cursor works on the document by itself; the field shows the new selection once
        // setTextCursor() hands it back.
        QTextCursor c(t ? t->document() : p->document());
        c.setPosition(start);
        // KeepAnchor leaves the anchor at start while the position moves on, so start 3 and length
        // 2 select positions 3 to 5 with the cursor at 5. With length 0 both ends meet and nothing
        // is selected.
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        if (t) t->setTextCursor(c);
        else p->setTextCursor(c);
    }
    // (selection start, selection length, cursor position)
    std::tuple<int, int, int> selection() const {
        // Without a selection a line edit reports -1 as the start, while the text cursor below
        // reports its own position. Tuples therefore compare well within one field, but not
        // between kinds.
        if (auto* e = qobject_cast<QLineEdit*>(widget))
            return {e->selectionStart(), int(e->selectedText().size()), e->cursorPosition()};
        const QTextCursor c = qobject_cast<QTextEdit*>(widget) ? qobject_cast<QTextEdit*>(widget)->textCursor()
                                                                : qobject_cast<QPlainTextEdit*>(widget)->textCursor();
        // A line break counts as one position in the document, just as "\n" counts as one
        // character in toPlainText(), so this length can be compared with the size of a string.
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart(), c.position()};
    }
};

}  // namespace

// Each test builds its widgets anew and works the menu with simulated clicks, checking the field's
// text, its selection and the clipboard. Fields made by make_field() belong to host, which
// cleanup() destroys, so a Field must not be kept past its test.
class TestUiHelpers : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host;

    // Builds a window holding one field, attaches the menu and gives the field the focus. A kind
    // that none of the comparisons matches, "plain text box" among them, gets a QPlainTextEdit.
    Field make_field(const QString& kind) {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        // Near the top left corner there is room for the menu to open right at the click, which
        // menu_entries_and_position() compares to the pixel.
        host->move(50, 50);
        auto* col = new QVBoxLayout(host.get());
        Field f;
        if (kind == "line edit") {
            auto* e = new QLineEdit(host.get());
            f = {e, e};
        } else if (kind == "password") {
            auto* e = new QLineEdit(host.get());
            e->setEchoMode(QLineEdit::Password);
            e->setStyleSheet(QStringLiteral("lineedit-password-character: 9679;"));  // "●"
            f = {e, e};
        } else if (kind == "text box") {
            auto* t = new QTextEdit(host.get());
            t->setAcceptRichText(false);
            f = {t, t->viewport()};
        } else {
            auto* t = new QPlainTextEdit(host.get());
            f = {t, t->viewport()};
        }
        f.widget->setObjectName(QStringLiteral("field"));
        col->addWidget(f.widget);
        attach_text_context_menu(f.widget);
        host->show();
        host->activateWindow();
        // The focus takes effect only in an active window, hence the wait. QVERIFY returns without
        // a value and cannot be used in a function that returns a Field, so a timeout is passed on
        // as an empty one.
        if (!QTest::qWaitForWindowActive(host.get())) return {};
        f.widget->setFocus();
        return f;
    }

    // Right-clicks `where` at `pos` and returns the menu that opened.
    QMenu* right_click(QWidget* where, QPoint pos) {
        // The menu has to open without blocking: one run with exec() would hold up this click
        // until it closed, and the next line would find no popup. The result is null if no popup
        // is open or if it is not a QMenu.
        QTest::mouseClick(where, Qt::RightButton, {}, pos);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Chooses the entry named `action` in the open menu by clicking it.
    void choose(QMenu* menu, const char* action) {
        // The search goes by object name, so the actions must be children of the menu named
        // "menuCut", "menuCopy" and so on; their visible labels play no part.
        QAction* a = menu->findChild<QAction*>(QString::fromLatin1(action));
        // A failed check in a helper leaves just the helper. The test is marked as failed, yet its
        // own body runs on.
        QVERIFY(a);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        // Waits because closing may take a few turns of the event loop. The menu is still asked
        // after it was used, so it must not delete itself on closing.
        QTRY_VERIFY(!menu->isVisible());
    }

    // Right-clicks the field's text area and chooses `action`.
    void menu_action(const Field& f, const char* action) {
        QMenu* menu = right_click(f.text_area, QPoint(10, 10));
        QVERIFY(menu);
        choose(menu, action);
    }

    // Rows shared by the tests that treat the kinds alike; the values are those make_field()
    // compares with. Masked fields have a test of their own because copying differs there.
    static void field_kinds() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line edit") << "line edit";
        QTest::newRow("text box") << "text box";
        QTest::newRow("plain text box") << "plain text box";
    }

private slots:
    void initTestCase() {
        // A face and size the fields must not end up with.
        QFont big(QStringLiteral("DejaVu Sans"));
        // Well apart from the 12 pixels the font test expects, so a field that kept the
        // application's font is told by its size.
        big.setPixelSize(20);
        QApplication::setFont(big);
    }
    // Runs before each test row, so no row sees the clipboard of the one before; the masked entry
    // test relies on finding "before" there.
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }
    // Runs after failed tests too. A menu left open would catch the next test's clicks, so it is
    // closed before the window that owns it is destroyed.
    void cleanup() {
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        host.reset();
    }

    void menu_entries_and_position_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("on_frame");  // the field's border rather than its text area
        QTest::newRow("line edit") << "line edit" << false;
        QTest::newRow("text box, text area") << "text box" << false;
        QTest::newRow("text box, frame") << "text box" << true;
        QTest::newRow("plain text box, text area") << "plain text box" << false;
        QTest::newRow("plain text box, frame") << "plain text box" << true;
    }
    void menu_entries_and_position() {
        QFETCH(QString, kind);
        QFETCH(bool, on_frame);
        const Field f = make_field(kind);
        QVERIFY(f.widget);
        QWidget* where = on_frame ? f.widget : f.text_area;
        // x = 0 at half height lies on the left border, outside the viewport, so this row tests
        // that the outer widget opens the menu as well.
        const QPoint pos = on_frame ? QPoint(0, f.widget->height() / 2) : QPoint(15, 12);
        QMenu* menu = right_click(where, pos);
        QVERIFY(menu);
        QCOMPARE(menu, text_context_menu(f.widget));
        QCOMPARE(menu->parentWidget(), f.widget);
        QVERIFY(!menu->isTearOffEnabled());
        QCOMPARE(menu->pos(), where->mapToGlobal(pos));

        QStringList labels;
        // A separator has no text of its own; writing it as "---" lets one comparison check
        // labels, order and the place of the line.
        for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("---") : a->text());
        QCOMPARE(labels, QStringList({"✂️ 切り取り", "📋 コピー", "📌 貼り付け", "---", "🔲 全選択"}));
        menu->close();
        QVERIFY(!QApplication::activePopupWidget());  // the grab goes with the menu
    }

    void cut_and_copy_act_on_the_kept_selection_data() { field_kinds(); }
    void cut_and_copy_act_on_the_kept_selection() {
        QFETCH(QString, kind);
        const Field f = make_field(kind);
        QVERIFY(f.widget);
        f.set_text(QStringLiteral("山田 花子さん"));
        // Counting from 0, "花" is at 3 and "子" at 4, so this selects "花子" and leaves the cursor at
        // 5.
        f.select(3, 2);
        const auto selection = f.selection();

        QMenu* menu = right_click(f.text_area, QPoint(150, 10));  // away from the selection
        QVERIFY(menu);
        // A right click must move neither the cursor nor the selection, or copy and cut would act
        // on something else than what the user marked.
        QCOMPARE(f.selection(), selection);
        choose(menu, "menuCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("花子"));
        QCOMPARE(f.text(), QStringLiteral("山田 花子さん"));

        // Nothing is selected again here: the cut takes the selection that the copy left in place.
        // Removing "花子" keeps the space before it, hence "山田 さん".
        menu_action(f, "menuCut");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("花子"));
        QCOMPARE(f.text(), QStringLiteral("山田 さん"));

        // Without a selection neither does anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The clipboard now differs from the "花子" copied before, so a copy or cut of nothing that
        // still wrote to it would show.
        f.select(1, 0);
        menu_action(f, "menuCopy");
        menu_action(f, "menuCut");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(f.text(), QStringLiteral("山田 さん"));
    }

    void select_all_then_cut_empties_the_field_data() { field_kinds(); }
    void select_all_then_cut_empties_the_field() {
        QFETCH(QString, kind);
        const Field f = make_field(kind);
        QVERIFY(f.widget);
        // A line edit holds a single line, so the text with a line break is for the boxes alone.
        const QString text = kind == "line edit" ? QStringLiteral("PTA 総会 📅") : QStringLiteral("一行目\n二行目 📅");
        f.set_text(text);
        f.select(1, 0);
        menu_action(f, "menuSelectAll");
        // Both sides count UTF-16 units, in which "📅" takes two: "PTA 総会 📅" gives 9, and the
        // two-line text gives 10 with its line break.
        QCOMPARE(std::get<1>(f.selection()), int(text.size()));
        menu_action(f, "menuCut");
        QCOMPARE(f.text(), QString());
        // QTextCursor::selectedText() returns U+2029 for a line break, so this also checks that
        // the clipboard gets an ordinary "\n".
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void paste_replaces_the_selection_data() { field_kinds(); }
    void paste_replaces_the_selection() {
        QFETCH(QString, kind);
        const Field f = make_field(kind);
        QVERIFY(f.widget);
        f.set_text(QStringLiteral("hello world"));
        // Position 6 is the "w", so the five characters of "world" are replaced and "hello "
        // stays.
        f.select(6, 5);
        QGuiApplication::clipboard()->setText(QStringLiteral("みなさん"));
        menu_action(f, "menuPaste");
        QCOMPARE(f.text(), QStringLiteral("hello みなさん"));
        f.select(0, 0);
        menu_action(f, "menuPaste");  // at the insertion point
        QCOMPARE(f.text(), QStringLiteral("みなさんhello みなさん"));
    }

    void masked_entry_never_gives_its_text_away_data() {
        QTest::addColumn<int>("mode");
        // Passed as int, since QFETCH needs a type the meta-type system knows; the test casts it
        // back.
        QTest::newRow("password") << int(QLineEdit::Password);
        QTest::newRow("echo on edit") << int(QLineEdit::PasswordEchoOnEdit);
    }
    void masked_entry_never_gives_its_text_away() {
        QFETCH(int, mode);
        const Field f = make_field(QStringLiteral("password"));
        QVERIFY(f.widget);
        auto* e = qobject_cast<QLineEdit*>(f.widget);
        e->setEchoMode(QLineEdit::EchoMode(mode));
        e->setText(QStringLiteral("s3cret"));
        QVERIFY(text_context_menu(e));

        menu_action(f, "menuSelectAll");
        // Makes sure that all six characters are selected, so the copy below has something it
        // could give away.
        QCOMPARE(e->selectedText().size(), 6);
        menu_action(f, "menuCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        menu_action(f, "menuCut");
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("s3cret")));
        // Also catches a text that reached the clipboard without its first characters.
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("cret")));

        // Pasting into it still works.
        QGuiApplication::clipboard()->setText(QStringLiteral("pass"));
        // What the cut left in the field is not checked, so the field is emptied to make the
        // pasted text the whole content.
        e->clear();
        menu_action(f, "menuPaste");
        QCOMPARE(e->text(), QStringLiteral("pass"));
    }

    void fields_get_the_japanese_font_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line edit") << "line edit";
        QTest::newRow("text box") << "text box";
        QTest::newRow("plain text box") << "plain text box";
        QTest::newRow("editable combo box") << "combo";
    }
    void fields_get_the_japanese_font() {
        QFETCH(QString, kind);
        QWidget* text_widget = nullptr;
        std::unique_ptr<QWidget> w;
        if (kind == "combo") {
            auto* c = new QComboBox();
            c->setEditable(true);
            w.reset(c);
            // lineEdit() is null until the box is editable. The menu is attached to the box, while
            // the font is checked on this inner field, where the text is drawn.
            text_widget = c->lineEdit();
        } else {
            if (kind == "line edit") w = std::make_unique<QLineEdit>();
            else if (kind == "text box") w = std::make_unique<QTextEdit>();
            else w = std::make_unique<QPlainTextEdit>();
            text_widget = w.get();
        }
        // Shows that the widget starts with the application's font, so the 12 pixels found later
        // come from attaching.
        QCOMPARE(QFontInfo(text_widget->font()).pixelSize(), 20);
        attach_text_context_menu(w.get());

        const QFont f = text_widget->font();
        // value(0) gives an empty string for an empty list, so a font without families fails the
        // comparison instead of crashing.
        QCOMPARE(f.families().value(0), QStringLiteral("Yu Gothic UI"));
        QCOMPARE(f.pixelSize(), 12);
        QVERIFY(!f.bold());
        // QFont holds the size asked for, QFontInfo the size of the font really matched; the two
        // can differ.
        QCOMPARE(QFontInfo(f).pixelSize(), 12);
        // Where "Yu Gothic UI" is missing the Japanese face behind it draws the text.
        QVERIFY(QFontMetrics(f).inFontUcs4(U'花'));
        // The text is laid out with the document's default font, which is separate from the
        // widget's, so it is checked too.
        if (auto* t = qobject_cast<QTextEdit*>(text_widget)) QCOMPARE(t->document()->defaultFont().pixelSize(), 12);
        if (auto* t = qobject_cast<QPlainTextEdit*>(text_widget))
            QCOMPARE(t->document()->defaultFont().pixelSize(), 12);
        QVERIFY(text_context_menu(w.get()));
    }

    void other_widgets_keep_their_font_and_get_the_menu() {
        host = std::make_unique<QWidget>();
        auto* b = new QPushButton(QStringLiteral("ボタン"), host.get());
        b->setObjectName(QStringLiteral("notText"));
        b->resize(120, 40);
        // Taken before attaching, as the reference for a widget that takes no text.
        const QFont before = b->font();
        attach_text_context_menu(b);
        QCOMPARE(b->font(), before);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));

        QMenu* menu = right_click(b, QPoint(5, 5));
        QVERIFY(menu);
        QCOMPARE(menu, text_context_menu(b));
        choose(menu, "menuSelectAll");  // nothing to select; nothing happens
        QCOMPARE(b->text(), QStringLiteral("ボタン"));
    }

    // The screenshot tool's picture takes in an open menu that reaches past the window.
    void render_with_popups_draws_open_menus() {
        const Field f = make_field(QStringLiteral("line edit"));
        QVERIFY(f.widget);
        // The window is too small for the menu: opening at (150, 20) in the field, its entries
        // reach past the edge.
        host->setFixedSize(200, 40);
        QMenu* menu = right_click(f.widget, QPoint(150, 20));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());

        const QImage shot = kestrova::render_with_popups(host.get());
        // The menu's corner in the window's coordinates. At (160, 30) with a menu 120 wide, the
        // picture would have to be at least 280 wide.
        const QPoint at = menu->mapToGlobal(QPoint(0, 0)) - host->mapToGlobal(QPoint(0, 0));
        QVERIFY(shot.width() >= at.x() + menu->width());
        QVERIFY(shot.height() >= at.y() + menu->height());
        const QImage alone = menu->grab().toImage();
        // A point near the menu's lower edge. Matching its colour with the menu drawn alone shows
        // that the menu was painted, and not just that the picture grew.
        const QPoint inside(menu->width() / 2, menu->height() - 3);
        QCOMPARE(shot.pixelColor(at + inside), alone.pixelColor(inside));
        menu->close();
        // With the menu closed the picture must shrink back to the window's own size.
        QCOMPARE(kestrova::render_with_popups(host.get()).size(), host->grab().size());
    }

    void attaching_twice_keeps_one_menu() {
        const Field f = make_field(QStringLiteral("line edit"));
        QVERIFY(f.widget);
        // make_field() has attached the menu once already, so this is the second time.
        attach_text_context_menu(f.widget);
        QCOMPARE(f.widget->findChildren<QMenu*>().size(), 1);
    }
};

QTEST_MAIN(TestUiHelpers)
#include "tst_ui_helpers.moc"
