#include "frames/members/member_import.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "output/csv_reader.h"
#include "store/data_manager.h"

namespace kestrova {

namespace {

enum Column { ColParent, ColChildren, ColPosition, ColDepartment, ColNote, ColumnCount };

QString fold(const QString& s) {
    QString t = s.normalized(QString::NormalizationForm_KC).trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x3000));
    return t;
}

int column_of(const QString& heading) {
    const QString h = fold(heading);
    if (h == QStringLiteral("保護者名")) return ColParent;
    if (h == QStringLiteral("児童名(学年)") || h == QStringLiteral("児童名")) return ColChildren;
    if (h == QStringLiteral("役職")) return ColPosition;
    if (h == QStringLiteral("専門部") || h == QStringLiteral("所属専門部")) return ColDepartment;
    if (h == QStringLiteral("備考") || h == QStringLiteral("メモ")) return ColNote;
    return -1;
}

// "3年", "３年" and "3" all mean 3年; anything else is returned folded, to be refused.
QString grade_of(const QString& text) {
    QString g = fold(text);
    if (g.size() == 1 && g[0] >= QLatin1Char('1') && g[0] <= QLatin1Char('6')) g += QStringLiteral("年");
    return g;
}

QString child_key(const std::vector<Child>& kids) {
    QStringList parts;
    for (const Child& c : kids) parts << c.name + QLatin1Char('\x1f') + c.grade;
    parts.sort();
    return parts.join(QLatin1Char('\x1e'));
}

QString member_key(const QString& parent, const std::vector<Child>& kids) {
    return parent + QLatin1Char('\x1d') + child_key(kids);
}

void read_children(ImportRow& r) {
    static const QRegularExpression with_grade(QStringLiteral("^(.*)[(（]([^()（）]*)[)）]$"));
    const QStringList parts = r.children_text.split(QRegularExpression(QStringLiteral("[、，]")), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        const QRegularExpressionMatch m = with_grade.match(part);
        if (!m.hasMatch()) {
            r.problems << QStringLiteral("「%1」の学年がありません").arg(part);
            continue;
        }
        const QString name = m.captured(1).trimmed();
        const QString grade = grade_of(m.captured(2));
        if (name.isEmpty()) r.problems << QStringLiteral("児童名がありません（%1）").arg(part);
        if (!GRADES.contains(grade)) {
            r.problems << QStringLiteral("学年「%1」は1年〜6年のいずれでもありません").arg(m.captured(2).trimmed());
            continue;
        }
        r.children.push_back({name, grade});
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
        std::fill(std::begin(columns), std::end(columns), -1);
        const QStringList& cells = csv_rows[size_t(i)];
        for (int c = 0; c < cells.size(); ++c) {
            const int col = column_of(cells[c]);
            if (col >= 0 && columns[col] < 0) columns[col] = c;
        }
        if (columns[ColParent] >= 0) heading = i;
    }
    if (heading < 0) {
        plan.error = QStringLiteral(
            "見出し行が見つかりません。\n先頭の行に「保護者名」「児童名（学年）」「役職」「専門部」「備考」の見出しが必要です。");
        return plan;
    }

    QHash<QString, QString> department_ids;  // the first department of each name, as the member dialog shows them
    for (const Department& d : dm.get_departments())
        if (!department_ids.contains(d.name())) department_ids.insert(d.name(), d.id());
    QSet<QString> stored;
    for (const Member& m : dm.get_members()) stored.insert(member_key(m.parent_name(), m.children()));

    for (size_t i = size_t(heading) + 1; i < csv_rows.size(); ++i) {
        const QStringList& cells = csv_rows[i];
        const auto cell = [&](int col) {
            return columns[col] >= 0 && columns[col] < cells.size() ? cells[columns[col]].trimmed() : QString();
        };
        ImportRow r;
        r.line = int(i) + 1;
        r.parent_name = cell(ColParent);
        r.children_text = cell(ColChildren);
        r.position = cell(ColPosition);
        r.department = cell(ColDepartment);
        r.note = cell(ColNote);
        if (r.parent_name.isEmpty() && r.children_text.isEmpty() && r.position.isEmpty() && r.department.isEmpty() &&
            r.note.isEmpty())
            continue;  // a row of empty cells
        if (r.parent_name.isEmpty()) r.problems << QStringLiteral("保護者名がありません");
        read_children(r);
        if (r.position.isEmpty()) r.position = POSITIONS.last();
        if (!POSITIONS.contains(r.position)) r.problems << QStringLiteral("役職「%1」は選択肢にありません").arg(r.position);
        if (!r.department.isEmpty()) {
            r.department_id = department_ids.value(r.department);
            r.new_department = r.department_id.isEmpty();
            if (r.new_department && !plan.new_departments.contains(r.department)) plan.new_departments << r.department;
        }
        r.childless = r.storable() && r.children.empty();
        r.duplicate = r.storable() && stored.contains(member_key(r.parent_name, r.children));
        plan.rows.push_back(std::move(r));
    }
    if (plan.rows.empty()) plan.error = QStringLiteral("見出し行の後にデータがありません。");
    return plan;
}

ImportPlan read_member_csv(const QString& path, const DataManager& dm) {
    ImportPlan plan;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        plan.error = QStringLiteral("ファイルを開けませんでした。\n理由: %1").arg(f.errorString());
        return plan;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty() || bytes == QByteArrayLiteral("\xEF\xBB\xBF")) {
        plan.error = QStringLiteral("ファイルが空です。");
        return plan;
    }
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

int import_members(DataManager& dm, const std::vector<ImportRow>& rows, bool create_departments) {
    DataManager::DeferredSave one_write(dm);
    QHash<QString, QString> created;
    int added = 0;
    for (const ImportRow& r : rows) {
        if (!r.storable()) continue;
        QString department_id = r.department_id;
        if (r.new_department && create_departments) {
            auto it = created.constFind(r.department);
            if (it == created.constEnd()) it = created.insert(r.department, dm.add_department(r.department).id());
            department_id = *it;
        }
        const Member m = dm.add_member(r.parent_name, r.children, r.position, department_id, r.note);
        if (r.childless) dm.retire_member(m.id());
        ++added;
    }
    return added;
}

}  // namespace kestrova
