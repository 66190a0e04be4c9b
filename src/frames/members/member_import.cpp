/*
 * Turns a roster CSV into a plan of rows to add, update, pass over as duplicates or refuse, and
 * then stores the rows handed back. Reading a file ends in the planning step, which only reads the
 * store; the import step is the one that writes. Planning takes two passes: the first parses each
 * row and merges per-child rows into families, the second compares the finished families with the
 * store and with each other. The second pass must wait for the first, because its keys are built
 * from complete child lists. Refused rows stay in the plan with their reasons, and the import
 * skips them.
 */
#include "frames/members/member_import.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "frames/members/roster_forms.h"
#include "output/csv_reader.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"

namespace kestrova {

namespace {

// The values index the `columns` array in plan_member_import, which holds the cell position of
// each heading or -1, so ColumnCount has to stay last.
enum Column { ColParent, ColChildren, ColPosition, ColDepartment, ColNote, ColKana, ColChildKana, ColGrade, ColClass,
              ColumnCount };

// NFKC turns full-width forms into plain ones: 「児童名（学年）」 becomes "児童名(学年)" and "２" becomes "2".
// Text compared with a folded string must therefore be written with half-width brackets and
// digits.
QString fold(const QString& s) {
    QString t = s.normalized(QString::NormalizationForm_KC).trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x3000));
    return t;
}

bool is_reading_word(const QString& h) {
    static const QStringList words = {QStringLiteral("ふりがな"), QStringLiteral("フリガナ"), QStringLiteral("よみ"),
                                      QStringLiteral("読み"), QStringLiteral("よみがな"), QStringLiteral("ヨミ")};
    return words.contains(h);
}

// Returns a Column value, or -1 for a heading that is not known, which the caller ignores.
int column_of(const QString& heading) {
    QString h = fold(heading);
    if (h == QStringLiteral("保護者名") || h == QStringLiteral("保護者") || h == QStringLiteral("保護者氏名"))
        return ColParent;
    if (h == QStringLiteral("児童名(学年)") || h == QStringLiteral("児童名") || h == QStringLiteral("児童") ||
        h == QStringLiteral("児童氏名"))
        return ColChildren;
    if (h == QStringLiteral("役職")) return ColPosition;
    if (h == QStringLiteral("専門部") || h == QStringLiteral("所属専門部")) return ColDepartment;
    if (h == QStringLiteral("備考") || h == QStringLiteral("メモ")) return ColNote;
    if (h == QStringLiteral("学年")) return ColGrade;
    if (h == QStringLiteral("組") || h == QStringLiteral("クラス")) return ColClass;
    // Brackets go only now, because the children heading above is compared with them. "保護者名(ふりがな)"
    // becomes "保護者名ふりがな", so one prefix test covers both spellings.
    h.remove(QRegularExpression(QStringLiteral("[()]")));
    for (const QString& who : {QStringLiteral("児童名"), QStringLiteral("児童")}) {
        if (h.startsWith(who) && is_reading_word(h.mid(who.size()))) return ColChildKana;
    }
    // The empty prefix lets a bare "よみ" count as the parent's reading.
    for (const QString& who : {QStringLiteral("保護者名"), QStringLiteral("保護者"), QString()}) {
        if (h.startsWith(who) && is_reading_word(h.mid(who.size()))) return ColKana;
    }
    return -1;
}

// Sorting makes the key independent of the order of the children: 花子 5年 with 太郎 3年 gives the same
// key either way round. Callers split the result at \x1e to look for one child, so the separators
// here and there must agree. The grade is part of the key, so 太郎 2年 and 太郎 3年 are different
// children.
QString child_key(const std::vector<Child>& kids) {
    QStringList parts;
    for (const Child& c : kids) parts << fold_name(c.name) + QLatin1Char('\x1f') + c.grade;
    parts.sort();
    return parts.join(QLatin1Char('\x1e'));
}

// The reading is left out on purpose: a missing reading matches any other, which equal keys cannot
// express. Users of this key check same_reading separately.
QString member_key(const QString& parent, const std::vector<Child>& kids) {
    return fold_name(parent) + QLatin1Char('\x1d') + child_key(kids);
}

// Two readings of one parent: the same (spaces aside), or one of them not given.
bool same_reading(const QString& a, const QString& b) {
    return a.isEmpty() || b.isEmpty() || fold_name(a) == fold_name(b);
}

// "4行目: " before each reason of a row that is one of several of a family.
QStringList with_line(const QStringList& problems, int line) {
    QStringList out;
    for (const QString& p : problems) out << QStringLiteral("%1行目: %2").arg(line).arg(p);
    return out;
}

// Appends to r.children and r.problems. Each sibling is judged on its own, so one cell can give
// several reasons, and a row can be refused while some of its children were read.
void read_children(ImportRow& r, const QString& grade_cell, bool grade_column, const QString& kana_cell) {
    const QStringList parts = split_siblings(r.children_text);
    for (const QString& part : parts) {
        WrittenChild c = read_child(part);
        if (c.name.isEmpty()) r.problems << QStringLiteral("児童名がありません（%1）").arg(part);
        if (!c.bad_grade.isEmpty()) {
            r.problems << QStringLiteral("学年「%1」は1年〜6年のいずれでもありません").arg(c.bad_grade);
            continue;
        }
        // A grade written beside the name wins; the 学年 column only fills a gap. When one cell
        // holds several siblings, each one without a grade gets the column's.
        if (c.grade.isEmpty() && grade_column && !grade_cell.isEmpty()) {
            if (const std::optional<QString> g = read_grade(grade_cell)) {
                c.grade = *g;
            } else {
                r.problems << QStringLiteral("学年「%1」は1年〜6年のいずれでもありません").arg(grade_cell);
                continue;
            }
        }
        if (c.grade.isEmpty()) {
            r.problems << QStringLiteral("「%1」の学年がありません").arg(part);
            continue;
        }
        // The reading column of a per-child row belongs to its one child.
        if (c.kana.isEmpty() && parts.size() == 1) c.kana = normalize_reading(kana_cell);
        r.children.push_back({c.name, c.grade, c.kana});
    }
}

// "2" is 2組; anything else ("B", "ひまわり") as written.
QString class_name(const QString& cell) {
    // Folding first lets a full-width "２" count as digits too. "2組" is not all digits and so does
    // not get a second 組.
    const QString c = fold(cell);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(c).hasMatch() ? c + QStringLiteral("組") : c;
}

// Adds the children of a later row of the same parent into its family.
void merge_into(ImportRow& family, ImportRow&& r) {
    // A refused row refuses its family; each reason keeps the line it comes from.
    if (family.lines.size() == 1) family.problems = with_line(family.problems, family.line);
    family.problems << with_line(r.problems, r.line);
    // Must follow the prefixing above: a single entry in `lines` marks a family not merged before,
    // whose own reasons still lack their line number. Growing the list earlier would leave them
    // without one.
    family.lines << r.line;
    const QStringList had = child_key(family.children).split(QLatin1Char('\x1e'));
    for (Child& c : r.children)
        if (!had.contains(child_key({c}))) family.children.push_back(std::move(c));
    family.children_text += QStringLiteral("、") + r.children_text;
    if (family.parent_kana.isEmpty()) family.parent_kana = r.parent_kana;
    // POSITIONS.last() is also what an empty cell is given, so it yields to a real position from a
    // later row. Between two real positions the first stays. The storable test keeps an unmatched
    // text from being taken over.
    if (family.position == POSITIONS.last() && r.position != POSITIONS.last() && r.storable())
        family.position = r.position;
    // These four fields describe one department and move together, so that a name never ends up
    // with the id or hint of another.
    if (family.department.isEmpty()) {
        family.department = r.department;
        family.department_id = r.department_id;
        family.new_department = r.new_department;
        family.department_hint = r.department_hint;
    }
    if (!r.note.isEmpty() && !family.note.split(QStringLiteral("、")).contains(r.note))
        family.note += (family.note.isEmpty() ? QString() : QStringLiteral("、")) + r.note;
}

// Makes `r` the update of the one stored family among `candidates` (same folded
// name) with its reading whose children are all among the row's; a row that could
// update two families is refused rather than given to either.
void find_update(ImportRow& r, const std::vector<Member>& candidates) {
    int matches = 0;
    for (const Member& m : candidates) {
        if (!same_reading(m.parent_kana(), r.parent_kana)) continue;
        // Children are matched by name alone here, since a changed grade is what an update brings:
        // stored 花子 5年 against 花子 6年 in the row records "花子 5年→6年". The pointers stay valid
        // because r.children is not changed in this loop.
        QHash<QString, const Child*> in_row;
        for (const Child& c : r.children) in_row.insert(fold_name(c.name), &c);
        QStringList changes;
        QSet<QString> stored_names;
        bool all_there = true;
        for (const Child& s : m.children()) {
            const QString name = fold_name(s.name);
            stored_names.insert(name);
            const Child* c = in_row.value(name);
            if (!c) {
                all_there = false;
                break;
            }
            if (c->grade != s.grade) changes << QStringLiteral("%1 %2→%3").arg(s.name, s.grade, c->grade);
        }
        // A stored child that the row does not name means this is another family, or an incomplete
        // list, so the candidate is dropped.
        if (!all_there) continue;
        // A second match leaves the first one's values in `r`; the block after the loop clears
        // them and refuses the row.
        if (++matches > 1) break;
        r.update_of = m.id();
        r.grade_changes = changes;
        r.added_children.clear();
        for (const Child& c : r.children)
            if (!stored_names.contains(fold_name(c.name))) r.added_children.push_back(c);
    }
    if (matches > 1) {
        r.update_of.clear();
        r.added_children.clear();
        r.grade_changes.clear();
        r.problems << QStringLiteral("同じ保護者名と子どもの登録済みの家族が複数あります");
    }
}

}  // namespace

ImportPlan plan_member_import(const std::vector<QStringList>& csv_rows, const DataManager& dm) {
    ImportPlan plan;
    if (csv_rows.empty()) {
        plan.error = QStringLiteral("ファイルにデータがありません。");
        return plan;
    }
    // The heading row: the first of the first five rows that names the parent column.
    int heading = -1;
    int columns[ColumnCount];
    for (int i = 0; i < int(std::min<size_t>(csv_rows.size(), 5)) && heading < 0; ++i) {
        // Reset for each candidate row, so that a word matched in a title row does not leave its
        // position behind for the real heading row.
        std::fill(std::begin(columns), std::end(columns), -1);
        const QStringList& cells = csv_rows[size_t(i)];
        for (int c = 0; c < cells.size(); ++c) {
            const int col = column_of(cells[c]);
            // When a heading occurs twice, the leftmost column is used.
            if (col >= 0 && columns[col] < 0) columns[col] = c;
        }
        if (columns[ColParent] >= 0) heading = i;
    }
    if (heading < 0) {
        plan.error = QStringLiteral(
            "見出し行が見つかりません。\n先頭の行に「保護者名」「児童名（学年）」「役職」「専門部」「備考」の見出しが必要です。");
        return plan;
    }
    const bool per_child = columns[ColGrade] >= 0;

    QStringList department_names;  // the first department of each name, as the member dialog shows them
    QHash<QString, QString> department_ids;
    for (const Department& d : dm.departments().get_departments()) {
        if (department_ids.contains(d.name())) continue;
        department_ids.insert(d.name(), d.id());
        department_names << d.name();
    }
    // A multi-hash, because two members can share parent name and children and differ only in
    // their reading.
    QMultiHash<QString, QString> stored;  // member key -> the stored reading
    QHash<QString, std::vector<Member>> families_stored;  // folded parent name -> active families with children
    for (const Member& m : dm.members().get_members()) {
        stored.insert(member_key(m.parent_name(), m.children()), m.parent_kana());
        // An inactive member can make a row a duplicate but is not a target for an update. A
        // family without children is left out because find_update would find nothing missing and
        // match it to any row of that parent name.
        if (m.active() && !m.children().empty()) families_stored[fold_name(m.parent_name())].push_back(m);
    }

    // These maps hold indexes, not pointers, because push_back can move the rows. Nothing is
    // removed from plan.rows, so an index stays right.
    QHash<QString, QList<int>> families;  // folded parent name -> rows of plan.rows (per-child rosters)
    QHash<QString, QList<int>> seen;      // member key -> rows of plan.rows, for duplicates in the file
    QHash<int, QStringList> classes;      // row of plan.rows -> its children's 組, for the note
    QHash<int, int> family_of_duplicate;  // a row repeating children of a family -> that family's row

    for (size_t i = size_t(heading) + 1; i < csv_rows.size(); ++i) {
        const QStringList& cells = csv_rows[i];
        // A column the file lacks and a row shorter than the heading both read as an empty cell.
        const auto cell = [&](int col) {
            return columns[col] >= 0 && columns[col] < cells.size() ? cells[columns[col]].trimmed() : QString();
        };
        ImportRow r;
        // Parsed rows are counted from 1, so csv_rows[0] is 1行目.
        r.line = int(i) + 1;
        r.lines = {r.line};
        r.parent_name = cell(ColParent);
        r.parent_kana = normalize_reading(cell(ColKana));
        r.children_text = cell(ColChildren);
        r.position = cell(ColPosition);
        r.department = cell(ColDepartment);
        r.note = cell(ColNote);
        bool empty = true;
        // Only recognised columns are looked at; a row with text solely under unknown headings is
        // skipped as well.
        for (int c = 0; c < ColumnCount && empty; ++c) empty = cell(c).isEmpty();
        if (empty) continue;  // a row of empty cells
        if (r.parent_name.isEmpty()) r.problems << QStringLiteral("保護者名がありません");
        read_children(r, cell(ColGrade), per_child, cell(ColChildKana));
        // Filled in before the matching below, so the default goes through the same check as a
        // written position.
        if (r.position.isEmpty()) r.position = POSITIONS.last();
        if (const QString p = match_position(r.position); !p.isNull()) {
            r.position = p;
        } else {
            QString problem = QStringLiteral("役職「%1」は選択肢にありません").arg(r.position);
            const QStringList like = similar_choices(r.position, POSITIONS);
            if (!like.isEmpty()) problem += QStringLiteral("（候補: %1）").arg(like.join(QStringLiteral("、")));
            r.problems << problem;
        }
        if (!r.department.isEmpty()) {
            const QString known = match_choice(r.department, department_names);
            if (!known.isNull()) r.department = known;
            // Looked up after the name has been replaced by the stored spelling, as the ids are
            // keyed by that spelling. No id means the department is new.
            r.department_id = department_ids.value(r.department);
            r.new_department = r.department_id.isEmpty();
            if (r.new_department) {
                r.department_hint = similar_choices(r.department, department_names).join(QStringLiteral("、"));
                if (!plan.new_departments.contains(r.department)) plan.new_departments << r.department;
            }
        }
        const QString class_cell = cell(ColClass);

        // A later row of a family already read: its children join it, unless they are all there already.
        // A refused row joins its family too, which then is refused whole.
        if (per_child && !r.parent_name.isEmpty() && (!r.children.empty() || !r.storable())) {
            const QString key = fold_name(r.parent_name);
            int family = -1;
            // The first family whose reading agrees takes the row. With たなか and then another
            // reading under the same name, a row without a reading joins たなか.
            for (int f : families.value(key)) {
                if (same_reading(plan.rows[size_t(f)].parent_kana, r.parent_kana)) {
                    family = f;
                    break;
                }
            }
            if (family >= 0) {
                ImportRow& fam = plan.rows[size_t(family)];
                const QString had = child_key(fam.children);
                // Starting from storable() sends a refused row to the merge even if its children
                // are all known, so its reasons reach the family.
                bool all_there = r.storable();
                for (const Child& c : r.children) {
                    const QString one = child_key({c});
                    all_there = all_there && had.split(QLatin1Char('\x1e')).contains(one);
                }
                if (!all_there) {
                    // Noted before the merge, which moves the children out of `r`, and under the
                    // family's index, since this row gets none of its own.
                    if (!class_cell.isEmpty())
                        for (const Child& c : r.children) classes[family] << c.name + QLatin1Char(' ') + class_name(class_cell);
                    merge_into(fam, std::move(r));
                    continue;
                }
                r.duplicate = true;
                r.duplicate_of = QStringLiteral("%1行目と同じです").arg(fam.line);
                family_of_duplicate.insert(int(plan.rows.size()), family);
            } else {
                // The size is the index `r` receives at the push_back below; nothing may be pushed
                // in between.
                families[key] << int(plan.rows.size());
            }
        }
        if (!class_cell.isEmpty())
            for (const Child& c : r.children) classes[int(plan.rows.size())] << c.name + QLatin1Char(' ') + class_name(class_cell);
        plan.rows.push_back(std::move(r));
    }

    // A row repeating a refused family's children is refused with it.
    for (auto it = family_of_duplicate.constBegin(); it != family_of_duplicate.constEnd(); ++it) {
        // Done after the whole file is read, because a later row can still refuse a family that a
        // repeating row was compared with earlier.
        const ImportRow& fam = plan.rows[size_t(it.value())];
        ImportRow& r = plan.rows[size_t(it.key())];
        if (!fam.storable() && r.storable()) r.problems = fam.problems;
    }

    for (int i = 0; i < int(plan.rows.size()); ++i) {
        ImportRow& r = plan.rows[size_t(i)];
        if (classes.contains(i)) {
            // Gives for example "組: 太郎 2組、花子 ひまわり", placed after whatever note the file had.
            const QString kept = QStringLiteral("組: ") + classes[i].join(QStringLiteral("、"));
            r.note = r.note.isEmpty() ? kept : r.note + QStringLiteral(" ") + kept;
        }
        // Needs storable() as well: a row whose only child had an unreadable grade also has no
        // children, but it is refused, not childless.
        r.childless = r.storable() && r.children.empty();
        if (!r.storable() || r.duplicate) continue;
        const QString key = member_key(r.parent_name, r.children);
        // Entries with equal keys lie next to each other in a QMultiHash, so the walk ends at the
        // first different key.
        for (auto it = stored.constFind(key); it != stored.constEnd() && it.key() == key; ++it) {
            if (same_reading(*it, r.parent_kana)) {
                r.duplicate = true;
                r.duplicate_of = QStringLiteral("登録済みの会員と同じです");
                break;
            }
        }
        if (r.duplicate) continue;
        for (int earlier : seen.value(key)) {
            if (same_reading(plan.rows[size_t(earlier)].parent_kana, r.parent_kana)) {
                r.duplicate = true;
                r.duplicate_of = QStringLiteral("%1行目と同じです").arg(plan.rows[size_t(earlier)].line);
                break;
            }
        }
        // Duplicates are recorded too, so later rows are also compared with the readings they
        // give.
        seen[key] << i;
        // A row equal to a stored family was already marked as a duplicate and does not come this
        // far.
        if (!r.duplicate && !r.childless) find_update(r, families_stored.value(fold_name(r.parent_name)));
    }
    // Departments only new rows use: an update leaves the stored family's as it is.
    plan.new_departments.clear();
    for (const ImportRow& r : plan.rows)
        if (r.new_department && !r.update() && !plan.new_departments.contains(r.department))
            plan.new_departments << r.department;
    if (plan.rows.empty()) plan.error = QStringLiteral("見出し行の後にデータがありません。");
    return plan;
}

namespace {

// The stored family of an update row with the row's grades and the children it lacked.
int apply_update(DataManager& dm, const ImportRow& r) {
    // The plan carries only the id, so the family is read afresh; if it is no longer found,
    // nothing is stored and the row is not counted.
    const Member m = dm.members().get_member_by_id(r.update_of);
    if (!m) return 0;
    std::vector<Child> kids = m.children();
    for (const Child& c : r.children) {
        // For a child already stored only the grade is taken; the stored spelling of the name and
        // its reading stay.
        const auto same = std::find_if(kids.begin(), kids.end(),
                                       [&](const Child& k) { return fold_name(k.name) == fold_name(c.name); });
        if (same == kids.end()) kids.push_back(c);
        else same->grade = c.grade;
    }
    // With nothing changed there is no update call, and the row does not add to counts.updated.
    if (kids == m.children()) return 0;
    // Only the children are filled in, so the file's position, department and note do not reach
    // the stored family.
    MemberFields f;
    f.children = kids;
    return dm.members().update_member(m.id(), f) ? 1 : 0;
}

}  // namespace

ImportPlan read_member_csv(const QString& path, const DataManager& dm) {
    ImportPlan plan;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        plan.error = QStringLiteral("ファイルを開けませんでした。\n理由: %1").arg(f.errorString());
        return plan;
    }
    const QByteArray bytes = f.readAll();
    // A file holding just the UTF-8 byte order mark has no text either.
    if (bytes.isEmpty() || bytes == QByteArrayLiteral("\xEF\xBB\xBF")) {
        plan.error = QStringLiteral("ファイルが空です。");
        return plan;
    }
    // Checked before decoding: ordinary UTF-8 or Shift_JIS text has no zero bytes, whereas binary
    // files and UTF-16 text usually do.
    if (bytes.contains('\0')) {
        plan.error = QStringLiteral("CSVファイルではありません。");
        return plan;
    }
    const std::optional<QString> text = csv::decode(bytes);
    if (!text) {
        plan.error = QStringLiteral("文字コードを読み取れません。UTF-8 または Shift_JIS で保存したCSVファイルを選んでください。");
        return plan;
    }
    return plan_member_import(csv::parse(*text), dm);
}

ImportCounts import_members(DataManager& dm, const std::vector<ImportRow>& rows, bool create_departments) {
    // Has to stay in scope until the loop is done, since it is what joins all the changes below
    // into one write.
    DataManager::DeferredSave one_write(dm);
    // Department name to new id, so that two rows naming the same new department share one instead
    // of adding it twice.
    QHash<QString, QString> created;
    ImportCounts counts;
    for (const ImportRow& r : rows) {
        if (!r.storable()) continue;
        if (r.update()) {
            counts.updated += apply_update(dm, r);
            continue;
        }
        // Empty for a new department, which is how the row ends up without one when
        // create_departments is false.
        QString department_id = r.department_id;
        if (r.new_department && create_departments) {
            auto it = created.constFind(r.department);
            if (it == created.constEnd())
                it = created.insert(r.department, dm.departments().add_department(r.department).id());
            department_id = *it;
        }
        const Member m =
            dm.members().add_member(r.parent_name, r.children, r.position, department_id, r.note, r.parent_kana);
        // Retiring needs the id that add_member gives, so the member is added first; it still
        // counts as added.
        if (r.childless) dm.members().retire_member(m.id());
        ++counts.added;
    }
    return counts;
}

}  // namespace kestrova
