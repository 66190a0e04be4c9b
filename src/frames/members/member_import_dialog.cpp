/*
 * Shows an import plan as a table with check boxes and passes the checked rows to import_members.
 * _build fills the table from plan_.rows, and _update_rows works out the states, colours, counts
 * and the import button again after a check mark or the department box changes. Table items hold
 * an index into plan_.rows, so the plan has to keep its order and size while the dialog is open.
 * The check marks are the record of what the user chose: chosen_rows reads them back, and _import
 * stores those rows, reports the counts, runs the callback and closes.
 */
#include "frames/members/member_import_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"

namespace kestrova {

namespace {

// The order has to match the header labels and the text list given to each item in _build; the
// width list there stops before ColState.
enum Col { ColTake, ColLine, ColParent, ColChildren, ColPosition, ColDepartment, ColNote, ColState };
// Kept on the ColTake cell: the row's index into plan_.rows, by which an item finds its ImportRow
// again.
constexpr int RowIndexRole = Qt::UserRole;

// Each child as it will be stored, its reading in parentheses as rosters write it.
QString children_text(const ImportRow& r) {
    if (!r.storable()) return r.children_text;
    QStringList parts;
    // A child 太郎 with the reading たろう in 3年 becomes "太郎（たろう）(3年)", a form read_child can split
    // again.
    for (const Child& c : r.children) {
        const QString kana = c.kana.isEmpty() ? QString() : QStringLiteral("（%1）").arg(c.kana);
        parts << c.name + kana + QLatin1Char('(') + c.grade + QLatin1Char(')');
    }
    return parts.join(QStringLiteral("、"));
}

QString parent_text(const ImportRow& r) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a name is not taken
    // for a placeholder.
    return r.parent_kana.isEmpty() ? r.parent_name : QStringLiteral("%1（%2）").arg(r.parent_name, r.parent_kana);
}

// What an update stores: the children added and the grades that change.
QString update_text(const ImportRow& r) {
    // The parts are joined by " / ", so a row with both kinds of change reads "更新: 追加 花子(1年) / 学年
    // …", and a row with one kind has no separator.
    QStringList what;
    if (!r.added_children.empty()) {
        QStringList kids;
        for (const Child& c : r.added_children) kids << c.name + QLatin1Char('(') + c.grade + QLatin1Char(')');
        what << QStringLiteral("追加 ") + kids.join(QStringLiteral("、"));
    }
    if (!r.grade_changes.isEmpty()) what << QStringLiteral("学年 ") + r.grade_changes.join(QStringLiteral("、"));
    return QStringLiteral("更新: ") + what.join(QStringLiteral(" / "));
}

QString lines_text(const ImportRow& r) {
    QStringList out;
    for (int l : r.lines) out << QString::number(l);
    return out.isEmpty() ? QString::number(r.line) : out.join(QLatin1Char(','));
}

}  // namespace

MemberImportDialog::MemberImportDialog(QWidget* owner, DataManager& dm, ImportPlan plan, std::function<void()> callback)
    : QDialog(owner), dm_(dm), plan_(std::move(plan)), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("member_import_dialog"));
    // close() deletes the dialog, so it has to be created with new. dm_ is a reference and must
    // outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("CSV取込"));
    setMinimumSize(640, 400);
    theme::center_window(this, 860, 540);
    // _build has to come first: _update_rows uses the table, the summary label and the button it
    // creates.
    _build();
    _update_rows();
}

void MemberImportDialog::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(8);
    col->addWidget(theme::label(this, QStringLiteral("取り込む会員の確認"), 16, true));
    auto* hint = theme::label(this,
                              QStringLiteral("チェックした行を会員として登録します。問題のある行は登録できません。"
                                             "登録済みの家族に新しい子どもがいる行は「更新」として、子どもの追加と学年の変更だけを登録します。"
                                             "登録済みの会員やファイル内の前の行と同じ行（重複）と、子どもの欄が空の行（退会済みの会員）は、"
                                             "チェックした場合だけ登録します。子どもなしの行は退会済みとして登録します。"),
                              12, false, "gray35");
    hint->setWordWrap(true);
    col->addWidget(hint);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("import_table"));
    table_->setAccessibleName(QStringLiteral("取り込む内容"));
    table_->setColumnCount(8);
    table_->setHeaderLabels({QStringLiteral("取込"), QStringLiteral("行"), QStringLiteral("保護者名"),
                             QStringLiteral("児童名（学年）"), QStringLiteral("役職"), QStringLiteral("専門部"),
                             QStringLiteral("備考"), QStringLiteral("状態")});
    // The state column takes what is left; a long reason ends in "…" with the whole of it as tool tip.
    look::setup_table(table_, {44, 36, 110, 170, 84, 84, 84}, 36);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setTextElideMode(Qt::ElideRight);
    for (size_t i = 0; i < plan_.rows.size(); ++i) {
        const ImportRow& r = plan_.rows[i];
        QString position = r.position, department = r.department, note = r.note;
        if (r.update()) {  // an update keeps the stored family's office, department and note
            // Read once while the table is built, so the cells show the stored family as it was
            // when the dialog opened.
            const Member m = dm_.members().get_member_by_id(r.update_of);
            position = m.position();
            department = dm_.departments().get_department_name(m.department_id());
            note = m.note();
        }
        auto* item = new QTreeWidgetItem(QStringList{QString(), lines_text(r), parent_text(r),
                                                     children_text(r), position, department, note, QString()});
        item->setData(ColTake, RowIndexRole, int(i));
        item->setSizeHint(ColParent, QSize(0, 30));
        // New families and updates start checked. Duplicates and childless rows start unchecked
        // but stay checkable, so storing them takes a deliberate click.
        item->setCheckState(ColTake, r.storable() && !r.duplicate && !r.childless ? Qt::Checked : Qt::Unchecked);
        // The state cell is still empty here; _update_rows gives it its text and tool tip.
        for (int c = ColLine; c <= ColState; ++c) item->setToolTip(c, item->text(c));
        table_->addTopLevelItem(item);
    }
    // Connected while summary_ and import_ are still null, so nothing between here and the end of
    // _build may change an item's check mark.
    connect(table_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == ColTake) _update_rows();
    });
    col->addWidget(table_, 1);

    // Without new departments the box is not created and the pointer stays null, which
    // _update_rows and _import both read as "create".
    if (!plan_.new_departments.isEmpty()) {
        create_departments_ = new QCheckBox(
            QStringLiteral("新しい専門部を作成する: %1").arg(plan_.new_departments.join(QStringLiteral("、"))), this);
        create_departments_->setObjectName(QStringLiteral("create_departments"));
        create_departments_->setFont(theme::font(12));
        // Set before the signal is connected; otherwise toggled would run _update_rows before the
        // summary label exists.
        create_departments_->setChecked(true);
        create_departments_->setToolTip(create_departments_->text());
        connect(create_departments_, &QCheckBox::toggled, this, [this] { _update_rows(); });
        col->addWidget(create_departments_);
    }

    summary_ = theme::label(this, QString(), 12);
    summary_->setObjectName(QStringLiteral("import_summary"));
    col->addWidget(summary_);

    const look::DialogButtons buttons = look::dialog_buttons(this, col);
    import_ = buttons.save;
    import_->setText(QStringLiteral("取込"));
    import_->setObjectName(QStringLiteral("import_button"));
    connect(import_, &QPushButton::clicked, this, &MemberImportDialog::_import);
}

// Marks each row with its state and keeps rows that cannot be stored unchecked.
void MemberImportDialog::_update_rows() {
    const bool create = !create_departments_ || create_departments_->isChecked();
    // The setters below make the table emit itemChanged, and a change in ColTake would call this
    // method again from inside its own loop.
    const QSignalBlocker block(table_);
    int chosen = 0, problems = 0, duplicates = 0, childless = 0, updates = 0;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table_->topLevelItem(i);
        const ImportRow& r = plan_.rows[size_t(item->data(ColTake, RowIndexRole).toInt())];
        QString state;
        QColor colour;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // The first matching case decides. Updates are tested before the missing department,
        // because they keep the stored one: unticking the box does not bar them.
        if (!r.storable()) {
            state = r.problems.join(QStringLiteral("、"));
            if (r.lines.size() > 1) state += QStringLiteral("（この家族の行はすべて登録しません）");
            colour = QColor(0xFA, 0xDB, 0xD8);
            // Removing the flag stops clicks but leaves an existing check mark in place, so the
            // mark is cleared as well.
            flags &= ~Qt::ItemIsUserCheckable;
            item->setCheckState(ColTake, Qt::Unchecked);
            ++problems;
        } else if (r.update()) {
            state = update_text(r);
            colour = QColor(0xDD, 0xEB, 0xF7);
            // Adds 1 for a checked update. Duplicates and childless rows further down are counted
            // whether checked or not.
            updates += item->checkState(ColTake) == Qt::Checked;
        } else if (r.new_department && !create) {
            state = QStringLiteral("専門部「%1」がありません（作成しない場合は登録できません）").arg(r.department);
            colour = QColor(0xFA, 0xE5, 0xD3);
            // Flags are built afresh on each pass, so the row can be checked again once the box is
            // ticked; its mark stays cleared until the user sets it.
            flags &= ~Qt::ItemIsUserCheckable;
            item->setCheckState(ColTake, Qt::Unchecked);
            ++problems;
        } else if (r.duplicate || r.childless) {
            // What a chosen childless row becomes is said in the hint above the table.
            if (!r.childless)
                state = QStringLiteral("重複: ") + r.duplicate_of;
            else
                state = r.duplicate ? QStringLiteral("子どもなし（退会済み？）・重複") : QStringLiteral("子どもなし（退会済み？）");
            colour = QColor(0xFF, 0xF3, 0xC4);
            // A row that is both adds to both counts, so the figures in the summary can overlap.
            duplicates += r.duplicate;
            childless += r.childless;
        } else {
            state = !r.new_department ? QStringLiteral("登録")
                    : r.department_hint.isEmpty()
                        ? QStringLiteral("登録（新しい専門部）")
                        : QStringLiteral("登録（新しい専門部。似た専門部: %1）").arg(r.department_hint);
        }
        item->setFlags(flags);
        item->setText(ColState, state);
        item->setToolTip(ColState, state);
        // An invalid colour gives an empty brush, which also wipes the tint left from an earlier
        // pass, as when the department box is ticked again.
        for (int c = 0; c <= ColState; ++c) item->setBackground(c, colour.isValid() ? QBrush(colour) : QBrush());
        // Counted after the cases above have cleared marks, so the number agrees with what
        // chosen_rows returns.
        if (item->checkState(ColTake) == Qt::Checked) ++chosen;
    }
    // Five rows, of which three are checked (one an update), one has a problem and one is an
    // unchecked duplicate, give "全5行 / 取込: 3件 / 問題あり: 1件 / 重複: 1件 / うち更新: 1件".
    QString summary = QStringLiteral("全%1行 / 取込: %2件 / 問題あり: %3件 / 重複: %4件")
                          .arg(table_->topLevelItemCount())
                          .arg(chosen)
                          .arg(problems)
                          .arg(duplicates);
    if (childless > 0) summary += QStringLiteral(" / 子どもなし: %1件").arg(childless);
    if (updates > 0) summary += QStringLiteral(" / うち更新: %1件").arg(updates);
    summary_->setText(summary);
    import_->setEnabled(chosen > 0);
}

std::vector<ImportRow> MemberImportDialog::chosen_rows() const {
    std::vector<ImportRow> out;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        if (item->checkState(ColTake) != Qt::Checked) continue;
        // Copies the row, so the result does not depend on the dialog's plan afterwards.
        out.push_back(plan_.rows[size_t(item->data(ColTake, RowIndexRole).toInt())]);
    }
    return out;
}

void MemberImportDialog::_import() {
    const std::vector<ImportRow> rows = chosen_rows();
    // The button is disabled when nothing is checked, but this method is public and can be called
    // without it.
    if (rows.empty()) return;
    // The same rule as in _update_rows, so the import follows the setting by which the rows were
    // shown as storable.
    const bool create = !create_departments_ || create_departments_->isChecked();
    const ImportCounts stored = import_members(dm_, rows, create);
    const auto retired = std::count_if(rows.begin(), rows.end(), [](const ImportRow& r) { return r.childless; });
    QString text = stored.updated > 0
                       ? QStringLiteral("%1名の会員を登録し、%2名の会員を更新しました。").arg(stored.added).arg(stored.updated)
                       : QStringLiteral("%1名の会員を取り込みました。").arg(stored.added);
    if (retired > 0) text += QStringLiteral("（うち退会済み %1名）").arg(retired);
    platform::show_info(this, QStringLiteral("完了"), text);
    // Runs after the import, so a caller can reload its list here. An empty std::function would
    // throw when called, hence the test.
    if (callback_) callback_();
    close();
}

}  // namespace kestrova
