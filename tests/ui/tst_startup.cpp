// The start-up sequence: password, the main window, warnings about the data folder
// and an unreadable document. Runs the real event loops; a timer plays the user.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

#include "app.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
#include "frames/login_window.h"
#include "platform/desktop.h"
#include "startup.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// Finds the window by type among the visible top-level widgets, and gives null while there is
// none. A window that is built but hidden, or already closed, counts as absent, so a step can poll
// with this until its window is really on screen.
template <class T>
T* top_level() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Plays the steps in turn, each once its window is there; every step returns true when done.
void play(std::vector<std::function<bool()>> steps) {
    // play() returns before the event loop starts, so the steps are moved to the heap and shared
    // with the timer callback. The steps themselves mostly capture a test's locals by reference,
    // so the run that plays them has to happen inside the same test function.
    auto shared = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [shared, tick] {
        // Ends the chain at once when play() was given no steps.
        if (shared->empty()) return;
        // A step that returns false stays at the front and is tried again 20 ms later. One that
        // returns true is erased only after it has returned, so its captures stay alive while it
        // runs.
        if (shared->front()()) shared->erase(shared->begin());
        // The next tick is set only once the step has returned, so two steps do not overlap even
        // if a step runs a nested event loop. After the last step no timer is left behind.
        if (!shared->empty()) QTimer::singleShot(20, *tick);
    };
    // The first tick waits too: it can fire only once run_application has an event loop going,
    // which is why tests call play() before the run.
    QTimer::singleShot(20, *tick);
}

// Types the password into the login window and presses ログイン.
void log_in(LoginWindow* login, const QString& password) {
    // The object names "password" and "login" are a contract with the login window; findChild
    // gives null if either is renamed. setText replaces what an earlier attempt left in the field.
    login->findChild<QLineEdit*>(QStringLiteral("password"))->setText(password);
    // The click is delivered synchronously, so the window's handler for it has run by the time
    // this returns. Anything a step must note before the login has to be set before calling
    // log_in.
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);
}

// A step that closes the main window once it is there.
bool close_main_window() {
    // Returns false while no main window is visible, which makes play() ask again. It can be
    // passed as a step as it stands because it needs no captures.
    PTAApp* w = top_level<PTAApp>();
    if (w) w->close();
    return w != nullptr;
}

// Replaces the whole file; the folder must exist already. A failure stops the program with qFatal,
// since a QVERIFY here would only leave this helper and let the test go on with a wrong set-up.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) qFatal("cannot write");
}

// A file that is missing or cannot be opened reads as empty. A comparison with non-empty bytes
// therefore also proves that the file exists, while a check that something is not contained does
// not.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each test prepares a folder under tmp, hands the user's part to play() and then calls
// run_application, which blocks until the program would end. Checks on windows are noted in locals
// by the steps, because the windows may be gone when the run returns; checks on files and messages
// follow the run.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir* tmp = nullptr;
    // Stands in for the desktop's message boxes: tests put the user's replies in answers before
    // the run and read what was shown from messages afterwards.
    FakeDesktop* fake = nullptr;
    // Built on *fake, so it has to be deleted before it.
    FakeDesktop::Scope* scope = nullptr;

    // run_application is given the base folder, tmp->path(); the document lies one level down, in
    // data.
    QString data_file() const { return tmp->filePath(QStringLiteral("data/pta_data.json")); }

    // A damaged document beside three copies: the newest cannot be read, the next
    // one (made before an advance, and holding a password) is the one offered.
    void set_up_damaged_document_with_copies() const {
        QDir().mkpath(tmp->filePath(QStringLiteral("data/backups")));
        // Cut off after the first word, so it cannot be parsed as JSON.
        write(data_file(), "{ broken");
        const QString copies = tmp->filePath(QStringLiteral("data/backups/"));
        // The latest date of the three but an unclosed array, so the search has to go past it to
        // an older copy.
        write(copies + QStringLiteral("pta_data-20250414.json"), "{\"members\": [");
        // The numbers in the question come from here: three members of whom one is inactive gives
        // 2, with one event and two minutes. The single %1 takes the hash of "secret", so a
        // restore from this copy brings a password with it.
        write(copies + QStringLiteral("pta_data.before-advance-20250412-090000.json"),
              QStringLiteral(R"({"settings": {"pta_name": "青空小PTA", "password_hash": "%1", "password_enabled": true,
                  "current_year": 2025},
                "members": [{"id": "a", "parent_name": "青木"}, {"id": "b", "parent_name": "佐藤"},
                            {"id": "c", "parent_name": "退会", "active": false}],
                "events": [{"id": "e1", "title": "運動会"}], "minutes": [{"id": "n1"}, {"id": "n2"}]})")
                  .arg(SettingsStore::hash_password(QStringLiteral("secret")))
                  .toUtf8());
        // Readable too, but two days older. It would be the wrong choice, which shows that the
        // newest readable copy is taken and not just any readable one.
        write(copies + QStringLiteral("pta_data-20250410.json"), R"({"members": [{"id": "x", "parent_name": "古い"}]})");
    }
    // Sorted by name, so that lists taken before and after a run can be compared directly. Only
    // names are compared, not contents.
    QStringList backup_files() const {
        return QDir(tmp->filePath(QStringLiteral("data/backups"))).entryList(QDir::Files, QDir::Name);
    }
    // Gives a path only when there is exactly one such file. A document set aside twice therefore
    // fails the callers' checks just as one not set aside at all.
    QString set_aside_file() const {
        const QStringList aside = QDir(tmp->filePath(QStringLiteral("data")))
                                      .entryList({QStringLiteral("pta_data.unreadable-*.json")}, QDir::Files);
        return aside.size() == 1 ? tmp->filePath(QStringLiteral("data/") + aside[0]) : QString();
    }

    // Encrypted records, closed: the next start finds them sealed and without the key.
    void set_up_encrypted_folder() const {
        // A failing QVERIFY returns from this helper only, not from the test that called it.
        // Callers therefore check QTest::currentTestFailed() right afterwards.
        QVERIFY(crypto::init());
        crypto::override_default_limits(crypto::fastest_limits());
        {
            // The inner block ends the manager's life before the key is dropped and the file is
            // looked at, as if that program had been closed.
            DataManager dm(tmp->path(), platform::store_clock());
            dm.members().add_member(QStringLiteral("青木 花子"), {}, QStringLiteral("一般会員"));
            dm.settings().set_password(QStringLiteral("secret"));
            QVERIFY(dm.enable_encryption(QStringLiteral("secret"), crypto::new_recovery_key()));
        }
        // All runs here share one process, so the key would otherwise still be set when
        // run_application starts and the folder would not be locked as it is after a real restart.
        sealed_files::set_key(nullptr);
        // Guards the set-up itself: with a plain document the tests built on it would say nothing
        // about encryption.
        QVERIFY(crypto::is_sealed(read(data_file())));
    }


private Q_SLOTS:
    // Sends QStandardPaths to Qt's test locations, so tests that use the per-user data folder do
    // not touch the real records of whoever runs them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and each data row, and cleanup() after it even
    // when the test failed. No test sees the folder or messages of another.
    void init() {
        tmp = new QTemporaryDir;
        fake = new FakeDesktop;
        scope = new FakeDesktop::Scope(*fake);
    }
    void cleanup() {
        // The reverse of the order in init(): the scope refers to the fake.
        delete scope;
        delete fake;
        delete tmp;
    }

    // Closing the main window is what lets run_application return, so the step returns true only
    // when it has found the window and closed it.
    void without_password_the_main_window_opens_at_once() {
        bool login_seen = false;
        play({[&] {
            login_seen = top_level<LoginWindow>() != nullptr;
            PTAApp* w = top_level<PTAApp>();
            if (w) w->close();
            return w != nullptr;
        }});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(!login_seen);
        QVERIFY(QFile::exists(data_file()));  // the close wrote the document
        QVERIFY(fake->messages.empty());
    }

    // A wrong password must leave the login window open, and the right one must lead on to the
    // main window. Each attempt is its own step, so the event loop turns between them.
    void password_then_main_window() {
        { DataManager(tmp->path()).settings().set_password(QStringLiteral("secret")); }
        bool main_seen = false;
        bool main_before_login = false;
        play({[&] {
                  auto* login = top_level<LoginWindow>();
                  if (!login) return false;
                  // Looked at before the first attempt: the main window must not be visible behind
                  // the login.
                  main_before_login |= top_level<PTAApp>() != nullptr;
                  log_in(login, QStringLiteral("wrong"));
                  return true;
              },
              [&] {
                  // The same login window is expected again after the refusal.
                  auto* login = top_level<LoginWindow>();
                  if (!login) return false;
                  log_in(login, QStringLiteral("secret"));
                  return true;
              },
              [&] {
                  PTAApp* w = top_level<PTAApp>();
                  if (w) {
                      main_seen = true;
                      w->close();
                  }
                  return w != nullptr;
              }});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(main_seen);
        QVERIFY(!main_before_login);
    }

    void closing_the_login_ends_without_writing() {
        { DataManager(tmp->path()).settings().set_password(QStringLiteral("secret")); }
        // The bytes as set_password left them, to show after the run that leaving at the login
        // changed nothing.
        const QByteArray before = read(data_file());
        bool main_seen = false;
        play({[&] {
            auto* login = top_level<LoginWindow>();
            if (login) login->close();
            return login != nullptr;
        }});
        // Should a main window open all the same, note it and close it so the test ends.
        QTimer::singleShot(3000, [&] {
            // Needed because the step above only waits for a login window; a main window opened by
            // mistake would otherwise keep the run going.
            if (PTAApp* w = top_level<PTAApp>()) {
                main_seen = true;
                w->close();
            }
        });
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(!main_seen);
        QCOMPARE(read(data_file()), before);
    }

    void a_damaged_document_offers_the_newest_readable_copy() {
        set_up_damaged_document_with_copies();
        const QStringList copies_before = backup_files();
        // The reply has to be in place before the run, since the question comes up during the
        // start itself. The step then only has to close the main window.
        fake->answers = {false};
        play({close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);

        QCOMPARE(fake->messages.size(), size_t(1));
        const FakeDesktop::Message& m = fake->messages[0];
        QCOMPARE(m.kind, QStringLiteral("question"));
        QCOMPARE(m.title, QStringLiteral("復元の確認"));
        QVERIFY(m.text.startsWith(QStringLiteral("データファイルを読み込めませんでした。")));
        // Found by its name pattern because the rest of the name is chosen during the run. The
        // message must name the same file, so that the user can find it again.
        const QString aside = set_aside_file();
        QVERIFY(!aside.isEmpty());
        QVERIFY(m.text.contains(QFileInfo(aside).fileName()));
        // The first line is derived from the copy's name: before-advance-20250412-090000 becomes
        // 2025-04-12 09:00 with the remark 年度更新前. The second comes from its contents: year 2025,
        // two active members of three, one event, two minutes.
        QVERIFY2(m.text.contains(QStringLiteral("2025-04-12 09:00（年度更新前）\n"
                                                "2025年度・在籍会員 2名・イベント 1件・議事録 2件")),
                 qPrintable(m.text));
        QVERIFY(m.text.contains(QStringLiteral("このコピーからデータを復元しますか？")));
        // The reader's own reason only behind the details button, and no English in the text.
        QVERIFY(m.details.startsWith(QStringLiteral("読み込めなかった理由: ")));
        // Longer than the label alone, so a reason really follows it.
        QVERIFY(m.details.size() > QStringLiteral("読み込めなかった理由: ").size());
        // The full path of the file set aside holds Latin words such as "unreadable", so it is
        // taken out first. Runs of up to three letters, such as PTA, are allowed; four or more
        // count as English left in the text.
        QVERIFY2(!QString(m.text).remove(QDir::toNativeSeparators(aside)).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
                 qPrintable(m.text));

        // "いいえ": the empty records, the damaged file and every copy as they were.
        QCOMPARE(read(aside), QByteArray("{ broken"));
        QCOMPARE(backup_files(), copies_before);
        // No name from the offered copy may reach the document once the user has declined.
        QVERIFY(!read(data_file()).contains("青木"));
    }

    // Accepting the copy also takes over its password, so the start has to ask for it before
    // showing the restored records.
    void yes_restores_the_copy_and_then_asks_its_password() {
        set_up_damaged_document_with_copies();
        const QStringList copies_before = backup_files();
        fake->answers = {true};
        QString members_shown;
        QString title;
        bool login_skipped = false;
        play({[&] {
                  if (PTAApp* w = top_level<PTAApp>()) {  // opened without asking: noted, and the run ends
                      login_skipped = true;
                      w->close();
                      return true;
                  }
                  auto* login = top_level<LoginWindow>();
                  if (!login) return false;
                  log_in(login, QStringLiteral("secret"));
                  return true;
              },
              [&] {
                  // The first step has already closed the main window in that case. Waiting for
                  // another here would leave the step unfinished.
                  if (login_skipped) return true;
                  PTAApp* w = top_level<PTAApp>();
                  if (!w) return false;
                  // Read while the window is still open. The label texts are copied into locals,
                  // so they can be compared after the run.
                  members_shown = w->findChild<QLabel*>(QStringLiteral("count_total_members"))->text();
                  title = w->findChild<QLabel*>(QStringLiteral("home_title"))->text();
                  w->close();
                  return true;
              }});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(!login_skipped);
        QCOMPARE(fake->messages.size(), size_t(1));  // the question, nothing after it
        // Members a and b; c has "active": false and is not counted.
        QCOMPARE(members_shown, QStringLiteral("2"));
        QCOMPARE(title, QStringLiteral("青空小PTA"));
        // The document as it stands after closing: the member and the event from the copy must
        // both have been saved.
        const QByteArray saved = read(data_file());
        QVERIFY(saved.contains("青木") && saved.contains("運動会"));
        // Restored straight from the copy: no copy of the empty records is left to be offered next time.
        QCOMPARE(backup_files(), copies_before);
        QCOMPARE(read(set_aside_file()), QByteArray("{ broken"));
    }

    void an_encrypted_folder_opens_after_its_password() {
        set_up_encrypted_folder();
        // The set-up's QVERIFY cannot leave this function, so a failed set-up is caught here.
        if (QTest::currentTestFailed()) return;
        bool recovery_offered = false;
        QString members_shown;
        play({[&] {
                  auto* login = top_level<LoginWindow>();
                  // The double negation turns the pointer into the bool a step returns.
                  // recovery_offered then stays false, so the test still fails although the run
                  // ends properly.
                  if (!login) return !!top_level<PTAApp>();  // opened without asking: the next step ends it
                  // Noted before logging in, as the login window is no longer there to ask after
                  // the run.
                  recovery_offered = login->findChild<QPushButton*>(QStringLiteral("recovery_button"))->isVisible();
                  log_in(login, QStringLiteral("secret"));
                  return true;
              },
              [&] {
                  PTAApp* w = top_level<PTAApp>();
                  if (!w) return false;
                  members_shown = w->findChild<QLabel*>(QStringLiteral("count_total_members"))->text();
                  w->close();
                  return true;
              }});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(recovery_offered);
        QCOMPARE(members_shown, QStringLiteral("1"));
        QVERIFY(fake->messages.empty());
        // Written again on closing, sealed as before.
        const QByteArray saved = read(data_file());
        QVERIFY(crypto::is_sealed(saved));
        // The seal check looks at the form of the file; this one makes sure the member's name
        // cannot be found in its bytes.
        QVERIFY(!saved.contains(QStringLiteral("青木").toUtf8()));
        // The login set the key for the whole process; it is dropped so that later tests start
        // without it.
        sealed_files::set_key(nullptr);
    }

    // An older sealed document put back in place (a sync client's earlier version):
    // after the password the officer is asked, naming both times; いいえ ends the
    // program and nothing is written.
    void an_older_document_put_back_asks_before_opening() {
        set_up_encrypted_folder();
        if (QTest::currentTestFailed()) return;
        // The document with one member, kept aside. The block below saves a later state with a
        // second member, and then these bytes are put back over it.
        const QByteArray older = read(data_file());
        {
            DataManager dm(tmp->path(), platform::store_clock());
            QVERIFY(dm.unlock(QStringLiteral("secret")));
            dm.members().add_member(QStringLiteral("山田 一郎"), {}, QStringLiteral("一般会員"));
        }
        // unlock() has set the key again; without this the run would not start from a locked
        // folder.
        sealed_files::set_key(nullptr);
        write(data_file(), older);
        fake->answers = {false};
        // One step is enough: the いいえ given above ends the program, so there is no main window to
        // close.
        play({[&] {
            auto* login = top_level<LoginWindow>();
            if (!login) return false;
            log_in(login, QStringLiteral("secret"));
            return true;
        }});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("question"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QVERIFY(!top_level<PTAApp>());
        // Compared byte for byte, so even sealing the same records again would show.
        QCOMPARE(read(data_file()), older);
        sealed_files::set_key(nullptr);
    }

    void a_run_left_half_done_is_finished_after_the_password() {
        set_up_encrypted_folder();
        if (QTest::currentTestFailed()) return;
        // Stopped while turning encryption on: the marker, and a photo still plain.
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data/photos/e1"))));
        const QString photo = tmp->filePath(QStringLiteral("data/photos/e1/a.jpg"));
        // Plain bytes inside a folder whose document is already sealed, which is the state of a
        // run stopped between the two.
        write(photo, "plain photo bytes");
        write(tmp->filePath(QStringLiteral("data/encryption-run")), "on\n");
        bool photo_plain_at_login = false;
        play({[&] {
                  auto* login = top_level<LoginWindow>();
                  if (!login) return false;
                  // Read while the login is still waiting: nothing may be converted before the
                  // password has given the key.
                  photo_plain_at_login = read(photo) == "plain photo bytes";
                  log_in(login, QStringLiteral("secret"));
                  return true;
              },
              close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        QVERIFY(photo_plain_at_login);
        QVERIFY(fake->messages.empty());
        // Both halves of finishing are checked: the photo is sealed, and the marker is gone, so
        // the next start has nothing left to take up.
        QVERIFY(crypto::is_sealed(read(photo)));
        QVERIFY(!QFileInfo::exists(tmp->filePath(QStringLiteral("data/encryption-run"))));
        sealed_files::set_key(nullptr);
    }

    void an_encrypted_document_that_does_not_open_is_told_after_the_password() {
        set_up_encrypted_folder();
        if (QTest::currentTestFailed()) return;
        QByteArray bytes = read(data_file());
        // Flips the lowest bit of the last byte but one, so 0x41 would become 0x40. The length and
        // the beginning of the file stay the same, so it is still met as a sealed document and the
        // damage shows only on opening it.
        bytes[bytes.size() - 2] = char(bytes[bytes.size() - 2] ^ 0x01);  // the last chunk changed
        write(data_file(), bytes);
        bool logged_in = false;
        bool told_before_login = false;
        // Called for each message as it comes. The |= keeps the first early one on record even if
        // later messages come at the right time.
        fake->on_message = [&](const FakeDesktop::Message&) { told_before_login |= !logged_in; };
        play({[&] {
                  auto* login = top_level<LoginWindow>();
                  if (!login) return false;
                  // Set before the click, because the click is handled synchronously and the
                  // message may come from within log_in.
                  logged_in = true;
                  log_in(login, QStringLiteral("secret"));
                  return true;
              },
              close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        // The callback refers to locals of this function, while the fake lives on until cleanup().
        fake->on_message = nullptr;
        QVERIFY(!told_before_login);
        QVERIFY(!fake->messages.empty());
        QVERIFY2(fake->messages[0].text.startsWith(QStringLiteral("データファイルを読み込めませんでした。")),
                 qPrintable(fake->messages[0].text));
        QVERIFY(!set_aside_file().isEmpty());
        sealed_files::set_key(nullptr);
    }

    void a_damaged_document_without_a_readable_copy_says_so() {
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data/backups"))));
        write(data_file(), "{ broken");
        // Valid JSON, but an array where the document is an object, so parsing alone must not make
        // it count as a usable copy.
        write(tmp->filePath(QStringLiteral("data/backups/pta_data-20250414.json")), "[1, 2]");
        play({close_main_window});
        run_application(*qApp, tmp->path());
        // A single warning and no question: with no copy to offer there is nothing to decide.
        QCOMPARE(fake->messages.size(), size_t(1));
        const FakeDesktop::Message& m = fake->messages[0];
        QCOMPARE(m.kind, QStringLiteral("warning"));
        QCOMPARE(m.title, QStringLiteral("警告"));
        QVERIFY(m.text.contains(QStringLiteral("復元に使えるバックアップのコピーはありません。今回は空のデータで開始します。")));
        QVERIFY(m.text.contains(QFileInfo(set_aside_file()).fileName()));
        QVERIFY(m.details.startsWith(QStringLiteral("読み込めなかった理由: ")));
        // The same test for stray English as with the offered copy, again without the path of the
        // file set aside.
        QVERIFY2(!QString(m.text)
                      .remove(QDir::toNativeSeparators(set_aside_file()))
                      .contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
                 qPrintable(m.text));
        QCOMPARE(read(set_aside_file()), QByteArray("{ broken"));
    }

    void a_folder_that_cannot_be_written_is_told_once_and_opens_for_reading() {
        { DataManager(tmp->path()).members().add_member(QStringLiteral("青木"), {}, QStringLiteral("一般会員")); }
        QString members_shown;
        play({[&] {
            PTAApp* w = top_level<PTAApp>();
            if (!w) return false;
            // Taken from the window to show that the records were really loaded, although the
            // folder refuses writing.
            members_shown = w->findChild<QLabel*>(QStringLiteral("count_total_members"))->text();
            w->close();
            return true;
        }});
        // Root writes everywhere: the test of the folder stands in for one that refuses.
        QStringList probed;
        // The empty string means that no data folder was asked for, so the program's own folder,
        // here tmp, is considered. The last argument replaces the test for writing.
        QCOMPARE(run_application(*qApp, QString(), tmp->path(),
                                 [&](const QString& base) {
                                     probed << base;
                                     return false;
                                 }),
                 0);
        // Asked exactly once, and with the absolute base folder rather than the data folder inside
        // it.
        QCOMPARE(probed, QStringList{QDir(tmp->path()).absolutePath()});
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QVERIFY(fake->messages[0].text.startsWith(QStringLiteral("データフォルダに書き込めません:\n") +
                                                  QDir::toNativeSeparators(tmp->filePath(QStringLiteral("data")))));
        QVERIFY(fake->messages[0].text.contains(QStringLiteral("記録を見ることはできますが、変更は保存できません。")));
        QCOMPARE(members_shown, QStringLiteral("1"));
    }

    void a_pipe_in_place_of_the_document_is_reported_and_left_alone() {
        // Blocked the start for ever: reading a pipe waits for a writer.
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data"))));
        // encodeName gives the path in the bytes the file system uses, which the C calls need.
        QCOMPARE(::mkfifo(QFile::encodeName(data_file()).constData(), 0600), 0);
        fake->answers = {true};  // leave without saving
        play({close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        // Filtered by kind because leaving without saving raises a question of its own, which is
        // answered above.
        const auto warnings = fake->of_kind(QStringLiteral("warning"));
        QCOMPARE(warnings.size(), size_t(1));
        QVERIFY(warnings[0].text.contains(QStringLiteral("通常のファイルではないもの")));
        QVERIFY(warnings[0].text.contains(QStringLiteral("保存しません")));
        struct stat st {};
        // Looks at the entry itself without opening it, as a read would block on the pipe.
        QCOMPARE(::lstat(QFile::encodeName(data_file()).constData(), &st), 0);
        // Still a pipe, so closing did not put an ordinary file in its place.
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void a_save_past_the_file_size_limit_is_told_not_fatal() {
        {
            DataManager(tmp->path())
                .members()
                .add_member(QString(8000, QLatin1Char('x')), {}, QStringLiteral("一般会員"));
        }
        // The 8000-character name makes this document larger than the 4096 bytes allowed below, so
        // saving it again has to run into the limit.
        const QByteArray before = read(data_file());
        // As a fresh process has it: the signal would end the program.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
        // without special rights.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        fake->answers = {true};  // leave without saving
        play({close_main_window});
        // With the signal at its default, a write past the limit would kill this test program too.
        // Getting past this line is already part of the result.
        const int rc = run_application(*qApp, tmp->path());
        // Put back before anything is checked: a failing QCOMPARE returns at once and would leave
        // the limit in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(rc, 0);
        const auto asked = fake->of_kind(QStringLiteral("question"));
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY(asked[0].text.contains(QStringLiteral("データを保存できませんでした")));
        // The old document is whole, not cut off at 4096 bytes by the failed save.
        QCOMPARE(read(data_file()), before);
    }

    // Qt's own boxes and file dialogs speak Japanese and carry no button icons.
    void qt_dialogs_are_japanese() {
        auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
        set_light_look(app);
        // Has to come before the boxes are built, since they take their button texts when they are
        // made.
        QVERIFY2(load_japanese_translations(app), "Qt's Japanese translations (qt6-translations-l10n) are missing");

        // Built without a parent, so the unique_ptr is the sole owner and deletes the box at the
        // end of the test.
        const std::unique_ptr<QMessageBox> question(platform::build_message_box(
            nullptr, platform::MessageKind::Question, QStringLiteral("確認"), QStringLiteral("削除しますか？")));
        question->show();
        // Only the beginning is compared, as a keyboard shortcut may follow the word.
        QVERIFY(question->button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")));
        QVERIFY(question->button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")));
        // Pressing Enter without reading must choose いいえ.
        QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
        for (QAbstractButton* b : question->buttons()) QVERIFY(b->icon().isNull());
        const std::unique_ptr<QMessageBox> info(
            platform::build_message_box(nullptr, platform::MessageKind::Info, QStringLiteral("完了"), QStringLiteral("済")));
        QCOMPARE(info->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));

        const std::unique_ptr<QFileDialog> save(platform::build_save_dialog(
            nullptr, QStringLiteral("CSV出力"), QStringLiteral("名簿.csv"), QStringLiteral("CSV (*.csv)"),
            QStringLiteral("csv")));
        save->show();
        // Gathers the words of all labels and push buttons, so the checks do not depend on the
        // dialog's inner object names. This works on a dialog made of Qt widgets; a native one has
        // no such children.
        QStringList texts;
        for (QLabel* l : save->findChildren<QLabel*>()) texts << l->text();
        for (QAbstractButton* b : save->findChildren<QPushButton*>()) texts << b->text();
        QVERIFY2(texts.contains(QStringLiteral("ファイル名(&N):")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("保存(&S)")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("キャンセル")), qPrintable(texts.join(QLatin1Char('|'))));
        // The reverse check: a Japanese text being there does not rule out an English one beside
        // it.
        for (const QString& english : {QStringLiteral("Look in:"), QStringLiteral("File &name:"),
                                       QStringLiteral("&Save"), QStringLiteral("Cancel")})
            QVERIFY2(!texts.contains(english), qPrintable(english));
        // The type column's words, which Qt's catalogue lacks.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("フォルダー"));
        // Context, source text and remark together form the key of a translation, so all three
        // must match exactly. The %1 survives the lookup and is filled in afterwards, giving "csv
        // ファイル".
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File", "%1 is a file name suffix, for example txt")
                     .arg(QStringLiteral("csv")),
                 QStringLiteral("csv ファイル"));
    }

    void unwritable_program_folder_without_records_falls_back_silently() {
        // A base below a plain file can never hold a data folder.
        const QString blocked = tmp->filePath(QStringLiteral("file"));
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // This folder lies outside tmp and outlives a test run. A document left there earlier
        // would make the check for a new one pass by itself.
        QFile::remove(fallback + QStringLiteral("/data/pta_data.json"));
        play({close_main_window});
        run_application(*qApp, blocked);
        // Silent because no records lay beside the program; nothing the user knows of has moved.
        QVERIFY(fake->messages.empty());
        QVERIFY(QFile::exists(fallback + QStringLiteral("/data/pta_data.json")));
        // cleanup() removes only tmp, so the document in the per-user folder is deleted here.
        QFile::remove(fallback + QStringLiteral("/data/pta_data.json"));
    }

    // Each row is one start. A requested folder decides by itself; otherwise records beside the
    // program keep it there while it is writable, and without them an installed program or a
    // read-only folder leads to the user's folder.
    void data_location_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("records_beside");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("requested");  // "" none; "dir" a folder; "data" a data folder with a document
        QTest::addColumn<QString>("expected");   // "program", "user", "requested"
        QTest::addColumn<bool>("warned");
        QTest::newRow("copy on a stick, writable") << false << false << true << "" << "program" << false;
        QTest::newRow("program folder read-only, nothing there") << false << false << false << "" << "user" << false;
        QTest::newRow("records beside, writable") << false << true << true << "" << "program" << false;
        // The only row with a warning: there are records beside the program, but they can no
        // longer be saved there.
        QTest::newRow("records beside, no longer writable") << false << true << false << "" << "user" << true;
        QTest::newRow("installed") << true << false << true << "" << "user" << false;
        // Differs from the row above only in the records, which outweigh the program being
        // installed.
        QTest::newRow("installed, earlier records beside") << true << true << true << "" << "program" << false;
        QTest::newRow("--data-dir a folder") << true << true << true << "dir" << "requested" << false;
        // Naming the data folder itself must give its parent as the base, or the document would be
        // looked for in data/data.
        QTest::newRow("--data-dir its data folder") << false << false << true << "data" << "requested" << false;
    }
    void data_location() {
        QFETCH(bool, installed);
        QFETCH(bool, records_beside);
        QFETCH(bool, writable);
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        const QString program = tmp->filePath(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(program));
        // What marks a program as installed is a share/kestrova folder next to its bin under the
        // same prefix.
        if (installed) QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("prefix/share/kestrova"))));
        if (records_beside) {
            QVERIFY(QDir().mkpath(program + QStringLiteral("/data")));
            QFile f(program + QStringLiteral("/data/pta_data.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString stick = tmp->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick + QStringLiteral("/data")));
        {
            QFile f(stick + QStringLiteral("/data/pta_data.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString asked;
        // With neither word asked stays empty, the same as starting without the option.
        if (requested == QLatin1String("dir")) asked = stick;
        if (requested == QLatin1String("data")) asked = stick + QStringLiteral("/data");

        QStringList probed;
        // Takes the place of the real test for writing: it answers from the row and records which
        // folders it was asked about.
        const DataLocation where = choose_data_location(program, asked, [&](const QString& base) {
            probed << base;
            return writable;
        });
        const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString want = expected == QLatin1String("program") ? program : expected == QLatin1String("user") ? user : stick;
        // Both sides are normalised, so a trailing slash or a ".." in one of them makes no
        // difference.
        QCOMPARE(QDir::cleanPath(where.base), QDir::cleanPath(want));
        QCOMPARE(!where.unwritable_folder.isEmpty(), warned);
        // The warning names the data folder beside the program, although the base that was chosen
        // is the user's.
        if (warned) QCOMPARE(where.unwritable_folder, get_data_dir(program));
        // An installed program never tries (and so never creates) a data folder in the system's program folder.
        if (installed && !records_beside) QVERIFY(probed.isEmpty());
    }

    void a_second_start_on_the_same_folder_ends_without_writing() {
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data"))));
        // Held by this very process for the whole test, so the run meets a lock whose owner is
        // alive on the same computer. It is released when the function ends.
        QLockFile first(tmp->filePath(QStringLiteral("data/pta_data.lock")));
        QVERIFY(first.tryLock(0));
        bool main_seen = false;
        QTimer::singleShot(2000, [&] {
            if (PTAApp* w = top_level<PTAApp>()) {
                main_seen = true;
                w->close();
            }
        });
        // 1 instead of 0: the start was refused. No play() is needed, because no window is
        // expected.
        QCOMPARE(run_application(*qApp, tmp->path()), 1);
        QVERIFY(!main_seen);
        QVERIFY(!QFile::exists(data_file()));
        const auto warnings = fake->of_kind(QStringLiteral("warning"));
        QCOMPARE(warnings.size(), size_t(1));
        QVERIFY(warnings[0].text.contains(QStringLiteral("すでに別のKestrovaで開かれています")));
    }

    void a_lock_of_another_computer_never_stops_the_start() {
        // As a sync client brings it: written by a run on another computer.
        const QString lock_path = tmp->filePath(QStringLiteral("data/pta_data.lock"));
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data"))));
        {
            QFile f(lock_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The form QLockFile writes: process number, program name, computer name, one to a
            // line. The third line is the name the message has to show.
            f.write("4242\nkestrova\nother-pc\n");
        }
        play({close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        const auto infos = fake->of_kind(QStringLiteral("info"));
        QCOMPARE(infos.size(), size_t(1));
        // An info and not a warning: the start goes on, so the step above finds a main window to
        // close.
        QCOMPARE(infos[0].text, QStringLiteral("他のパソコン（other-pc）でも開かれています。変更は保存時に統合されます。"));
        QCOMPARE(fake->of_kind(QStringLiteral("warning")).size(), size_t(0));
        QVERIFY(QFile::exists(lock_path));  // not this run's to remove
    }

    void the_lock_of_a_killed_run_does_not_keep_the_records_closed() {
        // A lock file as a run leaves it when it is killed: written by QLockFile,
        // naming a process that no longer exists.
        const QString lock_path = tmp->filePath(QStringLiteral("data/pta_data.lock"));
        QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("data"))));
        QProcess gone;
        // A short command that ends by itself gives a process number that was real and is now
        // free, rather than an invented one that might belong to a running process.
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted());
        // Taken before waitForFinished, since QProcess reports 0 once the process has ended.
        const qint64 dead_pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QByteArray content;
        {
            // A real lock is taken to get the file's other lines right for this computer. It must
            // be read while held, because releasing the lock at the end of the block removes the
            // file.
            QLockFile lock(lock_path);
            QVERIFY(lock.tryLock(0));
            QFile f(lock_path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
        }
        QList<QByteArray> lines = content.split('\n');
        // The first line is the owner's process number; the others stay as QLockFile wrote them,
        // so only the owner appears to have gone.
        lines[0] = QByteArray::number(dead_pid);
        {
            QFile f(lock_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lines.join('\n'));
        }
        play({close_main_window});
        QCOMPARE(run_application(*qApp, tmp->path()), 0);
        // The left-over lock is taken over without troubling the user.
        QVERIFY(fake->messages.empty());
        QVERIFY(QFile::exists(data_file()));
        QVERIFY(!QFile::exists(lock_path));  // released at the end of the run
    }
};

// Supplies main() with a single QApplication, the qApp that every run_application call here
// shares.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
