#pragma once
// The member list's data, out of the widgets: every member's display texts and
// search key, built once per refresh, then filtered and ordered per keystroke or
// menu choice. The screen only shows what these return.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kestrova {

class DataManager;

// The prefix of a leaving family's parent name (youngest child in 6年).
extern const QString LEAVING_MARK;
// The prefix of a retired family's parent name (left at a school-year advance).
extern const QString RETIRED_MARK;

struct MemberRow {
    QString id;
    // Shown left to right: parent name (with the leaving mark), children, position, department, note.
    std::array<QString, 5> cells;
    QString department;  // the department's name, for its filter
    QString search_key;  // parent name, children and department, lower case
    int grade_rank = -1;  // of the youngest grade among GRADES; -1 when none is valid
    int position_rank = 0;  // among POSITIONS; unknown positions after them
    bool leaving = false;  // active, youngest child in 6年
    bool retired = false;  // `active` false
};

// Every member, as the store orders them, retired members included.
std::vector<MemberRow> build_member_rows(const DataManager& dm);

enum class MemberOrder { ByPosition, OldestFirst, YoungestFirst };  // 役職順, 昇順(6年→1年), 降順(1年→6年)

enum class MemberStatus { Any, Active, Retired };  // すべて, 在籍のみ, 退会済みのみ

struct MemberFilter {
    QString search;      // lower-cased substring of the search key; empty: all
    QString position;    // null: any
    QString department;  // department name; null: any
    MemberStatus status = MemberStatus::Any;
};

// The rows that pass `filter`, in `order` (stable), as indexes into `rows`.
std::vector<int> filter_member_rows(const std::vector<MemberRow>& rows, const MemberFilter& filter,
                                    MemberOrder order);

// The CSV rows of the member list: the header, then every member as the store
// orders them, retired members included.
QStringList member_headings();
std::vector<QStringList> member_csv_rows(const DataManager& dm);

}  // namespace kestrova
