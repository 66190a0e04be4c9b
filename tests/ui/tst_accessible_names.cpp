// Every input, list and table of every screen and dialog has a name a screen
// reader reads out (its accessible name, or the label it is the buddy of), with
// the sample document so that lists and rows are filled.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <functional>
#include <memory>

#include "app.h"
#include "frames/department_frame.h"
#include "frames/encryption_dialogs.h"
#include "frames/events/event_dialog.h"
#include "frames/fees/fee_mark_dialog.h"
#include "frames/login_window.h"
#include "frames/members/kana_batch_dialog.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_import.h"
#include "frames/members/member_import_dialog.h"
#include "frames/minutes/minutes_dialog.h"
#include "output/csv_reader.h"
#include "sample_data.h"
#include "startup.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/fees.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// Drives the real main window and a set of dialogs, and fails with the list of inputs that would
// be read out without a name. One store, filled with sample data, and one window are built before
// the first test and shared by the rows. Both tests bring up a root widget and hand it to
// verify_named, which lets the event loop run, collects the offenders through unnamed_inputs and
// puts them in the failure message. The store must outlive the window, and the fake desktop must
// outlive both.
const char* const kScreens[] = {"home",      "member",  "department", "event", "attendance",
                                "committee", "minutes", "fees",       "settings"};

// Several passes, because handling one event can post another, as a layout or a refill does.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool is_input(QWidget* w) {
    // A header view is itself a QAbstractItemView, so it has to be ruled out before the casts
    // below would accept it.
    if (qobject_cast<QHeaderView*>(w)) return false;  // read with its table
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

// A part of another input (a combo box's line edit and list, a spin box's line
// edit) is read out with the input it belongs to.
bool inside_another_input(QWidget* w, QWidget* root) {
    // Climbs the whole chain rather than looking at the direct parent, since a combo box's list
    // sits in a container of its own. The walk stops before `root`, which therefore never excuses
    // its own children.
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) return true;
    }
    return false;
}

// The shown inputs under `root` without a name, as "objectName (Class)".
QStringList unnamed_inputs(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if `root` did, so inputs on a page not
        // chosen at the moment are skipped. The caller has to turn to each page to have them
        // checked.
        if (!is_input(w) || !w->isVisibleTo(root) || inside_another_input(w, root)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A name of blanks counts as none, and so does a widget without an accessible interface.
        if (a && !a->text(QAccessible::Name).trimmed().isEmpty()) continue;
        out << QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
    }
    // Inputs repeated in rows share name and class, and are reported once.
    out.removeDuplicates();
    return out;
}

}  // namespace

// Rows run against the same window, so a row that changes what a screen shows puts it back.
class TestAccessibleNames : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    FakeDesktop fake;
    // Declared after `fake` and before the store and the window: members are destroyed in reverse,
    // which keeps the order right even without cleanupTestCase.
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;

    // Goes to the screen as the sidebar would and returns its widget, or null when none was
    // created, which the caller checks.
    QWidget* frame(const char* key) {
        app->_show_frame(QLatin1String(key));
        settle();
        return app->frame_if_created(QLatin1String(key));
    }
    // A failed QVERIFY2 returns from this helper only. The calling test goes on, so later pages
    // are still checked and a dialog is still deleted.
    void verify_named(QWidget* root, const QString& where) {
        settle();
        const QStringList missing = unnamed_inputs(root);
        QVERIFY2(missing.isEmpty(), qPrintable(where + QStringLiteral(": ") + missing.join(QStringLiteral(", "))));
    }

private Q_SLOTS:
    void initTestCase() {
        set_light_look(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        scope = std::make_unique<FakeDesktop::Scope>(fake);
        dm = kestrova::testing::make_store(tmp.filePath(QStringLiteral("base")));
        fill_sample_data(*dm, tmp.filePath(QStringLiteral("scratch")));
        app = std::make_unique<PTAApp>(*dm);
        app->resize(1100, 700);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }
    void cleanupTestCase() {
        // Reverse of the building order: the window was given a reference to the store and must go
        // first.
        app.reset();
        dm.reset();
        scope.reset();
    }
    void cleanup() {
        // A dialog is left over when its row fails before the delete. deleteLater keeps the
        // pointers in this list valid while it is walked.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w != app.get()) w->deleteLater();
        settle();
    }

    void every_screen_names_its_inputs_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : kScreens) QTest::newRow(key) << QString::fromLatin1(key);
    }
    void every_screen_names_its_inputs() {
        QFETCH(QString, key);
        QWidget* f = frame(qPrintable(key));
        QVERIFY(f);
        verify_named(f, key);
        // Every page of a screen whose pages are chosen from a list.
        if (auto* pages = f->findChild<QListWidget*>(QStringLiteral("settings_sections"))) {
            // Choosing a row brings its page up, which makes that page's inputs count as visible.
            // The page's text goes into the failure message after the screen's key.
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentRow(i);
                verify_named(f, key + QLatin1Char('/') + pages->item(i)->text());
            }
            pages->setCurrentRow(0);
        }
    }

    void every_dialog_names_its_inputs_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"member new", "member edit", "department", "event new", "event edit", "minutes new",
                                 "minutes edit", "fee paid", "fee exempt", "member import", "readings", "login",
                                 "encryption question", "recovery key"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void every_dialog_names_its_inputs() {
        QFETCH(QString, name);
        // The home screen serves as parent for the dialogs that take one.
        QWidget* owner = frame("home");
        // front() needs a filled list here and in the next two lines; the sample data provides it.
        const Member member = dm->members().get_members(true).front();
        const Event event = dm->events().get_events().front();
        const Minutes minutes = dm->minutes().get_minutes().front();
        // Functions rather than finished dialogs, so that a row builds only the one it names. They
        // capture locals by reference and are called before this method ends.
        const std::map<QString, std::function<QWidget*()>> make = {
            {QStringLiteral("member new"), [&] { return new MemberDialog(owner, *dm, Member(), {}); }},
            {QStringLiteral("member edit"), [&] { return new MemberDialog(owner, *dm, member, {}); }},
            {QStringLiteral("department"), [&] { return new DepartmentDialog(owner, *dm, Department(), {}); }},
            {QStringLiteral("event new"),
             [&] { return new EventDialog(owner, *dm, Event(), {}, QStringLiteral("2025-04-12")); }},
            {QStringLiteral("event edit"), [&] { return new EventDialog(owner, *dm, event, {}); }},
            {QStringLiteral("minutes new"), [&] { return new MinutesDialog(owner, *dm, Minutes(), {}); }},
            {QStringLiteral("minutes edit"), [&] { return new MinutesDialog(owner, *dm, minutes, {}); }},
            {QStringLiteral("fee paid"), [&] { return new FeeMarkDialog(owner, FEE_PAID, 2, QDate(2025, 4, 15), {}); }},
            {QStringLiteral("fee exempt"),
             [&] { return new FeeMarkDialog(owner, FEE_EXEMPT, 1, QDate(2025, 4, 15), {}); }},
            {QStringLiteral("member import"),
             [&] {
                 // A header and one member, with the last two columns empty, so the import dialog
                 // has a row to show.
                 const QString text = QStringLiteral("保護者名,児童名,役職,専門部,備考\n山田 一郎,山田 花子(3年),一般会員,,\n");
                 return new MemberImportDialog(owner, *dm, plan_member_import(csv::parse(text), *dm), {});
             }},
            {QStringLiteral("readings"), [&] { return new KanaBatchDialog(owner, *dm, {}); }},
            {QStringLiteral("login"), [&] { return new LoginWindow(*dm); }},
            {QStringLiteral("encryption question"), [&] { return new EncryptionQuestionDialog(nullptr); }},
            {QStringLiteral("recovery key"), [&] { return new RecoveryKeyDialog(nullptr, *dm); }},
        };
        // at() throws for an unknown name, so a name added to the data rows needs an entry in this
        // map too.
        QWidget* w = make.at(name)();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        verify_named(w, name);
        // Deleted by hand, since some of these dialogs have no parent to do it.
        delete w;
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
