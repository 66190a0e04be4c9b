// Records encrypted at rest, as the user meets them: the settings' check box with
// its question, recovery sheet and progress; turning it off; the password that
// cannot be removed meanwhile; the login of an encrypted folder with the password
// or the recovery sheet's key; and the one notice after the first export.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "files/crypto.h"
#include "files/sealed_files.h"
#include "frames/encryption_dialogs.h"
#include "frames/login_window.h"
#include "frames/settings/settings_frame.h"
#include "output/pdf_generator.h"
#include "output/pdf_tools.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// The first 64 bytes are handed to crypto::is_sealed(), so the tests judge the file on disk and
// not only what the store says of itself. A file that cannot be opened gives an empty array.
QByteArray head_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
}

// Null unless the active modal widget is a T. It therefore serves both as the condition to wait
// for and as the way to get at the dialog.
template <class T>
T* modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

const QString kPassword = QStringLiteral("secret");

}  // namespace

// Two groups of tests share this class. The first drives the settings screen through
// settings_env() and answers its questions with tick_and_answer() and untick_and_answer(); the
// second opens a folder from make_encrypted_folder() through the login window. File and save
// dialogs are answered from lists in the fake desktop, which have to be filled before the step
// that asks. The key of the sealed files is set apart from any DataManager and is cleared after
// each test.
class TestEncryption : public QObject {
    Q_OBJECT

    // The settings screen over a store with a member and the password set.
    std::unique_ptr<ScreenEnv> settings_env() {
        auto env = std::make_unique<ScreenEnv>(QStringLiteral("settings"));
        // Member and password are stored before open(), so the screen is built over them; the
        // encryption box can be ticked only when a password is set.
        env->dm->members().add_member(QStringLiteral("青木 花子"), {}, QStringLiteral("一般会員"), QString(),
                                      QString());
        env->dm->settings().set_password(kPassword);
        env->open();
        return env;
    }
    static QCheckBox* box(ScreenEnv& env) { return env.w<QCheckBox>("encrypt_check"); }

    // Ticks the box and answers the question with `password`.
    static void tick_and_answer(ScreenEnv& env, const QString& password) {
        // The question appears after setChecked() has returned, so it is waited for and then
        // filled in from here.
        box(env)->setChecked(true);
        QTRY_VERIFY(modal<EncryptionQuestionDialog>());
        auto* question = modal<EncryptionQuestionDialog>();
        QCOMPARE(question->windowTitle(), QStringLiteral("暗号化の確認"));
        question->findChild<QLineEdit*>(QStringLiteral("current_password"))->setText(password);
        QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("yes_button")), Qt::LeftButton);
        // Waits until no modal window at all is left, not just the question. Callers can check the
        // result of the encryption right after this returns.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // Unticks the box and answers the question with `password`.
    static void untick_and_answer(ScreenEnv& env, const QString& password) {
        box(env)->setChecked(false);
        QTRY_VERIFY(modal<DecryptionQuestionDialog>());
        auto* question = modal<DecryptionQuestionDialog>();
        QCOMPARE(question->windowTitle(), QStringLiteral("暗号化の解除"));
        question->findChild<QLineEdit*>(QStringLiteral("current_password"))->setText(password);
        QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("yes_button")), Qt::LeftButton);
        // As with ticking, the work is over once no modal window remains, whether the password was
        // accepted or refused.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // An encrypted folder below `base`, closed again; its recovery key.
    static QString make_encrypted_folder(const QString& base) {
        // The caller gets the key back because a test needs it to open the folder without the
        // password.
        const QString key = crypto::new_recovery_key();
        DataManager dm(base, platform::store_clock());
        dm.members().add_member(QStringLiteral("佐藤 陽"), {}, QStringLiteral("一般会員"), QString(), QString());
        // The password is set first, as enable_encryption() is then given that same password
        // together with the recovery key.
        dm.settings().set_password(kPassword);
        QString error;
        if (!dm.enable_encryption(kPassword, key, {}, &error)) qFatal("cannot encrypt: %s", qPrintable(error));
        sealed_files::set_key(nullptr);  // a new run starts without the key
        return key;
    }

private slots:
    void initTestCase() {
        QVERIFY(crypto::init());
        // Each new keyring would cost half a second with the chosen limits.
        crypto::override_default_limits(crypto::fastest_limits());
    }
    void cleanup() {
        // A dialog still open could be working on the files, so the key is dropped only after the
        // last one has closed.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        sealed_files::set_key(nullptr);
    }

    // Goes the whole way round with one store: on, two refused attempts to turn it off, then off.
    // After each step the store's flag, the head of the document and the box must agree.
    void ticking_writes_the_sheet_then_encrypts_and_unticking_decrypts() {
        auto env = settings_env();
        QVERIFY(box(*env)->isEnabled());
        QVERIFY(!box(*env)->isChecked());
        const QString sheet = env->tmp.filePath(QStringLiteral("sheet.pdf"));
        // Answers the save dialog for the recovery sheet. Without a path there the encryption
        // would be refused.
        env->fake.save_answers = {sheet};
        tick_and_answer(*env, kPassword);

        QCOMPARE(int(env->fake.save_requests.size()), 1);
        QVERIFY(env->fake.save_requests[0].proposed_name.startsWith(QStringLiteral("Kestrova回復キー_2025")));
        QVERIFY(kestrova::testing::pdf_text(sheet).contains(QStringLiteral("回復キー")));
        QVERIFY(env->dm->is_encrypted());
        QVERIFY(crypto::is_sealed(head_of(env->dm->path())));
        {
            // The name is searched for as UTF-8 bytes, the form it would have in a plain document.
            // The block closes the file again before the later steps rewrite it.
            QFile doc(env->dm->path());
            QVERIFY(doc.open(QIODevice::ReadOnly));
            QVERIFY(!doc.readAll().contains(QStringLiteral("青木 花子").toUtf8()));
        }
        QVERIFY(box(*env)->isChecked());
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("完了"));
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("暗号化しました")));

        // Off again: asked with the current password; a wrong one changes nothing.
        env->fake.messages.clear();
        untick_and_answer(*env, QStringLiteral("wrong"));
        QCOMPARE(env->fake.messages.back().kind, QStringLiteral("warning"));
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("パスワードが違います")));
        QVERIFY(env->dm->is_encrypted());
        QVERIFY(crypto::is_sealed(head_of(env->dm->path())));
        // The user had already unticked the box, so a refusal has to tick it again to match the
        // store.
        QVERIFY(box(*env)->isChecked());
        // いいえ: nothing either.
        box(*env)->setChecked(false);
        QTRY_VERIFY(modal<DecryptionQuestionDialog>());
        QTest::mouseClick(modal<DecryptionQuestionDialog>()->findChild<QPushButton*>(QStringLiteral("no_button")),
                          Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(env->dm->is_encrypted());
        QVERIFY(box(*env)->isChecked());
        // The right one: every file plain.
        untick_and_answer(*env, kPassword);
        QVERIFY(!env->dm->is_encrypted());
        QVERIFY(!crypto::is_sealed(head_of(env->dm->path())));
        QVERIFY(!box(*env)->isChecked());
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("完了"));
    }

    // Three ways to stop before encryption begins: a wrong password, no place for the sheet, and
    // "no" to the question. The state is checked once after all three, as none of them may leave a
    // trace.
    void refusals_leave_everything_plain() {
        auto env = settings_env();
        // A wrong password: told, no sheet asked for.
        tick_and_answer(*env, QStringLiteral("wrong"));
        QCOMPARE(env->fake.messages.back().kind, QStringLiteral("warning"));
        // The password is checked before the save dialog opens, so a wrong one leads to no
        // request.
        QVERIFY(env->fake.save_requests.empty());
        // The sheet's save dialog cancelled: the sheet is required, nothing encrypted.
        tick_and_answer(*env, kPassword);
        // No save answer was given, which the fake desktop treats as a cancelled dialog. The one
        // request shows that the password was accepted this time.
        QCOMPARE(int(env->fake.save_requests.size()), 1);
        QCOMPARE(env->fake.messages.back().kind, QStringLiteral("warning"));
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("回復キーの用紙")));
        // いいえ in the question: nothing asked further.
        box(*env)->setChecked(true);
        QTRY_VERIFY(modal<EncryptionQuestionDialog>());
        QTest::mouseClick(modal<EncryptionQuestionDialog>()->findChild<QPushButton*>(QStringLiteral("no_button")),
                          Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The requests add up over the test: still 1 means that "no" led to no second save dialog.
        QCOMPARE(int(env->fake.save_requests.size()), 1);

        QVERIFY(!env->dm->is_encrypted());
        QVERIFY(!crypto::is_sealed(head_of(env->dm->path())));
        QVERIFY(!box(*env)->isChecked());

        // Without a password the box cannot be ticked; it can once one is set.
        env->fake.answers = {true};
        env->w<QLineEdit>("current_password_entry")->setText(kPassword);
        // An empty new password along with the right current one asks for the password to be
        // removed.
        env->w<QLineEdit>("password_entry")->clear();
        QTest::mouseClick(env->w<QPushButton>("save_password_button"), Qt::LeftButton);
        QVERIFY(!env->dm->settings().is_password_enabled());
        QVERIFY(!box(*env)->isEnabled());
        // Four characters are the least a password may have, so this one is just long enough.
        env->w<QLineEdit>("password_entry")->setText(QStringLiteral("abcd"));
        env->w<QLineEdit>("password_confirm_entry")->setText(QStringLiteral("abcd"));
        QTest::mouseClick(env->w<QPushButton>("save_password_button"), Qt::LeftButton);
        QVERIFY(box(*env)->isEnabled());
    }

    void while_encrypted_the_password_changes_but_is_not_removed() {
        auto env = settings_env();
        env->fake.save_answers = {env->tmp.filePath(QStringLiteral("sheet.pdf"))};
        tick_and_answer(*env, kPassword);
        QVERIFY(env->dm->is_encrypted());

        env->fake.messages.clear();
        // A "yes" lies ready on purpose: if the removal were asked about after all, it would go
        // through and the checks below would fail.
        env->fake.answers = {true};
        // The new password fields have not been filled, so this click asks for removal.
        QTest::mouseClick(env->w<QPushButton>("save_password_button"), Qt::LeftButton);
        QCOMPARE(int(env->fake.messages.size()), 1);  // refused before any question
        QCOMPARE(env->fake.messages[0].kind, QStringLiteral("warning"));
        QVERIFY(env->fake.messages[0].text.contains(QStringLiteral("暗号化")));
        QVERIFY(env->dm->settings().is_password_enabled());
        QVERIFY(env->dm->settings().check_password(kPassword));

        env->w<QLineEdit>("current_password_entry")->setText(kPassword);
        env->w<QLineEdit>("password_entry")->setText(QStringLiteral("新しい合言葉"));
        env->w<QLineEdit>("password_confirm_entry")->setText(QStringLiteral("新しい合言葉"));
        QTest::mouseClick(env->w<QPushButton>("save_password_button"), Qt::LeftButton);
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("完了"));
        // After a change of password the message has to speak of the recovery key too.
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("回復キー")));
        // The name of a settings field must not show up in a text meant for the user.
        QVERIFY(!env->fake.messages.back().text.contains(QStringLiteral("password_enabled")));
        QVERIFY(env->dm->settings().check_password(QStringLiteral("新しい合言葉")));
        // Changing the password keeps the folder encrypted; it does not pass through a plain state
        // that stays.
        QVERIFY(env->dm->is_encrypted());
    }

    // The expected number of notices runs 0 before encryption, 1 after the first real export,
    // still 1 after the next, 2 after encrypting anew and exporting a CSV, and still 2 after one
    // more PDF.
    void the_first_export_after_encrypting_says_once_that_it_is_not_protected() {
        auto env = settings_env();
        auto* frame = qobject_cast<SettingsFrame*>(env->frame());
        const QString pdf = env->tmp.filePath(QStringLiteral("list.pdf"));
        // Before encryption: no notice.
        env->fake.save_answers = {pdf};
        frame->_export_member_pdf(pdf_generator::Mode::print);
        // Counts by title over all messages so far, each match adding 1. The message list must not
        // be cleared in this test, or the running totals below would no longer hold.
        const auto notices = [&] {
            int n = 0;
            for (const auto& m : env->fake.messages) n += m.title == QStringLiteral("お知らせ");
            return n;
        };
        QCOMPARE(notices(), 0);

        env->fake.save_answers = {env->tmp.filePath(QStringLiteral("sheet.pdf"))};
        tick_and_answer(*env, kPassword);
        QVERIFY(env->dm->is_encrypted());
        QCOMPARE(notices(), 0);  // the sheet itself is no export of the records

        env->fake.save_answers = {};  // a cancelled export says nothing
        frame->_export_member_pdf(pdf_generator::Mode::print);
        QCOMPARE(notices(), 0);
        // A cancelled export must not use up the notice, so it is due now, with the first file
        // really written.
        env->fake.save_answers = {pdf};
        frame->_export_member_pdf(pdf_generator::Mode::print);
        QCOMPARE(notices(), 1);
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("暗号化されません")));
        // The answer is given anew for each export, so that this one is really written and not
        // cancelled.
        env->fake.save_answers = {pdf};
        frame->_export_member_pdf(pdf_generator::Mode::print);
        QCOMPARE(notices(), 1);

        // Once for every kind of export: after a CSV first, the PDF says nothing more.
        untick_and_answer(*env, kPassword);
        QVERIFY(!env->dm->is_encrypted());
        env->fake.save_answers = {env->tmp.filePath(QStringLiteral("sheet2.pdf"))};
        tick_and_answer(*env, kPassword);
        QVERIFY(env->dm->is_encrypted());
        env->app->_show_frame(QStringLiteral("member"));
        env->fake.save_answers = {env->tmp.filePath(QStringLiteral("members.csv"))};
        // The CSV comes from the member screen and the PDF from the settings screen, so the two
        // must share what they remember of the notice.
        QTest::mouseClick(env->app->frame_if_created(QStringLiteral("member"))
                              ->findChild<QPushButton*>(QStringLiteral("csv_button")),
                          Qt::LeftButton);
        QCOMPARE(notices(), 2);
        env->fake.save_answers = {pdf};
        frame->_export_member_pdf(pdf_generator::Mode::print);
        QCOMPARE(notices(), 2);
    }

    void the_login_of_an_encrypted_folder_opens_it_with_the_password() {
        QTemporaryDir tmp;
        kestrova::testing::FakeDesktop fake;
        kestrova::testing::FakeDesktop::Scope scope(fake);
        // The folder is made and closed before the second DataManager opens it, which then has to
        // start out locked.
        make_encrypted_folder(tmp.path());
        DataManager dm(tmp.path(), platform::store_clock());
        QVERIFY(dm.is_locked());
        LoginWindow login(dm);
        login.show();
        // Asks whether the button is shown within the login window, whatever the state of the
        // window itself.
        QVERIFY(login.findChild<QPushButton*>(QStringLiteral("recovery_button"))->isVisibleTo(&login));
        auto* entry = login.findChild<QLineEdit*>(QStringLiteral("password"));
        entry->setText(QStringLiteral("wrong"));
        login._login();
        QCOMPARE(login.findChild<QLabel*>(QStringLiteral("error"))->text(), QStringLiteral("パスワードが正しくありません"));
        // A refused password is cleared from the field, so the next attempt starts empty.
        QVERIFY(entry->text().isEmpty());
        QVERIFY(!login.authenticated && dm.is_locked());
        entry->setText(kPassword);
        login._login();
        QVERIFY(login.authenticated);
        QVERIFY(!dm.is_locked());
        // The one member added by make_encrypted_folder() must be readable now; an unlocked but
        // empty store would fail here.
        QCOMPARE(dm.members().get_members().size(), size_t(1));
    }

    void the_recovery_key_opens_it_and_requires_a_new_password() {
        QTemporaryDir tmp;
        kestrova::testing::FakeDesktop fake;
        kestrova::testing::FakeDesktop::Scope scope(fake);
        const QString key = make_encrypted_folder(tmp.path());
        DataManager dm(tmp.path(), platform::store_clock());
        LoginWindow login(dm);
        login.show();
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("recovery_button")), Qt::LeftButton);
        QTRY_VERIFY(modal<RecoveryKeyDialog>());
        auto* dialog = modal<RecoveryKeyDialog>();
        auto* key_entry = dialog->findChild<QLineEdit*>(QStringLiteral("recovery_key"));
        auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("new_password"));
        auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("new_password_confirm"));
        auto* open = dialog->findChild<QPushButton*>(QStringLiteral("open_button"));
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("error"));

        // A key of the alphabet that is not this folder's: told, the dialog stays.
        QString wrong = key;
        // Changes only the first character, A to B and anything else to A. Length and alphabet
        // stay valid, so the key is refused because it does not open this folder and not because
        // of its form.
        wrong[0] = wrong[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        key_entry->setText(wrong);
        first->setText(QStringLiteral("newpass"));
        second->setText(QStringLiteral("newpass"));
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(!error->text().isEmpty());
        // Compares the pointers: it must be the same dialog still open, not a new one in its
        // place.
        QCOMPARE(modal<RecoveryKeyDialog>(), dialog);
        QVERIFY(dm.is_locked());

        // The right key, typed in small letters with dashes; the new password must match.
        key_entry->setText(crypto::group_recovery_key(key).toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        // Differs from the first entry in the last letter only. The folder must stay locked
        // although the key is now right.
        second->setText(QStringLiteral("newpasx"));
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(fake.messages.back().text, QStringLiteral("パスワードが一致しません"));
        QVERIFY(dm.is_locked());
        // Both entries agree this time but have three characters, so the length rule is what
        // refuses them.
        first->setText(QStringLiteral("abc"));
        second->setText(QStringLiteral("abc"));
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(fake.messages.back().text, QStringLiteral("パスワードは4文字以上にしてください"));

        first->setText(QStringLiteral("newpass"));
        second->setText(QStringLiteral("newpass"));
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(login.authenticated);
        QVERIFY(!dm.is_locked());
        QVERIFY(dm.settings().check_password(QStringLiteral("newpass")));
        // The new password replaces the old one, which must not open the folder any longer.
        QVERIFY(!dm.settings().check_password(kPassword));
        // The records must have survived the change of password: the one member is still there.
        QCOMPARE(dm.members().get_members().size(), size_t(1));
    }

    void a_plain_folder_has_no_recovery_button() {
        QTemporaryDir tmp;
        DataManager dm(tmp.path(), platform::store_clock());
        // With a password but no encryption the login is still needed, yet there is no recovery
        // key that could be asked for.
        dm.settings().set_password(kPassword);
        LoginWindow login(dm);
        auto* b = login.findChild<QPushButton*>(QStringLiteral("recovery_button"));
        // Either is accepted, no button at all or a hidden one. isVisibleTo() can tell although
        // the window is not shown here, where isVisible() would be false in any case.
        QVERIFY(!b || !b->isVisibleTo(&login));
    }
};

QTEST_MAIN(TestEncryption)
#include "tst_encryption.moc"
