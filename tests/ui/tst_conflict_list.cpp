// The values merges did not keep: the conflict log read in its two forms (a value
// per line, and an earlier version's whole record), putting a value back as a new
// change, what is never put back, and the list on the settings page.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "files/crypto.h"
#include "files/sealed_files.h"
#include "frames/document_watch.h"
#include "frames/settings/conflict_list_dialog.h"
#include "frames/settings/merge_section.h"
#include "store/conflict_log.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// Shared with another computer ("computers"): changes are timed field by field.
const QByteArray kDocument = R"({
 "settings": {"pta_name": "青空小PTA", "school_name": "青空小学校", "password_hash": "", "password_enabled": false,
              "current_year": 2025},
 "computers": {"0123456789abcdef": {"name": "KAICHO-NOTE", "seen_at": "2025-04-14T10:40:00"}},
 "departments": [{"id": "d1", "name": "広報部", "description": ""}],
 "members": [
  {"id": "m1", "parent_name": "高橋 明美", "children": [{"name": "湊", "grade": "2年"}], "position": "一般会員",
   "department_id": "", "note": "平日午後可", "created_at": "2025-04-01T09:00:00", "updated_at": "2025-04-14T10:42:00"},
  {"id": "m2", "parent_name": "佐藤 美咲", "children": [], "position": "一般会員", "department_id": "d1", "note": "",
   "created_at": "2025-04-01T09:00:00"}],
 "events": [
  {"id": "e1", "title": "運動会", "date": "2025-05-24", "description": "", "location": "校庭", "assignee_ids": [],
   "activity_log": "", "photos": [{"path": "/old/IMG_0012.jpg", "caption": "テント設営"}], "pdfs": [],
   "attendance": [{"member_id": "m1", "status": "欠席", "updated_at": "2025-04-14T10:42:00"}],
   "created_at": "2025-04-01T09:00:00", "updated_at": "2025-04-14T10:42:00"}],
 "minutes": []})";

// The fake desktop's clock: the time of a value put back.
const QString kNow = QStringLiteral("2025-04-15T10:30:00");

// One line of the log as the store writes it.
QByteArray log_line(const char* logged_at, const char* label, const char* name, const char* id, const QByteArray& json) {
    // Five columns are joined by tabs and closed by a newline, with no escaping, so an argument
    // must not contain a raw tab or line break. A line break inside a value has to be written as
    // the JSON escape. Settings lines leave name and id empty.
    return QByteArray(logged_at) + '\t' + label + '\t' + name + '\t' + id + '\t' + json + '\n';
}

// A value not kept, in the current form: `kept` and `lost` as JSON texts.
QByteArray field_json(const char* kind, const char* field, const char* kept, const char* lost) {
    // The values are pasted in as they are, so a string needs its own quotes and null stands for a
    // value that was not there. The times and computers are fixed: the lost change was made at
    // 10:40 on KAICHO-NOTE, the kept one at 10:42. Tests that check the time and computer columns
    // rely on these.
    return QByteArray(R"({"kind":")") + kind + R"(","field":")" + field + R"(","kept":)" + kept + R"(,"lost":)" + lost +
           R"(,"kept_at":"2025-04-14T10:42:00","lost_at":"2025-04-14T10:40:00","lost_on":"KAICHO-NOTE",)" +
           R"("kept_on":"PTA-ROOM-PC"})";
}

// Truncating makes each call replace the whole log. The file is closed when f goes out of scope,
// so the bytes are flushed before a ConflictLog reads them. A failed open or a short write returns
// false.
bool write_log(DataManager& dm, const QByteArray& bytes) {
    QFile f(dm.conflict_log_path());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The saved document as it stands on disk.
QJsonObject saved(const DataManager& dm) { return QJsonDocument::fromJson(read_bytes(dm.path())).object(); }

// Here kind is the name of a top-level array such as members or events. The file is parsed again
// on each call, so the result shows what was really saved, not what the store holds in memory.
QJsonObject saved_record(const DataManager& dm, const QString& kind, const QString& id) {
    for (const QJsonValue& r : saved(dm).value(kind).toArray())
        if (r.toObject().value(QStringLiteral("id")).toString() == id) return r.toObject();
    // An unknown id gives an empty object, in which every lookup is undefined, so the comparisons
    // in the callers fail instead of crashing.
    return {};
}

// The single entry of a log of one line.
ConflictEntry only_entry(DataManager& dm, const QByteArray& line) {
    // QVERIFY and QCOMPARE leave the function with a bare return, which a function returning a
    // value cannot use, so a broken setup ends the run through qFatal.
    if (!write_log(dm, line)) qFatal("cannot write the log");
    QString error;
    // Whether an entry can be put back is judged against the document as it is at this moment, so
    // tests that change the document afterwards have to read the log again.
    const std::vector<ConflictEntry> entries = ConflictLog(dm).entries(&error);
    if (!error.isEmpty() || entries.size() != 1) qFatal("the log line is not read: %s", qPrintable(error));
    return entries.front();
}

// Takes the first row whose text matches exactly. Without a match it returns nullptr, and making
// that the current item clears the selection.
QTreeWidgetItem* row_with(QTreeWidget* table, int column, const QString& text) {
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        if (table->topLevelItem(i)->text(column) == text) return table->topLevelItem(i);
    return nullptr;
}

}  // namespace

// Most tests write a log by hand, read it through ConflictLog against the fixture document, and
// compare the texts, the restorable flag and the saved file. Functions ending in _data supply rows
// to the test of the same name, and their column names must match the QFETCH names there. A
// ConflictLog is created anew for each call, so no test depends on state kept inside it. Merge
// previews and the text of the merge box are checked at the end.
class TestConflictList : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every data row, also after a failed one. Closing the
    // windows keeps a leftover dialog from being taken for the active one later, and clearing the
    // key keeps a test that stopped halfway from affecting how later files are read or written.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        sealed_files::set_key(nullptr);
    }

    void entries_read_as_the_officer_reads_them_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("lost");
        QTest::addColumn<bool>("restorable");
        QTest::addColumn<QString>("why");  // a part of the reason when not restorable

        // The time the line was logged. It does not appear in the expected columns, because the
        // time shown comes from the JSON.
        const char* t = "2025-04-14T10:44:00";
        QTest::newRow("a plain field")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "note", R"("平日午後可")", R"("土曜も可")"))
            << "会員: 高橋 明美" << "備考" << "平日午後可" << "土曜も可" << true << "";
        // In a raw string the \n stays two characters, so it reaches the log as a JSON escape and
        // the entry still takes one physical line. The table shows the break as a slash.
        QTest::newRow("a text of two lines, on one line")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "note", R"("平日午後可")", R"("一行目\n二行目")"))
            << "会員: 高橋 明美" << "備考" << "平日午後可" << "一行目 / 二行目" << true << "";
        // The id d1 is looked up among the departments, and an empty id reads as （なし）.
        QTest::newRow("a department by its name")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "department_id", R"("")", R"("d1")"))
            << "会員: 高橋 明美" << "専門部" << "（なし）" << "広報部" << true << "";
        // An entry of a list is addressed as list name, bar, key. The key is the name for a child,
        // the path for a photo or file, and the member id for an attendance mark.
        QTest::newRow("a child")
            << log_line(t, "会員", "高橋 明美", "m1",
                        field_json("members", "children|花子", "null", R"({"name":"花子","grade":"2年"})"))
            << "会員: 高橋 明美" << "子ども（花子）" << "（なし）" << "花子（2年）" << true << "";
        // The lost side is null, so putting it back means removing the photo. No file has to exist
        // for that, and the entry is restorable although the path is an old one.
        QTest::newRow("a photo by its caption, then removed")
            << log_line(t, "行事", "運動会", "e1",
                        field_json("events", "photos|/old/IMG_0012.jpg", R"({"path":"/old/IMG_0012.jpg","caption":"テント設営"})",
                                   "null"))
            << "イベント: 運動会" << "写真（IMG_0012.jpg）" << "テント設営" << "（なし）" << true << "";
        // Here the direction is reversed: putting back would add the file to the event, so a path
        // with no file behind it is refused and the reason names it.
        QTest::newRow("a file without a caption, by its name, deleted since")
            << log_line(t, "行事", "運動会", "e1",
                        field_json("events", "pdfs|/old/案内.pdf", "null", R"({"path":"/old/案内.pdf","caption":""})"))
            << "イベント: 運動会" << "資料（案内.pdf）" << "（なし）" << "案内.pdf" << false << "ファイル「案内.pdf」が見つからない";
        // The key m1 is shown as the family's name, and of each mark only the status is shown, not
        // its time.
        QTest::newRow("an attendance mark, by the family's name")
            << log_line(t, "行事", "運動会", "e1",
                        field_json("events", "attendance|m1", R"({"member_id":"m1","status":"欠席"})",
                                   R"({"member_id":"m1","status":"出席","updated_at":"2025-04-14T10:40:00"})"))
            << "イベント: 運動会" << "出欠（高橋 明美）" << "欠席" << "出席" << true << "";
        QTest::newRow("yes or no")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "active", "true", "false"))
            << "会員: 高橋 明美" << "在籍" << "はい" << "いいえ" << true << "";
        QTest::newRow("a setting")
            << log_line(t, "設定", "", "", field_json("settings", "pta_name", R"("青空小PTA")", R"("青空小学校PTA")"))
            << "設定" << "PTA名" << "青空小PTA" << "青空小学校PTA" << true << "";
        // Password settings are listed like others but are never restorable, whatever their
        // values.
        QTest::newRow("the password")
            << log_line(t, "設定", "", "", field_json("settings", "password_hash", R"("aa")", R"("bb")"))
            << "設定" << "パスワード" << "aa" << "bb" << false << "パスワード";
        QTest::newRow("whether a password is used")
            << log_line(t, "設定", "", "", field_json("settings", "password_enabled", "true", "false"))
            << "設定" << "パスワードの使用" << "はい" << "いいえ" << false << "パスワード";
        QTest::newRow("an encryption setting")
            << log_line(t, "設定", "", "", field_json("settings", "encryption_export_notice", "true", "false"))
            << "設定" << "暗号化後の書き出しのお知らせ" << "はい" << "いいえ" << false << "暗号化";
        // No e9 exists in the document, so the title can only come from the name column of the log
        // line.
        QTest::newRow("a record deleted since")
            << log_line(t, "行事", "秋のバザー", "e9", field_json("events", "location", R"("体育館")", R"("多目的室")"))
            << "イベント: 秋のバザー" << "場所" << "体育館" << "多目的室" << false << "削除";
        // The lost value equals the present note of m1, so there is nothing left to change and the
        // entry counts as not restorable.
        QTest::newRow("a value already back")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "note", R"("土曜も可")", R"("平日午後可")"))
            << "会員: 高橋 明美" << "備考" << "土曜も可" << "平日午後可" << false << "今の値";
        // An empty field name means the whole record. The name column holds the member id, which
        // is shown as the family's name with the year. An empty status reads as 未納 and an empty
        // payment date is left out, giving 未納・3000円.
        QTest::newRow("a fee record, whole")
            << log_line(t, "会費", "m1", "f1",
                        field_json("fees", "",
                                   R"({"id":"f1","member_id":"m1","year":2025,"status":"納入済","amount":3000,"paid_on":"2025-05-01"})",
                                   R"({"id":"f1","member_id":"m1","year":2025,"status":"","amount":3000,"paid_on":""})"))
            << "会費: 高橋 明美（2025年度）" << "記録全体" << "納入済・3000円・2025-05-01" << "未納・3000円" << false
            << "記録全体";
        // This form is the bare record without kind, field or kept value, so the kept column shows
        // a dash. The summary of the lost value leaves out the id, the family's name and the time.
        QTest::newRow("an earlier version's line: the whole record")
            << log_line(t, "会員", "佐藤 美咲", "m2",
                        R"({"id":"m2","parent_name":"佐藤 美咲","note":"夕方以降","department_id":"d1","updated_at":"2025-04-10T17:58:40"})")
            << "会員: 佐藤 美咲" << "記録全体" << "—" << "備考: 夕方以降、専門部: 広報部" << false << "記録全体";
    }

    void entries_read_as_the_officer_reads_them() {
        QFETCH(QByteArray, line);
        QFETCH(QString, record);
        QFETCH(QString, item);
        QFETCH(QString, kept);
        QFETCH(QString, lost);
        QFETCH(bool, restorable);
        QFETCH(QString, why);
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        const ConflictEntry e = only_entry(*env.dm, line);
        const QStringList row = conflict_row_texts(e);
        // Columns 1 to 4 are compared here; the time in column 0 and the computer in column 5 are
        // covered by the test of the order.
        QCOMPARE(row.value(1), record);
        QCOMPARE(row.value(2), item);
        QCOMPARE(row.value(3), kept);
        QCOMPARE(row.value(4), lost);
        QCOMPARE(e.restorable, restorable);
        // The flag and the reason go together: an entry that can be put back has no reason, and a
        // refused one has to explain itself.
        if (restorable) {
            QVERIFY(e.why_not.isEmpty());
        } else {
            QVERIFY2(e.why_not.contains(why), qPrintable(e.why_not));
        }
    }

    void newest_first_without_the_lines_that_cannot_be_read() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        // Three readable lines are mixed with a line short of columns, a line whose JSON breaks
        // off and an empty one. The damaged lines must be skipped without an error and without
        // taking their neighbours with them.
        const QByteArray log =
            log_line("2025-04-12T09:14:03", "行事", "運動会", "e1", field_json("events", "location", R"("校庭")", R"("体育館")")) +
            "2025\t会員\t高橋 明美\n" +                                       // cut short
            log_line("2025-04-13T08:00:00", "会員", "高橋 明美", "m1", "{\"kind\":") +  // cut inside its JSON
            "\n" +
            log_line("2025-04-14T10:44:00", "会員", "高橋 明美", "m1", field_json("members", "note", R"("a")", R"("b")")) +
            // Written last, logged earlier: a log put together from two.
            log_line("2025-04-10T18:05:12", "会員", "佐藤 美咲", "m2",
                     R"({"id":"m2","parent_name":"佐藤 美咲","updated_at":"2025-04-10T17:58:40"})");
        QVERIFY(write_log(*env.dm, log));
        QString error;
        const std::vector<ConflictEntry> entries = ConflictLog(*env.dm).entries(&error);
        QVERIFY(error.isEmpty());
        QStringList order, times, computers;
        for (const ConflictEntry& e : entries) {
            const QStringList row = conflict_row_texts(e);
            order << row[2];
            times << row[0];
            computers << row[5];
        }
        // Sorted by the logged time, 4/14, 4/12, 4/10, not by place in the file. The times shown
        // come from lost_at and kept_at, which is why the entry logged on 4/12 also shows 4/14.
        QCOMPARE(order, (QStringList{"備考", "場所", "記録全体"}));
        // The replaced change, then the one kept; an earlier line knows one time.
        QCOMPARE(times, (QStringList{"4/14 10:40 → 10:42", "4/14 10:40 → 10:42", "4/10 17:58"}));
        // The computer named is the one whose value was replaced, lost_on, not kept_on. A whole
        // record carries neither, hence the dash.
        QCOMPARE(computers, (QStringList{"KAICHO-NOTE", "KAICHO-NOTE", "—"}));
    }

    void a_sealed_log_is_read_with_the_runs_key() {
        QVERIFY(crypto::init());
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        // set_key receives the address of this local, so the key has to stay in scope until
        // set_key(nullptr) below.
        const crypto::Key key = crypto::Key::random();
        sealed_files::set_key(&key);
        const QByteArray line =
            log_line("2025-04-14T10:44:00", "会員", "高橋 明美", "m1", field_json("members", "note", R"("a")", R"("b")"));
        QVERIFY(write_log(*env.dm, sealed_files::stored_form(line, env.dm->conflict_log_path())));
        // Makes sure the log on disk is really sealed; otherwise the read below would prove
        // nothing about the key.
        QVERIFY(sealed_files::is_sealed_file(env.dm->conflict_log_path()));
        QString error;
        std::vector<ConflictEntry> entries = ConflictLog(*env.dm).entries(&error);
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].lost_text, QStringLiteral("b"));

        // Without the key it cannot be read, and says so.
        sealed_files::set_key(nullptr);
        // The file is the same as before and only the key is missing. An empty list alone would
        // look like a log without conflicts, so the error text has to be filled in.
        entries = ConflictLog(*env.dm).entries(&error);
        QVERIFY(entries.empty());
        QVERIFY(!error.isEmpty());
    }

    // The value goes back as a change made now, so that it is the later change
    // when the other computer merges; the saved document says so.
    void putting_back_is_a_new_change_saved_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("kind");  // "settings" or a record kind
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");  // JSON; empty: the key is gone
        QTest::addColumn<QString>("times");     // where its time is: "field_times", "removed", "settings_times", ""
        QTest::addColumn<QString>("time_key");

        const char* t = "2025-04-14T10:44:00";
        QTest::newRow("a plain field")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "note", R"("平日午後可")", R"("土曜も可")"))
            << "members" << "m1" << "note" << QByteArray(R"("土曜も可")") << "field_times" << "note";
        // A null lost value means the field did not exist, so the key itself is taken out of the
        // record. The time is still written under field_times, or the removal would carry no time
        // for a later merge to compare.
        QTest::newRow("a field removed")
            << log_line(t, "会員", "高橋 明美", "m1", field_json("members", "note", R"("平日午後可")", "null"))
            << "members" << "m1" << "note" << QByteArray() << "field_times" << "note";
        // The new child goes after 湊, and the time is filed under children|花子, so only this child
        // is marked as changed, not the whole list.
        QTest::newRow("a child added back after the one there")
            << log_line(t, "会員", "高橋 明美", "m1",
                        field_json("members", "children|花子", "null", R"({"name":"花子","grade":"2年"})"))
            << "members" << "m1" << "children"
            << QByteArray(R"([{"name":"湊","grade":"2年"},{"name":"花子","grade":"2年"}])") << "field_times"
            << "children|花子";
        // The key matches a child already in the list, so the entry is replaced where it stands,
        // from 2年 to 3年, and no second 湊 appears.
        QTest::newRow("a child changed in its place")
            << log_line(t, "会員", "高橋 明美", "m1",
                        field_json("members", "children|湊", R"({"name":"湊","grade":"2年"})",
                                   R"({"name":"湊","grade":"3年"})"))
            << "members" << "m1" << "children" << QByteArray(R"([{"name":"湊","grade":"3年"}])") << "field_times"
            << "children|湊";
        // Taking an entry out of a list records its time under removed instead of field_times,
        // since the entry is no longer there.
        QTest::newRow("a photo removed again")
            << log_line(t, "行事", "運動会", "e1",
                        field_json("events", "photos|/old/IMG_0012.jpg", R"({"path":"/old/IMG_0012.jpg","caption":""})",
                                   "null"))
            << "events" << "e1" << "photos" << QByteArray("[]") << "removed" << "photos|/old/IMG_0012.jpg";
        // An attendance mark carries its own updated_at. The old 10:40 is replaced by the fake
        // clock's time, and the empty times column tells the test that there is no separate map to
        // check.
        QTest::newRow("an attendance mark, timed by itself")
            << log_line(t, "行事", "運動会", "e1",
                        field_json("events", "attendance|m1", R"({"member_id":"m1","status":"欠席"})",
                                   R"({"member_id":"m1","status":"出席","updated_at":"2025-04-14T10:40:00"})"))
            << "events" << "e1" << "attendance"
            << QByteArray(R"([{"member_id":"m1","status":"出席","updated_at":"2025-04-15T10:30:00"}])") << "" << "";
        // The times of settings are kept at the top level of the document, beside the settings
        // object and not inside it.
        QTest::newRow("a setting")
            << log_line(t, "設定", "", "", field_json("settings", "pta_name", R"("青空小PTA")", R"("青空小学校PTA")"))
            << "settings" << "" << "pta_name" << QByteArray(R"("青空小学校PTA")") << "settings_times" << "pta_name";
    }

    void putting_back_is_a_new_change_saved() {
        QFETCH(QByteArray, line);
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, times);
        QFETCH(QString, time_key);
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        const ConflictEntry e = only_entry(*env.dm, line);
        QVERIFY(e.restorable);
        // Writes are compared with this count, so the check concerns put_back alone: one call must
        // save exactly once.
        const int writes = env.writes;
        QString error;
        QVERIFY2(ConflictLog(*env.dm).put_back(e, &error), qPrintable(error));
        QCOMPARE(env.writes, writes + 1);

        const bool setting = kind == QLatin1String("settings");
        const QJsonObject doc = saved(*env.dm);
        const QJsonObject holder = setting ? doc.value(QStringLiteral("settings")).toObject() : saved_record(*env.dm, kind, id);
        // An empty expectation asks for the key to be absent. A key left behind with null in it
        // would fail here.
        if (value.isEmpty()) {
            QVERIFY(!holder.contains(key));
        } else {
            // QJsonDocument parses only an object or an array at the top level, so the bare value
            // is wrapped in brackets and taken out again as element 0.
            const QJsonValue expected = QJsonDocument::fromJson("[" + value + "]").array().at(0);
            QCOMPARE(holder.value(key), expected);
        }
        const QJsonObject time_holder = setting ? doc : holder;
        // For a record the whole is stamped as well as the field; a setting has no updated_at to
        // check.
        if (!setting) QCOMPARE(holder.value(QStringLiteral("updated_at")).toString(), kNow);
        if (!times.isEmpty()) QCOMPARE(time_holder.value(times).toObject().value(time_key).toString(), kNow);

        // It now reads as back in place; asked again, nothing is written.
        const std::vector<ConflictEntry> after = ConflictLog(*env.dm).entries();
        // Putting back does not remove the line from the log. The entry stays and only its
        // judgement changes.
        QCOMPARE(after.size(), size_t(1));
        QVERIFY(!after[0].restorable);
        // A value already in place counts as success although restorable is false, whereas the
        // refusals tested further down return false. The write count shows that nothing was saved
        // again.
        QVERIFY(ConflictLog(*env.dm).put_back(after[0], &error));
        QCOMPARE(env.writes, writes + 1);
    }

    void what_is_never_put_back_changes_nothing_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("why");
        const char* t = "2025-04-14T10:44:00";
        // The document's own hash is empty, so the logged value does differ from it. The refusal
        // must come from the kind of setting, not from the values being equal.
        QTest::newRow("the password")
            << log_line(t, "設定", "", "", field_json("settings", "password_hash", R"("")", R"("5e88489")"))
            << "パスワード";
        QTest::newRow("the password turned on")
            << log_line(t, "設定", "", "", field_json("settings", "password_enabled", "false", "true")) << "パスワード";
        QTest::newRow("an encryption key")
            << log_line(t, "設定", "", "", field_json("settings", "encryption_export_notice", "null", "true"))
            << "暗号化";
        // The expected reason includes the title, which is known only from the log line because e9
        // is not in the document.
        QTest::newRow("a record deleted since")
            << log_line(t, "行事", "秋のバザー", "e9", field_json("events", "location", R"("体育館")", R"("多目的室")"))
            << "「秋のバザー」は削除";
        QTest::newRow("an earlier version's whole record")
            << log_line(t, "会員", "佐藤 美咲", "m2", R"({"id":"m2","parent_name":"佐藤 美咲","note":"夕方以降"})")
            << "記録全体";
    }

    void what_is_never_put_back_changes_nothing() {
        QFETCH(QByteArray, line);
        QFETCH(QString, why);
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        const ConflictEntry e = only_entry(*env.dm, line);
        QVERIFY(!e.restorable);
        // The raw bytes are kept, so even a save that changed only formatting or a time would be
        // noticed.
        const QByteArray before = read_bytes(env.dm->path());
        QString error;
        QVERIFY(!ConflictLog(*env.dm).put_back(e, &error));
        QVERIFY2(error.contains(why), qPrintable(error));
        // The count is compared with zero and not with an earlier value, so setting up the
        // environment must not save either.
        QCOMPARE(env.writes, 0);
        QCOMPARE(read_bytes(env.dm->path()), before);
        // Looks at the store in memory too, as a change made there without a save would leave the
        // file untouched.
        QCOMPARE(env.dm->settings().get_settings().password_enabled(), false);
    }

    void a_file_goes_back_only_while_it_is_there() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        // The path lies in the temporary folder and is known only at run time, so the log line has
        // to be assembled around it.
        const QString file = env.tmp.filePath(QStringLiteral("案内.pdf"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
        }
        // QJsonDocument builds the value so that the path is escaped correctly, whatever
        // characters the temporary folder contains.
        const QByteArray entry = QJsonDocument(QJsonObject{{QStringLiteral("path"), file},
                                                           {QStringLiteral("caption"), QStringLiteral("当日の案内")}})
                                     .toJson(QJsonDocument::Compact);
        const QByteArray line = log_line("2025-04-14T10:44:00", "行事", "運動会", "e1",
                                         field_json("events", "pdfs|x", "null", entry).replace(
                                             "pdfs|x", "pdfs|" + file.toUtf8()));
        QVERIFY(QFile::remove(file));
        // The file was removed just before, so the entry is refused at reading and again by
        // put_back, with no write.
        ConflictEntry e = only_entry(*env.dm, line);
        QVERIFY(!e.restorable);
        QString error;
        QVERIFY(!ConflictLog(*env.dm).put_back(e, &error));
        QCOMPARE(env.writes, 0);

        // An empty file is enough, since the check asks whether the file is there and not what it
        // contains.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The log is read again because the entry above still carries the judgement from when the
        // file was gone.
        e = only_entry(*env.dm, line);
        QVERIFY(e.restorable);
        QVERIFY2(ConflictLog(*env.dm).put_back(e, &error), qPrintable(error));
        const QJsonArray pdfs = saved_record(*env.dm, QStringLiteral("events"), QStringLiteral("e1"))
                                    .value(QStringLiteral("pdfs"))
                                    .toArray();
        QCOMPARE(pdfs.size(), 1);
        QCOMPARE(pdfs[0].toObject().value(QStringLiteral("caption")).toString(), QStringLiteral("当日の案内"));
    }

    void a_record_deleted_after_the_list_was_read_is_not_put_back() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        const ConflictEntry e = only_entry(
            *env.dm, log_line("2025-04-14T10:44:00", "会員", "高橋 明美", "m1",
                              field_json("members", "note", R"("平日午後可")", R"("土曜も可")")));
        // The entry was read while m1 still existed, so its flag is out of date after the
        // deletion. put_back has to look at the store again and not rely on the flag.
        QVERIFY(e.restorable);
        env.dm->members().delete_member(QStringLiteral("m1"));
        // Taken after the deletion, so a save made by delete_member is not counted against
        // put_back.
        const int writes = env.writes;
        QString error;
        QVERIFY(!ConflictLog(*env.dm).put_back(e, &error));
        QCOMPARE(error, QStringLiteral("「高橋 明美」は削除されているため、元に戻せません。"));
        QCOMPARE(env.writes, writes);
        QVERIFY(!env.dm->members().get_member_by_id(QStringLiteral("m1")));
    }

    void the_button_says_when_there_is_nothing_to_list() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        env.open();
        auto* button = env.w<QPushButton>("conflict_log_button");
        QCOMPARE(button->text(), QStringLiteral("📋 競合の記録…"));
        // No log yet, then a log without a line that can be read.
        for (const QByteArray& log : {QByteArray(), QByteArray("\n2025\t会員\n")}) {
            if (!log.isEmpty()) QVERIFY(write_log(*env.dm, log));
            // Cleared on each pass so that the count of one refers to this click.
            env.fake.messages.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(env.fake.messages.size(), size_t(1));
            QCOMPARE(env.fake.messages[0].kind, QStringLiteral("info"));
            QCOMPARE(env.fake.messages[0].text, QStringLiteral("競合した変更はまだありません。"));
        }
    }

    void a_value_is_put_back_from_the_list() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        // The lines are written oldest first: a deleted event, a member's note and a setting. The
        // dialog has to show them in reverse, and each takes a different path in use_the_list.
        QVERIFY(write_log(
            *env.dm,
            log_line("2025-04-12T09:14:03", "行事", "秋のバザー", "e9",
                     field_json("events", "location", R"("体育館")", R"("多目的室")")) +
                log_line("2025-04-13T10:44:00", "会員", "高橋 明美", "m1",
                         field_json("members", "note", R"("平日午後可")", R"("平日午後可。土曜の見守りも可")")) +
                log_line("2025-04-14T16:30:45", "設定", "", "",
                         field_json("settings", "pta_name", R"("青空小PTA")", R"("青空小学校PTA")"))));
        env.open();
        bool inside = false;
        // The click below does not return while the modal dialog is open, so the work inside is
        // scheduled beforehand and runs from the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Without a dialog the callback gives up and inside stays false, which the check after
            // the click reports.
            if (!dialog) return;
            inside = true;
            // A failed check in there returns only from the helper, so the dialog is still closed
            // and the click can return instead of hanging the run.
            use_the_list(env, dialog);
            dialog->close();
        });
        QTest::mouseClick(env.w<QPushButton>("conflict_log_button"), Qt::LeftButton);
        QVERIFY(inside);

        // The screens read the store again: the settings show the name put back.
        QCOMPARE(env.w<QLineEdit>("pta_name_entry")->text(), QStringLiteral("青空小学校PTA"));
        QVERIFY(env.app->windowTitle().contains(QStringLiteral("青空小学校PTA")));
        // Saved: a store opened afresh reads both values.
        env.app.reset();
        // The window goes first and the store second, as the screens work on the store. Only then
        // is the folder opened again, so the values below can come only from disk.
        env.dm.reset();
        const auto reopened = kestrova::testing::make_store(env.tmp.path());
        QCOMPARE(reopened->settings().get_settings().pta_name(), QStringLiteral("青空小学校PTA"));
        QCOMPARE(reopened->members().get_member_by_id(QStringLiteral("m1")).note(),
                 QStringLiteral("平日午後可。土曜の見守りも可"));
    }

    void the_preview_names_at_most_five_files_not_found_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("見つからないファイル（統合しても表示されません）: \n");
        // With nothing missing the text is empty, without even the heading.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("two") << 2 << head + "運動会: IMG_1.jpg\n運動会: IMG_2.jpg";
        // Five is still within the limit, so all are named and no remainder line follows.
        QTest::newRow("five") << 5
                              << head + "運動会: IMG_1.jpg\n運動会: IMG_2.jpg\n運動会: IMG_3.jpg\n運動会: IMG_4.jpg\n"
                                        "運動会: IMG_5.jpg";
        // Seven names exceed the limit by two, so five are listed and the last line says ほか 2件.
        QTest::newRow("seven") << 7
                               << head + "運動会: IMG_1.jpg\n運動会: IMG_2.jpg\n運動会: IMG_3.jpg\n運動会: IMG_4.jpg\n"
                                         "運動会: IMG_5.jpg\nほか 2件";
    }

    void the_preview_names_at_most_five_files_not_found() {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QStringList missing;
        // Numbered names in rising order show that the first five are kept in the order given.
        for (int i = 1; i <= count; ++i) missing << QStringLiteral("運動会: IMG_%1.jpg").arg(i);
        QCOMPARE(missing_files_text(missing), expected);
    }

    // A copy brought on a stick without its photos: the preview says which will not show.
    void the_preview_of_a_file_warns_of_its_missing_photos() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        const QString stick = env.tmp.filePath(QStringLiteral("stick/pta_data.json"));
        // The stick folder does not exist yet, and opening a file for writing does not create its
        // parent folder.
        QDir().mkpath(QFileInfo(stick).absolutePath());
        {
            QFile f(stick);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"events": [{"id": "e7", "title": "秋の遠足", "date": "2025-10-10",
                        "photos": [{"path": "/media/old/IMG_0012.jpg", "caption": ""}],
                        "created_at": "2025-04-10T09:00:00"}]})");
        }
        env.open();
        // The choice of file is prepared in advance, because the file dialog is answered by the
        // fake desktop during the click.
        env.fake.open_answers = {QStringList{stick}};
        QString shown;
        bool inside = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            inside = true;
            // The text is copied while the dialog still exists; the comparison happens after it
            // has gone.
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("merge_missing_files"))) shown = label->text();
            // Rejecting leaves the preview without merging, since only its warning is under test.
            dialog->reject();
        });
        QTest::mouseClick(env.w<QPushButton>("merge_file_button"), Qt::LeftButton);
        QVERIFY(inside);
        // The title comes from the file being brought in, as the open document has no such event,
        // and the path is cut down to its file name.
        QCOMPARE(shown, QStringLiteral("見つからないファイル（統合しても表示されません）: \n秋の遠足: IMG_0012.jpg"));
    }

    // The box after a merge names the button that puts values back, and only when
    // there are values to put back: a deleted record does not come back from there.
    void the_merge_box_points_to_the_list_only_for_replaced_values() {
        // The notice is filled by hand and passed straight to replaced_text, so no screen or merge
        // is needed.
        MergeNotice both;
        both.replaced << QStringLiteral("高橋 明美の備考: 他のパソコンの変更（10:42）を採用しました");
        both.deletions << QStringLiteral("佐藤 美咲: 他のパソコンで削除されました（10:18）。こちらの変更は削除より前のため取り消されました");
        // Split into lines so that the order shows: replaced values first, then the deletions
        // under their own heading, and the pointer to the list last, with empty lines between the
        // parts.
        QCOMPARE(replaced_text(both).split(QLatin1Char('\n')),
                 (QStringList{"このパソコンで保存した次の変更は、他のパソコンでその後に行われた変更に置き換わりました。",
                              "・高橋 明美の備考: 他のパソコンの変更（10:42）を採用しました", "", "削除と変更が重なった記録:",
                              "・佐藤 美咲: 他のパソコンで削除されました（10:18）。こちらの変更は削除より前のため取り消されました",
                              "", "置き換わる前の値は、「設定」の「競合の記録」から元に戻せます。"}));
        // With deletions alone the pointer would lead nowhere useful, so its wording must not
        // appear at all.
        MergeNotice deletions_only;
        deletions_only.deletions = both.deletions;
        QVERIFY(!replaced_text(deletions_only).contains(QStringLiteral("競合の記録")));
    }

private:
    // Called from the timer in a_value_is_put_back_from_the_list, while the dialog is open. It is
    // not a slot, so Qt Test does not run it as a test. The steps build on one another: the
    // refused entry, the answer no, the answer yes, and finally the setting, whose new value the
    // caller then looks for on the screen and on disk.
    void use_the_list(ScreenEnv& env, QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("競合の記録"));
        auto* table = dialog->findChild<QTreeWidget*>(QStringLiteral("conflict_table"));
        auto* put_back = dialog->findChild<QPushButton*>(QStringLiteral("put_back_button"));
        auto* why_not = dialog->findChild<QLabel*>(QStringLiteral("conflict_why_not"));
        // The pointers are used without further checks from here on, so a renamed widget has to
        // stop the helper at this point.
        QVERIFY(table && put_back && why_not);
        QCOMPARE(put_back->text(), QStringLiteral("↩️ この値に戻す"));
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c) headers << table->headerItem()->text(c);
        QCOMPARE(headers, (QStringList{"日時", "記録", "項目", "残った値", "置き換わった値", "パソコン"}));
        QCOMPARE(table->topLevelItemCount(), 3);
        // The newest first, and chosen.
        QCOMPARE(table->currentItem(), table->topLevelItem(0));
        QCOMPARE(table->topLevelItem(0)->text(2), QStringLiteral("PTA名"));
        QVERIFY(put_back->isEnabled());

        // A record deleted since: the button is off and the reason is shown.
        table->setCurrentItem(row_with(table, 1, QStringLiteral("イベント: 秋のバザー")));
        QVERIFY(!put_back->isEnabled());
        QVERIFY(why_not->text().contains(QStringLiteral("削除")));

        // いいえ changes nothing; はい puts the value back and says so.
        table->setCurrentItem(row_with(table, 1, QStringLiteral("会員: 高橋 明美")));
        QVERIFY(put_back->isEnabled());
        QVERIFY(why_not->text().isEmpty());
        // The list of answers is replaced, not added to, so exactly one answer is ready for the
        // next question.
        env.fake.answers = {false};
        QTest::mouseClick(put_back, Qt::LeftButton);
        QCOMPARE(env.fake.messages.back().kind, QStringLiteral("question"));
        // Only the beginning is compared, as the text may go on after the question itself.
        QVERIFY(env.fake.messages.back().text.startsWith(
            QStringLiteral("「高橋 明美の備考」を「平日午後可。土曜の見守りも可」に戻しますか？")));
        // Still the fixture's note: the question was asked, but answering no must not touch the
        // store.
        QCOMPARE(env.dm->members().get_member_by_id(QStringLiteral("m1")).note(), QStringLiteral("平日午後可"));
        env.fake.answers = {true};
        QTest::mouseClick(put_back, Qt::LeftButton);
        QCOMPARE(env.dm->members().get_member_by_id(QStringLiteral("m1")).note(),
                 QStringLiteral("平日午後可。土曜の見守りも可"));
        // Success is reported as a passing notice and not as a message box to be closed.
        QCOMPARE(env.fake.notices.back(), QStringLiteral("元に戻しました: 高橋 明美の備考"));
        // It stays listed and chosen, now as back in place.
        QCOMPARE(table->currentItem()->text(1), QStringLiteral("会員: 高橋 明美"));
        // The entry is judged again after the change, so the button turns off while the same row
        // stays selected.
        QVERIFY(!put_back->isEnabled());
        QCOMPARE(why_not->text(), QStringLiteral("今の値がすでにこの値です。"));

        // Found by the item column this time, because the record column of a setting says only 設定.
        table->setCurrentItem(row_with(table, 2, QStringLiteral("PTA名")));
        env.fake.answers = {true};
        QTest::mouseClick(put_back, Qt::LeftButton);
        // Only the first line of the question is compared; section returns the part before the
        // first line break.
        QCOMPARE(env.fake.messages.back().text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("「設定のPTA名」を「青空小学校PTA」に戻しますか？"));
        QCOMPARE(env.dm->settings().get_settings().pta_name(), QStringLiteral("青空小学校PTA"));
        // Covers the whole visit to the dialog: none of the steps above may have raised an error
        // box.
        QCOMPARE(env.fake.of_kind(QStringLiteral("error")).size(), size_t(0));
    }
};

// The tests open real widgets, so main has to create a QApplication, which this macro does when Qt
// Widgets is in use.
QTEST_MAIN(TestConflictList)
#include "tst_conflict_list.moc"
