#pragma once
// The member list's data, out of the widgets: every member's display texts and
// search key, built once per refresh, then filtered and ordered per keystroke or
// menu choice. The screen only shows what these return.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kestrova {

class DataManager;
class Member;

// The prefix of a leaving family's parent name (youngest child in 6年).
extern const QString LEAVING_MARK;
// The prefix of a retired family's parent name (left at a school-year advance).
extern const QString RETIRED_MARK;

struct MemberRow {
    QString id;
    // Shown left to right: parent name (with the leaving mark), children, position, department, note.
    std::array<QString, 5> cells;
    QString department;  // the department's name, for its filter
    QString search_key;  // parent name, children and department, folded (member_search_text)
    QString reading_key;  // the readings, folded (member_reading_text)
    QString plain_name;  // the stored parent name, for ties in 五十音順
    QByteArray gojuon_key;  // of the parent's reading; empty when none (sorted after the others)
    int grade_rank = -1;  // of the youngest grade among GRADES; -1 when none is valid
    int position_rank = 0;  // among POSITIONS; unknown positions after them
    bool leaving = false;  // active, youngest child in 6年
    bool retired = false;  // `active` false
};

// Every member, as the store orders them, retired members included.
std::vector<MemberRow> build_member_rows(const DataManager& dm);

// 役職順, 昇順(6年→1年), 降順(1年→6年), 五十音順 (the menu's order).
enum class MemberOrder { ByPosition, OldestFirst, YoungestFirst, Gojuon };

// The member search, for every screen that finds members by what the user types.
// Width (NFKC), case and kana are folded on both sides, so "３年" finds 3年 and
// "ﾔﾏﾀﾞ", "ヤマダ" and "やまだ" find a member whose reading is やまだ.
// The folded text of the parent name, the children text and the department name,
// joined (a search may span them, as the member list's always could).
QString member_search_text(const Member& m, const QString& department_name);
// The folded readings of the parent and the children, each without its spaces.
QString member_reading_text(const Member& m);
// What the user typed, folded the same way, with grades in the roster spellings
// ("6年生", "小3") as the list writes them; not trimmed (a typed space counts).
QString fold_member_query(const QString& typed);
// True when the folded query is empty or found in the names or in a reading.
bool member_search_matches(const QString& search_text, const QString& reading_text, const QString& folded_query);

enum class MemberStatus { Any, Active, Retired };  // すべて, 在籍のみ, 退会済みのみ

struct MemberFilter {
    QString search;      // fold_member_query of the typed text; empty: all
    QString position;    // null: any
    QString department;  // department name; null: any
    MemberStatus status = MemberStatus::Any;
};

// The rows that pass `filter`, in `order` (stable), as indexes into `rows`.
std::vector<int> filter_member_rows(const std::vector<MemberRow>& rows, const MemberFilter& filter,
                                    MemberOrder order);

// The order the member list was last shown in. The member list's documents (the
// CSV export and the PDF) follow it when it is 五十音順, and otherwise keep the
// store's order.
MemberOrder chosen_member_order();
void set_chosen_member_order(MemberOrder order);
// The members (all, or active only) in the order of the member list's documents.
std::vector<Member> members_for_documents(const DataManager& dm, bool active_only);

// The CSV rows of the member list: the header, then every member in the order of
// members_for_documents, retired members included. When any member has a
// reading, a last column "ふりがな" holds the parent's.
QStringList member_headings();
std::vector<QStringList> member_csv_rows(const DataManager& dm);

}  // namespace kestrova
