#pragma once
// Importing members from a roster in the member list's CSV form: what each row of
// the file would become, which rows cannot be stored and why, which look like
// members already stored, and storing the chosen rows in one write.
//
// Headings are matched after trimming and width folding (NFKC) with spaces
// removed, in any column order: 保護者名 (required), 児童名(学年) or 児童名,
// 役職, 専門部 or 所属専門部, 備考 or メモ; and from the rosters schools send:
// ふりがな / フリガナ / よみ / 読み (the parent's reading), 児童ふりがな (the
// child's), 学年 and 組. The heading row may follow a few title rows.
//
// With a 学年 column the file has one row per child: rows of the same parent
// (same folded name, and the same reading where both give one) become one member
// with all the children, and 組 is kept in the note. A child may be written
// "太郎（たろう）(3年)"; siblings in one cell are split (roster_forms.h).
//
// A row is a duplicate when a stored member, or an earlier row of the file, has
// the same parent name after folding spaces and width, the same children (names
// and grades, in any order) and no other reading.
//
// Rows of one family stand or fall together: when one of them cannot be stored,
// none is, and the family's row gives every reason with the line it comes from.
//
// A row whose parent is a stored active family (name and reading folded) and
// whose children include all of that family's children (by name) is an update:
// it adds the children the family lacks and sets the grades the file gives, and
// changes nothing else of the stored family (a roster's empty office must not
// undo one). Next spring's roster lists a family with its new 1年 child.
//
// A row without children is a family that has left (the export lists retired
// members with an empty children cell): it is never stored as an active member.
// It waits unchosen in the preview and, when chosen, is stored as retired.

#include <QString>
#include <QStringList>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

struct ImportRow {
    int line = 0;  // the row's number in the file, the heading row being counted
    QList<int> lines;  // every row of the file that made this one (one per child in a per-child roster)
    QString parent_name;
    QString parent_kana;  // hiragana; empty when the file gives none
    QString children_text;  // as the file has it
    std::vector<Child> children;
    QString position;    // "一般会員" when the file leaves it empty
    QString department;  // the name as the file has it
    QString department_id;  // of the stored department of that name; empty when none or new
    bool new_department = false;
    QString note;
    QStringList problems;  // why the row cannot be stored, in Japanese
    bool duplicate = false;
    QString duplicate_of;  // why it is one: "登録済みの会員と同じです" or the earlier row of the file
    QString department_hint;  // for a new department: the stored ones it could mean
    bool childless = false;  // no child given: stored as a retired member
    QString update_of;  // the id of the stored family this row updates; empty for a new family
    std::vector<Child> added_children;  // an update's children that the stored family lacks
    QStringList grade_changes;  // an update's grades that change: "花子 5年→6年"
    bool storable() const { return problems.isEmpty(); }
    bool update() const { return !update_of.isEmpty(); }
};

struct ImportPlan {
    QString error;  // why the file as a whole cannot be imported; empty when it can
    std::vector<ImportRow> rows;
    QStringList new_departments;  // names the rows need, in order of first use
};

// The plan for the rows of a CSV file (heading row included).
ImportPlan plan_member_import(const std::vector<QStringList>& csv_rows, const DataManager& dm);
// Reads, decodes and plans the file at `path`.
ImportPlan read_member_csv(const QString& path, const DataManager& dm);

// Stores `rows` (each must be storable) in one write of the document: new
// members, creating first the departments they name that do not exist yet
// (childless rows become retired members), and the updates of stored families.
// Rows with a new department are stored without one when `create_departments` is
// false.
struct ImportCounts {
    int added = 0;    // new members
    int updated = 0;  // stored families that an update changed
};
ImportCounts import_members(DataManager& dm, const std::vector<ImportRow>& rows, bool create_departments);

}  // namespace kestrova
