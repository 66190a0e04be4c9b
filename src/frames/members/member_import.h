#pragma once
// Importing members from a roster in the member list's CSV form: what each row of
// the file would become, which rows cannot be stored and why, which look like
// members already stored, and storing the chosen rows in one write.
//
// Headings are matched after trimming and width folding (NFKC) with spaces
// removed, in any column order: 保護者名 (required), 児童名(学年) or 児童名,
// 役職, 専門部 or 所属専門部, 備考 or メモ. The heading row may follow a few
// title rows. A row is a duplicate when a stored member has the same parent name
// and the same children (names and grades, in any order).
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
    QString parent_name;
    QString children_text;  // as the file has it
    std::vector<Child> children;
    QString position;    // "一般会員" when the file leaves it empty
    QString department;  // the name as the file has it
    QString department_id;  // of the stored department of that name; empty when none or new
    bool new_department = false;
    QString note;
    QStringList problems;  // why the row cannot be stored, in Japanese
    bool duplicate = false;
    bool childless = false;  // no child given: stored as a retired member
    bool storable() const { return problems.isEmpty(); }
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

// Stores `rows` (each must be storable) as new members in one write of the
// document, creating first the departments they name that do not exist yet;
// childless rows become retired members.
// Rows with a new department are stored without one when `create_departments` is
// false. Returns the number of members added.
int import_members(DataManager& dm, const std::vector<ImportRow>& rows, bool create_departments);

}  // namespace kestrova
