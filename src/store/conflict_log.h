#pragma once
// The values a merge with another computer did not keep, as the officer reads
// them, and putting one back. A face over the store's conflict log
// (DataManager::conflict_log_path, sealed while the records are encrypted).
//
// Each line of the log is one value not kept:
//   logged_at \t kind label \t record name \t record id \t JSON
// where JSON is {"kind", "field", "kept", "lost", "kept_at", "lost_at", "lost_on",
// "kept_on"} ("kind" "settings" for a settings key, "field" "" for a whole record).
// Lines written by earlier versions carry the whole record not kept as JSON.

#include <QByteArray>
#include <QString>
#include <vector>

namespace kestrova {

class DataManager;

struct ConflictEntry {
    int line = -1;            // its line in the log (0 first)
    QString logged_at;        // when the merge logged it
    QString kind;             // "members", ..., "settings"; "" when the line does not say
    QString kind_label;       // "会員", ..., "設定"
    QString record_id;
    QString name;             // what the officer knows the record by (a fee record: the family and year)
    QString field;            // "note", "children|花子", a settings key; "" for a whole record
    QString field_label;      // "備考", "子ども（花子）", "出欠（高橋 明美）", ...
    QString kept_text;        // the value kept, as text ("（なし）" when absent)
    QString lost_text;        // the value not kept
    QString kept_at, lost_at; // the times of the two changes
    QString lost_on;          // which computer's value was not kept (its name; "" on older lines)
    QString kept_on;
    QByteArray lost_json;     // the value not kept as the log holds it: what put_back sets
    // The record or setting is there (and a photo's or file's file): the lost value
    // can be put back.
    bool restorable = false;
    QString why_not;          // when not restorable, why (Japanese, for the officer)
};

// "備考" for ("members", "note"), "子ども（花子）" for ("members", "children|花子"),
// "PTA名" for ("settings", "pta_name"); the key itself for one it does not know.
QString field_label(const QString& kind, const QString& field);

class ConflictLog {
public:
    explicit ConflictLog(DataManager& dm) : dm_(dm) {}
    // Every entry of the log, newest first; empty when there is no log or it cannot
    // be read (`error` then says why). Lines that cannot be read are left out. An
    // entry whose value is already back in place reads as not restorable.
    std::vector<ConflictEntry> entries(QString* error = nullptr) const;
    // Puts the value not kept back as a new change (timed now, so it travels to the
    // other computer as the later change) and saves. False with `error` when the
    // record is gone or the entry cannot be put back (a whole record, the password or
    // the encryption settings). True without a write when the value is already there.
    bool put_back(const ConflictEntry& entry, QString* error = nullptr);

private:
    DataManager& dm_;
};

}  // namespace kestrova
