// Readings in the member dialog: filled from the input method's composition, never
// over what the user typed, stored as hiragana; and the member list's 五十音順 and
// folded search over them.
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "frames/attendance_frame.h"
#include "frames/members/kana_batch_dialog.h"
#include "frames/members/kana_suggest.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_frame.h"
#include "frames/members/member_rows.h"
#include "output/pdf_tools.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/reading_dictionary.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// One input method event: "p:..." shows a composition, "c:..." commits a text
// (ending the composition).
void send_ime(QWidget* w, const QString& step) {
    // The two-character prefix is cut off by position, so "c:山田" leaves "山田". Whatever does not
    // start with "p:" is handled as a commit, so a mistyped prefix would commit its text.
    const QString text = step.mid(2);
    if (step.startsWith(QLatin1String("p:"))) {
        // A preedit with no commit string: QLineEdit shows it while composing, but text() does not
        // contain it yet. sendEvent delivers before it returns, so the event can live on the
        // stack.
        QInputMethodEvent e(text, {});
        QApplication::sendEvent(w, &e);
    } else {
        // The default event has an empty preedit, so it ends a running composition in the same
        // step in which the commit string enters the text.
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w, &e);
    }
}

// Steps are sent in order, each fully handled before the next. The bar is the separator, so it
// cannot be part of a text: "p:やま|p:山|c:山" becomes two compositions and one commit.
void send_all(QWidget* w, const QString& steps) {
    for (const QString& s : steps.split(QLatin1Char('|'))) send_ime(w, s);
}

}  // namespace

// Each case drives a real dialog or the whole app over its own store in a temporary directory.
// Input goes in as events or widget calls, and results are read back from the widgets, the store
// or the written document.
class TestMemberKana : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<FakeDesktop> fake;
    // Built from *fake, so it has to be released before the object it refers to.
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    // Turns null by itself when the dialog is destroyed. Cases that save rely on this to see that
    // the dialog has gone, and cleanup can delete through it without risking a double delete.
    QPointer<MemberDialog> dialog;

    // A default Member opens an empty form, a stored one opens it for editing. The dialog has no
    // parent, so this fixture must delete it. Call it again only once the previous dialog is gone,
    // or the pointer to that one is lost.
    void open_dialog(const Member& m = Member()) {
        dialog = new MemberDialog(nullptr, *dm, m, [] {});
        dialog->show();
    }
    // Searches by object name, so renaming a field in the dialog breaks the cases here: the lookup
    // then gives null, and callers use the result unchecked.
    QLineEdit* field(const char* name) const { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    // Clicks the button as the user would. Callers wait for the dialog pointer to become null
    // before they read the store, rather than expecting it right after the click.
    void save() { QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("save_button")), Qt::LeftButton); }

private slots:
    // Qt Test runs this before each case and again for each data row, so rows cannot affect one
    // another through the store. The order matters: the scope needs the fake, and the store needs
    // the directory's path.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
        // The order is set through a free function, not through the store, so a fresh store does
        // not reset it. Without this line a case that picked 五十音順 could pass it on to the next.
        set_chosen_member_order(MemberOrder::ByPosition);
    }
    // Takes things down in reverse: the dialog was given a reference to the store, and the store
    // lives in the temporary directory. This also runs after a failed case, when the dialog may
    // still be open; if it has closed already, deleting null does nothing.
    void cleanup() {
        delete dialog.data();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    // Values in each row must follow the column order. The last column counts only where nothing
    // was typed into ふりがな first; otherwise the typed text is what the case expects.
    void composition_fills_the_reading_data() {
        QTest::addColumn<QString>("typed_reading");  // typed into ふりがな first ("" for none)
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        // Two readings have to be joined: やまだ is the last kana before 山田, たろう the last before 太郎.
        // The full-width space committed between them stays full-width in the name but becomes an
        // ordinary space in the reading.
        QTest::newRow("two conversions with a space") << ""
            << "p:や|p:やま|p:やまだ|p:山田|c:山田|c:　|p:た|p:たろ|p:たろう|p:太郎|c:太郎"
            << "山田　太郎" << "やまだ たろう";
        // The steps "y" and "やm" still hold a Latin letter. The reading has to come from やま, the
        // last composition entirely in kana before the kanji appears.
        QTest::newRow("half-typed romaji is no reading") << ""
            << "p:y|p:や|p:やm|p:やま|p:山|c:山" << "山" << "やま";
        // The composition itself turns into katakana before the commit, and the reading must still
        // come out in hiragana.
        QTest::newRow("kana committed as katakana") << ""
            << "p:あきら|p:アキラ|c:アキラ" << "アキラ" << "あきら";
        // With no composition there is no kana to take, so the reading stays empty instead of
        // repeating the name.
        QTest::newRow("committed without a composition") << "" << "c:Smith" << "Smith" << "";
        // 東海林 can be read both ways, so a reading typed by hand has to win over the しょうじ that was
        // composed.
        QTest::newRow("typed reading is kept") << "とうかいりん"
            << "p:しょうじ|p:東海林|c:東海林" << "東海林" << "とうかいりん";
    }
    void composition_fills_the_reading() {
        QFETCH(QString, typed_reading);
        QFETCH(QString, steps);
        QFETCH(QString, name);
        QFETCH(QString, reading);
        open_dialog();
        // Sent as an input method commit, which the line edit treats as the user's editing;
        // setText would be a change made by the program. It has to come before the name, because
        // the row is about a reading that is already there.
        if (!typed_reading.isEmpty()) send_ime(field("parent_kana"), QStringLiteral("c:") + typed_reading);
        send_all(field("parent_name"), steps);
        QCOMPARE(field("parent_name")->text(), name);
        QCOMPARE(field("parent_kana")->text(), typed_reading.isEmpty() ? reading : typed_reading);
    }

    // Follows one field through both states: a typed reading blocks filling, and emptying the
    // field allows it again. Then a child row is composed to show that each name feeds the reading
    // beside it.
    void clearing_hands_the_reading_back_and_children_fill_their_own() {
        open_dialog();
        QLineEdit* kana = field("parent_kana");
        send_ime(kana, QStringLiteral("c:ちがう"));
        send_all(field("parent_name"), QStringLiteral("p:たなか|p:田中|c:田中"));
        // たなか was composed, yet the typed ちがう stays.
        QCOMPARE(kana->text(), QStringLiteral("ちがう"));
        // The user empties ふりがな and the name, then types the name again.
        kana->selectAll();
        // A real key press on the selected text, so the field is emptied by a user's edit and not
        // by a call to clear().
        QTest::keyClick(kana, Qt::Key_Backspace);
        field("parent_name")->clear();
        send_all(field("parent_name"), QStringLiteral("p:なかた|p:中田|c:中田"));
        QCOMPARE(kana->text(), QStringLiteral("なかた"));

        // A newly opened dialog already has one child row, so index 0 can be used without adding
        // one.
        const auto& row = dialog->child_rows()[0];
        send_all(row.name, QStringLiteral("p:はなこ|p:花子|c:花子"));
        QCOMPARE(row.kana->text(), QStringLiteral("はなこ"));
        QCOMPARE(kana->text(), QStringLiteral("なかた"));  // the parent's stays its own
    }

    // Covers the round trip: kana typed in either katakana form is stored as hiragana, and the
    // stored reading then counts as one to keep when the member is edited.
    void readings_are_saved_as_hiragana_and_an_edit_keeps_them() {
        open_dialog();
        field("parent_name")->setText(QStringLiteral("山田 太郎"));
        // Half-width kana writes だ as two characters, ﾀ and ﾞ. The expected やまだ therefore needs
        // the mark joined to its letter, not just a letter-by-letter swap.
        field("parent_kana")->setText(QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
        dialog->child_rows()[0].name->setText(QStringLiteral("花子"));
        dialog->child_rows()[0].kana->setText(QStringLiteral("ハナコ"));
        save();
        // Runs the event loop until the dialog is destroyed. This also makes it valid to call
        // open_dialog again below.
        QTRY_VERIFY(!dialog);
        // The store started empty, so index 0 is the member just saved.
        const Member m = dm->members().get_members()[0];
        QCOMPARE(m.parent_kana(), QStringLiteral("やまだ たろう"));
        QCOMPARE(m.children()[0].kana, QStringLiteral("はなこ"));

        // Editing shows the stored reading, and composing a new name does not replace it.
        open_dialog(m);
        QCOMPARE(field("parent_kana")->text(), QStringLiteral("やまだ たろう"));
        QCOMPARE(dialog->child_rows()[0].kana->text(), QStringLiteral("はなこ"));
        // じろう would be the reading of the new name, but the field was filled from the store and is
        // not empty.
        send_all(field("parent_name"), QStringLiteral("p:じろう|p:次郎|c:次郎"));
        QCOMPARE(field("parent_kana")->text(), QStringLiteral("やまだ たろう"));
    }

    // Members are added in an order unlike the expected one, so a list left unsorted would fail.
    // Names are kanji while most readings are kana, which shows that sorting and search use the
    // reading and not the name.
    void the_list_in_gojuon_order_and_found_by_any_kana() {
        // The two empty arguments are department and note; the reading comes last. 会長 matters at
        // the end of the case, where 渡辺 comes first by office although it is fourth in 五十音順.
        dm->members().add_member(QStringLiteral("渡辺"), {{QStringLiteral("a"), QStringLiteral("1年")}},
                                 QStringLiteral("会長"), {}, {}, QStringLiteral("わたなべ"));
        // No reading is given, so this member has to come after all those with one, whatever its
        // name.
        dm->members().add_member(QStringLiteral("読みなし"), {{QStringLiteral("b"), QStringLiteral("2年")}},
                                 QStringLiteral("一般会員"));
        dm->members().add_member(QStringLiteral("山田"), {{QStringLiteral("c"), QStringLiteral("3年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("やまだ"));
        dm->members().add_member(QStringLiteral("伊藤"), {{QStringLiteral("d"), QStringLiteral("4年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("いとう"));
        // The same reading: by name (東 U+6771 before 藤 U+85E4).
        dm->members().add_member(QStringLiteral("伊東"), {{QStringLiteral("e"), QStringLiteral("5年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("いとう"));
        auto app = kestrova::testing::open_app_on(*dm, QStringLiteral("member"));
        QWidget& frame = *app->frame_if_created(QStringLiteral("member"));
        auto* table = frame.findChild<QTreeView*>(QStringLiteral("member_table"));
        auto* order = frame.findChild<QComboBox*>(QStringLiteral("order_menu"));
        // Reads the first column from the model at each call, in row order, so the same helper
        // shows the effect of both sorting and filtering.
        auto shown = [&] {
            QStringList out;
            for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, 0).data().toString();
            return out;
        };
        // Picks the entry by its visible text, so the wording must match the menu's exactly.
        order->setCurrentText(QStringLiteral("五十音順"));
        QCOMPARE(shown(), (QStringList{"伊東", "伊藤", "山田", "渡辺", "読みなし"}));
        // The choice must also be readable outside the frame, since the CSV rows below are built
        // from the store alone, without the widget.
        QCOMPARE(chosen_member_order(), MemberOrder::Gojuon);

        auto* search = frame.findChild<QLineEdit*>(QStringLiteral("search_entry"));
        // The same reading in hiragana, full-width and half-width katakana. The name shown is 山田,
        // so a match has to come through the reading.
        for (const QString& typed : {QStringLiteral("やまだ"), QStringLiteral("ヤマダ"), QStringLiteral("ﾔﾏﾀﾞ")}) {
            search->setText(typed);
            QCOMPARE(shown(), QStringList{QStringLiteral("山田")});
        }
        // The full-width digit must match the child's 3年, which is stored with an ordinary one.
        search->setText(QStringLiteral("３年"));
        QCOMPARE(shown(), QStringList{QStringLiteral("山田")});
        search->clear();

        // The CSV follows the order chosen and carries the readings in a last column.
        const std::vector<QStringList> csv = member_csv_rows(*dm);
        QCOMPARE(csv[0].last(), QStringLiteral("ふりがな"));
        QStringList firsts;
        // Starts at 1 to pass over the header. Each row is cut down to name and reading, so a
        // member without one ends in a bare slash: "読みなし/".
        for (size_t i = 1; i < csv.size(); ++i) firsts << csv[i][0] + QLatin1Char('/') + csv[i].last();
        QCOMPARE(firsts, (QStringList{"伊東/いとう", "伊藤/いとう", "山田/やまだ", "渡辺/わたなべ", "読みなし/"}));

        // Another order chosen: the documents keep the store's order.
        order->setCurrentText(QStringLiteral("役職順"));
        QCOMPARE(member_csv_rows(*dm)[1][0], QStringLiteral("渡辺"));
    }
    void the_dialog_shows_suggestions_and_takes_them_only_when_asked() {
        // QSKIP leaves the function and reports the case as skipped, since the expected readings
        // come from an installed dictionary.
        if (!reading_dictionary().available()) QSKIP("no MeCab dictionary installed");
        open_dialog();
        field("parent_name")->setText(QStringLiteral("山田 太郎"));
        dialog->child_rows()[0].name->setText(QStringLiteral("花子"));
        // A placeholder is visible only while the field is empty, so the suggestion can be offered
        // there without becoming part of the text that would be saved.
        field("parent_kana")->setText(QString());
        QCOMPARE(field("parent_kana")->placeholderText(), QStringLiteral("候補: やまだ たろう"));
        QCOMPARE(field("parent_kana")->text(), QString());  // shown, not entered
        // Differs from はなこ on purpose: if the button overwrote filled fields, the last check would
        // notice.
        dialog->child_rows()[0].kana->setText(QStringLiteral("はな"));  // the user's own stays
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fill_kana_button")), Qt::LeftButton);
        QCOMPARE(field("parent_kana")->text(), QStringLiteral("やまだ たろう"));
        QCOMPARE(dialog->child_rows()[0].kana->text(), QStringLiteral("はな"));
    }

    void without_a_dictionary_the_dialog_and_list_work_without_suggestions() {
        // Must be declared before the guard. Locals are destroyed in reverse, so the earlier
        // dictionary is back in use before this one goes away.
        const ReadingDictionary none(QStringLiteral("/nonexistent/dictionary"));
        const ReadingDictionary* before = use_reading_dictionary(&none);
        // A failing check returns from the function early; the guard still puts the earlier
        // dictionary back for the cases that follow.
        const auto restore = qScopeGuard([before] { use_reading_dictionary(before); });
        open_dialog();
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("fill_kana_button")));
        field("parent_name")->setText(QStringLiteral("山田 太郎"));
        // Without suggestions the hint is a fixed example marked 例, not a 候補 made from the name
        // entered above.
        QCOMPARE(field("parent_kana")->placeholderText(), QStringLiteral("例: やまだ たろう"));
        dialog->child_rows()[0].name->setText(QStringLiteral("花子"));
        save();
        QTRY_VERIFY(!dialog);
        QCOMPARE(dm->members().get_members()[0].parent_kana(), QString());
        {
            auto app = kestrova::testing::open_app_on(*dm, QStringLiteral("member"));
            QVERIFY(!app->frame_if_created(QStringLiteral("member"))->findChild<QPushButton*>(QStringLiteral("kana_batch_button")));
        }
    }

    void the_batch_preview_saves_what_the_user_checked_in_one_write() {
        if (!reading_dictionary().available()) QSKIP("no MeCab dictionary installed");
        // Neither the parent nor the two children have readings, so this one member gives three
        // rows in the preview. The id is kept to read the member back after saving.
        const QString yamada = dm->members()
                                   .add_member(QStringLiteral("山田 太郎"),
                                               {{QStringLiteral("花子"), QStringLiteral("1年")},
                                                {QStringLiteral("健"), QStringLiteral("3年")}},
                                               QStringLiteral("一般会員"))
                                   .id();
        // The child has a reading as its third value, so only the parent's name is listed.
        const QString unknown =
            dm->members()
                .add_member(QStringLiteral("Xqzvw"),
                            {{QStringLiteral("x"), QStringLiteral("2年"), QStringLiteral("えっくす")}},
                            QStringLiteral("一般会員"))
                .id();
        // Parent and child both have readings, so this member must not appear at all.
        dm->members().add_member(QStringLiteral("佐藤"),
                                 {{QStringLiteral("y"), QStringLiteral("2年"), QStringLiteral("わい")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("さとう"));
        // Taken after the members were added, so that the later comparison counts only what the
        // preview writes.
        const int writes = dm->write_count();
        auto* batch = new KanaBatchDialog(nullptr, *dm, [] {});
        auto* table = batch->findChild<QTreeWidget*>(QStringLiteral("kana_table"));
        QStringList rows;
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = table->topLevelItem(i);
            // Packs a row into one string: name, "=", suggested reading, a tick if checked, then
            // the remark if there is one. So 健 unticked with a remark reads "健=けん 要確認".
            rows << it->text(1) + QLatin1Char('=') + it->text(3) + (it->checkState(0) == Qt::Checked ? "✓" : "") +
                        (it->text(4).isEmpty() ? QString() : QLatin1Char(' ') + it->text(4));
        }
        // Members without a reading in the store's order; the unknown word has no suggestion. Only
        // readings the dictionary is sure of are ticked: 健 is also たけし or たける.
        QCOMPARE(rows, (QStringList{"山田 太郎=やまだ たろう✓", "花子=はなこ✓", "健=けん 要確認", "Xqzvw="}));
        // The parts add up to the total: 2 ticked, 1 to be confirmed and 1 without a suggestion
        // make 4.
        QCOMPARE(batch->findChild<QLabel*>(QStringLiteral("kana_summary"))->text(),
                 QStringLiteral("ふりがなのない名前: 4件 / 保存: 2件 / 要確認: 1件 / 候補なし: 1件"));
        // Row 2 is 健. Correcting the reading is taken as confirming it, so the row becomes ticked
        // and its remark disappears without a separate click.
        table->topLevelItem(2)->setText(3, QStringLiteral("タケル"));  // corrected by the user
        QCOMPARE(table->topLevelItem(2)->checkState(0), Qt::Checked);
        QCOMPARE(table->topLevelItem(2)->text(4), QString());
        table->topLevelItem(1)->setCheckState(0, Qt::Unchecked);      // left for later
        // Two readings are left to save: 山田 太郎 and the corrected 健. The count is of names, while
        // the store must be written just once for both.
        QCOMPARE(batch->_save(), 2);
        QCOMPARE(dm->write_count(), writes + 1);
        const Member m = dm->members().get_member_by_id(yamada);
        QCOMPARE(m.parent_kana(), QStringLiteral("やまだ たろう"));
        QCOMPARE(m.children()[0].kana, QString());
        // The correction was entered in katakana and is stored as hiragana, as in the member
        // dialog.
        QCOMPARE(m.children()[1].kana, QStringLiteral("たける"));
        QCOMPARE(dm->members().get_member_by_id(unknown).parent_kana(), QString());
        delete batch;
    }
    // Everyone has the same office, so position cannot produce the expected order. 読みなし is added
    // second, so keeping the order of entry fails as well.
    void the_member_list_pdf_and_the_attendance_table_follow_the_readings() {
        dm->members().add_member(QStringLiteral("渡辺"), {{QStringLiteral("a"), QStringLiteral("1年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("わたなべ"));
        dm->members().add_member(QStringLiteral("読みなし"), {{QStringLiteral("b"), QStringLiteral("1年")}},
                                 QStringLiteral("一般会員"));
        dm->members().add_member(QStringLiteral("山田"), {{QStringLiteral("c"), QStringLiteral("2年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("やまだ"));
        dm->members().add_member(QStringLiteral("後藤"), {{QStringLiteral("d"), QStringLiteral("3年")}},
                                 QStringLiteral("一般会員"), {}, {}, QStringLiteral("ごとう"));
        // The attendance table is filled for a selected event, so the store needs one before the
        // app opens.
        dm->events().add_event(QStringLiteral("総会"), QStringLiteral("2025-04-12"));
        auto app = kestrova::testing::open_app_on(*dm, QStringLiteral("attendance"));

        // The attendance table: those with a reading in 五十音順, then the others.
        auto* attendance = qobject_cast<AttendanceFrame*>(app->frame_if_created(QStringLiteral("attendance")));
        auto* events = attendance->findChild<QListWidget*>(QStringLiteral("event_list"));
        events->setCurrentRow(0);
        auto* table = attendance->findChild<QTreeWidget*>(QStringLiteral("member_table"));
        // Waits for the rows instead of reading them straight after the selection, so the case
        // does not depend on when the table is filled.
        QTRY_COMPARE(table->topLevelItemCount(), 4);
        QStringList rows;
        for (int i = 0; i < table->topLevelItemCount(); ++i) rows << table->topLevelItem(i)->text(0);
        // The member list is still set to ByPosition by init, so this table sorts by reading on
        // its own and not by the order chosen there.
        QCOMPARE(rows, (QStringList{"後藤", "山田", "渡辺", "読みなし"}));

        // The member list PDF follows the member screen's 五十音順.
        app->_show_frame(QStringLiteral("member"));
        app->frame_if_created(QStringLiteral("member"))
            ->findChild<QComboBox*>(QStringLiteral("order_menu"))
            ->setCurrentText(QStringLiteral("五十音順"));
        app->_show_frame(QStringLiteral("settings"));
        const QString pdf = tmp->filePath(QStringLiteral("list.pdf"));
        // The answer to the save prompt has to be in place before the click that asks for it.
        fake->save_answers = {pdf};
        QTest::mouseClick(app->frame_if_created(QStringLiteral("settings"))->findChild<QPushButton*>(QStringLiteral("pdf_print_button")),
                          Qt::LeftButton);
        const QString text = kestrova::testing::pdf_text(pdf);
        const QList<qsizetype> at = {text.indexOf(QStringLiteral("後藤")), text.indexOf(QStringLiteral("山田")),
                                     text.indexOf(QStringLiteral("渡辺")), text.indexOf(QStringLiteral("読みなし"))};
        // A name that is missing has index -1. Testing just the first against 0 is enough, because
        // each later index must be greater than the one before. On failure the extracted text is
        // printed.
        QVERIFY2(at[0] >= 0 && at[0] < at[1] && at[1] < at[2] && at[2] < at[3], qPrintable(text));
    }
};

// Supplies main with a QApplication, which the widgets in these cases need.
QTEST_MAIN(TestMemberKana)
#include "tst_member_kana.moc"
