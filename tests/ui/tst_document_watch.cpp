// Another computer's changes while the program is open: the file watcher merges
// when no dialog is open, conflict copies are offered at start, and a file chosen
// on the settings screen is merged after its preview.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "app.h"
#include "frames/settings/merge_section.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// A failed write ends the whole run through qFatal: QVERIFY in a helper would only return from the
// helper, and the test would go on with a wrong document. Truncating keeps the tail of a longer
// earlier text out of the new one.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) qFatal("cannot write");
}

// As a sync client does it: a new file renamed over the document.
void replace_by_rename(const QString& path, const QByteArray& bytes) {
    // The bytes go to a sibling file first, so the document's own name does not hold a
    // half-written text while the watcher looks on.
    write(path + QStringLiteral(".part"), bytes);
    // QFile::rename does not overwrite an existing file, so the old document has to go first. For
    // a moment there is no file under the watched path.
    QFile::remove(path);
    if (!QFile::rename(path + QStringLiteral(".part"), path)) qFatal("cannot rename");
}

const QByteArray kOne = R"({"members":[{"id":"a","parent_name":"山田","children":[{"name":"太郎","grade":"1年"}]}]})";
// Holds member "a" exactly as kOne does and adds "b". Merging it into kOne therefore gives one
// addition, no change and no deletion, which the counts and notices below rely on.
const QByteArray kTwo = R"({"members":[{"id":"a","parent_name":"山田","children":[{"name":"太郎","grade":"1年"}]},
    {"id":"b","parent_name":"佐藤","children":[{"name":"花子","grade":"2年"}],"created_at":"2025-04-15T09:00:00"}]})";

}  // namespace

// Each test gets a fresh folder and fake desktop from init(), writes its JSON documents there, and
// only then builds the DataManager and the PTAApp over them. Results are read in three places: the
// store, the files left on disk, and the messages and notices the fake desktop has collected.
class TestDocumentWatch : public QObject {
    Q_OBJECT

    QTemporaryDir* tmp = nullptr;
    FakeDesktop* fake = nullptr;
    FakeDesktop::Scope* scope = nullptr;

    QString data_file() const { return tmp->filePath(QStringLiteral("data/pta_data.json")); }
    // Counts what the table shows, not what the store holds, so a merge that did not refresh the
    // screen would be noticed. The member screen must have been shown before, as the lookups are
    // not checked for null.
    static int member_rows(PTAApp& app) {
        return app.frame_if_created(QStringLiteral("member"))
            ->findChild<QTreeView*>(QStringLiteral("member_table"))
            ->model()
            ->rowCount();
    }

private Q_SLOTS:
    void init() {
        tmp = new QTemporaryDir;
        fake = new FakeDesktop;
        scope = new FakeDesktop::Scope(*fake);
        // write() opens files but creates no folders, so data/ has to exist before a test writes
        // its document.
        QDir().mkpath(tmp->filePath(QStringLiteral("data")));
    }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        // The scope was built on the fake desktop and so goes before it; the folder goes last.
        delete scope;
        delete fake;
        delete tmp;
    }

    void a_file_replaced_on_disk_is_merged_once_no_dialog_is_open() {
        write(data_file(), kOne);
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        app._show_frame(QStringLiteral("member"));
        QCOMPARE(member_rows(app), 1);

        QDialog dialog(&app);
        // Shown with show() and not exec(), so the test keeps running while the dialog counts as
        // the active modal widget.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        replace_by_rename(data_file(), kTwo);
        QTest::qWait(1500);  // the watcher has seen it, and waits for the dialog
        // That nothing has happened cannot be polled for, as a QTRY check would pass at once.
        // Hence the fixed wait above, followed by plain checks.
        QCOMPARE(member_rows(app), 1);
        QVERIFY(fake->notices.empty());

        dialog.close();
        QTRY_COMPARE(member_rows(app), 2);
        // The whole list is compared, so a second notice for the same change would fail as well.
        QCOMPARE(fake->notices, std::vector<QString>{QStringLiteral("他のパソコンでの変更を取り込みました: 会員 1件")});
        QCOMPARE(dm.write_count(), 0);  // the file holds everything already
    }

    void conflict_copies_are_offered_at_start() {
        write(data_file(), kOne);
        const QString copy = tmp->filePath(QStringLiteral("data/pta_data (conflicted copy 2026-12-15).json"));
        write(copy, kTwo);
        // The order matters: after the "no" pass the copy must still be there for the "yes" pass
        // to be offered it again.
        for (const bool yes : {false, true}) {
            fake->messages.clear();
            fake->answers = {yes};
            DataManager dm(tmp->path());
            PTAApp app(dm);
            app.show();
            // The question comes only once the event loop runs after show(), so it is waited for.
            QTRY_COMPARE(fake->messages.size(), size_t(1));
            QCOMPARE(fake->messages[0].title, QStringLiteral("競合コピーの統合"));
            QVERIFY(fake->messages[0].text.contains(QStringLiteral("pta_data (conflicted copy 2026-12-15).json")));
            QCOMPARE(QFile::exists(copy), !yes);  // いいえ leaves it to be asked about at the next start
            QCOMPARE(int(dm.members().get_members().size()), yes ? 2 : 1);
            app.close();
        }
        // Kept among the copies, under a name without the other computer's.
        const QStringList kept = QDir(tmp->filePath(QStringLiteral("data/backups")))
                                     .entryList({QStringLiteral("pta_data.conflict-*.json")}, QDir::Files);
        // Two starts, one copy kept: only the accepted merge moves it to the backups.
        QCOMPARE(kept.size(), 1);
    }

    void a_chosen_file_is_merged_after_its_preview() {
        write(data_file(), kOne);
        const QString stick = tmp->filePath(QStringLiteral("stick.json"));
        write(stick, kTwo);
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        app._show_frame(QStringLiteral("settings"));
        auto* button = app.findChild<QPushButton*>(QStringLiteral("merge_file_button"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("🔀 他のファイルから統合…"));

        // Rejecting comes first and must leave the store at one member; otherwise the second
        // preview could not again count one addition.
        for (const bool confirm : {false, true}) {
            fake->open_answers = {QStringList{stick}};
            QString counts;
            // Armed before the click, because the click returns only after the preview is closed.
            // The timer fires inside the dialog's own event loop, reads the counts and then
            // answers it.
            QTimer::singleShot(50, [&] {
                auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dlg && dlg->objectName() == QLatin1String("merge_preview_dialog"));
                counts = dlg->findChild<QLabel*>(QStringLiteral("merge_counts"))->text();
                if (confirm) {
                    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("merge_confirm")), Qt::LeftButton);
                } else {
                    dlg->reject();
                }
            });
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(counts, QStringLiteral("会員: 追加 1件・変更 0件・削除 0件"));
            QCOMPARE(int(dm.members().get_members().size()), confirm ? 2 : 1);
        }
        const QStringList kept = QDir(tmp->filePath(QStringLiteral("data/backups")))
                                     .entryList({QStringLiteral("pta_data.before-merge-*.json")});
        // One backup and one notice after two previews: the rejected one leaves neither.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fake->notices, std::vector<QString>{QStringLiteral("統合しました: 会員 1件")});
    }
};

QTEST_MAIN(TestDocumentWatch)
#include "tst_document_watch.moc"
