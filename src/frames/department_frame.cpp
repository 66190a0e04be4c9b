/*
 * Shows the departments beside the members of the selected one and writes changes through the
 * stores of the shared DataManager. refresh() fills the list and ids_ in step, so a selected row
 * leads to an id, and _show_members(), editing and deleting start from that id. Adding and editing
 * open a DepartmentDialog that writes to the store itself and then calls back into refresh().
 * Deleting stays in the frame: it gathers what the deletion touches, asks, deletes and refreshes.
 * Each refresh drops the selection, so a row number must not be kept across one.
 */
#include "frames/department_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"

namespace kestrova {

using theme::label;

namespace {

// Joins the children of one family inside a table cell; names and grades use the same separator,
// so the first grade belongs to the first name.
const QString JOIN = QStringLiteral("、");

}  // namespace

// ---------------------------------------------------------------- DepartmentFrame

DepartmentFrame::DepartmentFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    _build();
}

// Runs once from the constructor and creates the widgets empty; the rows come from refresh().
// Buttons and keyboard shortcuts end in the same handlers, so a rule added to a handler holds for
// both.
void DepartmentFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(0);

    QHBoxLayout* header = look::header_row(this, QStringLiteral("🏢 専門部管理"));
    auto* add = look::button(this, QStringLiteral("＋ 専門部追加"), QStringLiteral("add_button"), QSize(120, 32));
    connect(add, &QPushButton::clicked, this, &DepartmentFrame::_open_add_dialog);
    header->addWidget(add);
    col->addLayout(header);
    col->addSpacing(12);

    auto* content = new QHBoxLayout;
    content->setSpacing(8);

    // Left: the departments.
    QFrame* left = look::panel(this, QStringLiteral("department_panel"));
    auto* lc = new QVBoxLayout(left);
    lc->setContentsMargins(10, 10, 10, 10);
    lc->setSpacing(6);
    auto* left_title = label(left, QStringLiteral("専門部一覧"), 13, true);
    left_title->setAlignment(Qt::AlignHCenter);
    lc->addWidget(left_title);
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("department_list"));
    list_->setAccessibleName(QStringLiteral("専門部一覧"));
    list_->setFont(theme::font(12));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral("QListWidget { border: none; outline: 0; background: white; }"
                                        "QListWidget::item { padding: 2px 0px; border: none; }"
                                        "QListWidget::item:selected { background: %1; color: white; }")
                             .arg(QLatin1String(theme::BLUE)));
    elide_rows(list_);
    // The table follows the list through this signal alone, which is why refresh(), where the
    // signal is blocked, has to empty the table itself.
    connect(list_, &QListWidget::itemSelectionChanged, this, &DepartmentFrame::_show_members);
    lc->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* edit = look::button(left, QStringLiteral("✏️ 編集"), QStringLiteral("edit_button"), QSize(80, 32));
    connect(edit, &QPushButton::clicked, this, &DepartmentFrame::_open_edit_dialog);
    buttons->addWidget(edit);
    auto* remove = look::button(left, QStringLiteral("🗑️ 削除"), QStringLiteral("delete_button"), QSize(80, 32), look::ButtonKind::Secondary);
    connect(remove, &QPushButton::clicked, this, &DepartmentFrame::_delete_selected);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    lc->addLayout(buttons);
    content->addWidget(left, 1);

    // Right: the members of the selected department.
    QFrame* right = look::panel(this, QStringLiteral("member_panel"));
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(10, 10, 10, 10);
    rc->setSpacing(6);
    auto* right_title = label(right, QStringLiteral("所属会員"), 13, true);
    right_title->setAlignment(Qt::AlignHCenter);
    rc->addWidget(right_title);
    members_ = new QTreeWidget(right);
    members_->setObjectName(QStringLiteral("department_members"));
    members_->setAccessibleName(QStringLiteral("所属会員"));
    members_->setColumnCount(4);
    members_->setHeaderLabels(
        {QStringLiteral("保護者名"), QStringLiteral("児童名"), QStringLiteral("学年"), QStringLiteral("役職")});
    look::setup_table(members_, {140, 140, 70, 120});
    rc->addWidget(members_, 1);
    content->addWidget(right, 2);

    col->addLayout(content, 1);

    // The first callback edits and the second deletes. Both work on the list's selection and show
    // the "select one" message if there is none.
    shortcuts::on_rows(list_, [this] { _open_edit_dialog(); }, [this] { _delete_selected(); });
    shortcuts::on_screen(this, QKeySequence::New, [this] { _open_add_dialog(); });
}

void DepartmentFrame::refresh() {
    // Clearing the list can change the selection and so call _show_members() while the list and
    // ids_ are out of step. Signals stay blocked until both are filled again.
    list_->blockSignals(true);
    list_->clear();
    ids_.clear();
    for (const Department& d : dm.departments().get_departments()) {
        // The leading spaces only indent the text. Nothing reads a name back from the item; the
        // department is found by its row in ids_.
        list_->addItem(QStringLiteral("  ") + d.name());
        // Must be appended in the same pass as the list item: row 2 of the list is ids_[2], and a
        // skipped or reordered entry would make edit and delete hit another department.
        ids_ << d.id();
    }
    list_->blockSignals(false);
    members_->clear();
}

// The bounds check keeps callers from indexing ids_ outside its range, so they need to test only
// for a negative result.
int DepartmentFrame::_selected_row() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return -1;
    const int row = list_->row(selected.first());
    return row >= 0 && row < ids_.size() ? row : -1;
}

// Rebuilds the table from the store at each selection: filters the members by department id, sorts
// them, then makes one row for each.
void DepartmentFrame::_show_members() {
    const int row = _selected_row();
    if (row < 0) return;
    const QString id = ids_[row];
    members_->clear();
    QList<QTreeWidgetItem*> items;
    // Holds copies, so sorting them for display leaves the order of the store's own members alone.
    std::vector<Member> in_department;
    for (const Member& m : dm.members().get_members())
        if (m.department_id() == id) in_department.push_back(m);
    sort_by_reading(in_department);  // 五十音順 where readings exist, as the member list
    for (const Member& m : in_department) {
        QStringList names, grades;
        // Names and grades are collected in one loop to stay parallel. Children A in grade 3 and B
        // in grade 1 give "A、B" and "3、1" in a single row, not two rows.
        for (const Child& c : m.children_or_single()) {
            names << c.name;
            grades << c.grade;
        }
        auto* item = new QTreeWidgetItem({m.parent_name(), names.join(JOIN), grades.join(JOIN), m.position()});
        // Keeps the member's id with the row, because the visible names need not be unique.
        item->setData(0, Qt::UserRole, m.id());
        // Sets the row height to 28 pixels; the width of 0 is of no account, since the column
        // widths come from the table setup.
        item->setSizeHint(0, QSize(0, 28));
        items << item;
    }
    members_->addTopLevelItems(items);
}

// The default-constructed Department is invalid, which tells the dialog to add, not update. show()
// returns at once, so the list is refilled by the callback and not after this call.
void DepartmentFrame::_open_add_dialog() {
    auto* dialog = new DepartmentDialog(this, dm, Department(), [this] { refresh(); });
    dialog->show();
}

void DepartmentFrame::_open_edit_dialog() {
    const int row = _selected_row();
    // The record is fetched anew by id, so the dialog starts from the store's present values. No
    // selection and a lookup that gives an invalid record end in the same message.
    const Department d = row >= 0 ? dm.departments().get_department_by_id(ids_[row]) : Department();
    if (!d) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("編集する専門部を選択してください"));
        return;
    }
    auto* dialog = new DepartmentDialog(this, dm, d, [this] { refresh(); });
    dialog->show();
}

// Nothing is changed before the user answers はい; the counting and the committee check only build
// the question.
void DepartmentFrame::_delete_selected() {
    const int row = _selected_row();
    const Department d = row >= 0 ? dm.departments().get_department_by_id(ids_[row]) : Department();
    if (!d) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("削除する専門部を選択してください"));
        return;
    }
    const QString id = ids_[row];
    int count = 0;
    // Counted from the store, not from the table's rows, so the number does not depend on what the
    // table shows. A count of 0 leaves the paragraph out.
    for (const Member& m : dm.members().get_members()) {
        if (m.department_id() == id) ++count;
    }
    QString question = QStringLiteral("「%1」を削除しますか？").arg(d.name());
    // The count is put into its own literal before it is appended. Calling arg() on the whole
    // question would also replace a "%1" that happened to stand in the department's name.
    if (count > 0) question += QStringLiteral("\n\n⚠️ この専門部に所属する%1名の専門部設定もクリアされます").arg(count);
    if (dm.committee().uses_department(id))
        question += QStringLiteral("\n\n⚠️ 委員選出で使われています。ルールの必要人数と立候補の希望から外します"
                                   "（確定した結果には専門部名が残ります）");
    if (!platform::ask_yes_no(this, QStringLiteral("確認"), question)) return;
    dm.departments().delete_department(id);
    refresh();
}

// ---------------------------------------------------------------- DepartmentDialog

DepartmentDialog::DepartmentDialog(QWidget* owner, DataManager& dm, const Department& department,
                                   std::function<void()> callback)
    : QDialog(owner),
      dm_(dm),
      department_id_(department ? department.id() : QString()),
      callback_(std::move(callback)) {
    setObjectName(QStringLiteral("department_dialog"));
    // The dialog is opened with show() and no pointer to it is kept, so it has to free itself when
    // it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // show() does not block, so modality is what keeps the user from changing the list behind the
    // open dialog.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(department ? QStringLiteral("専門部編集") : QStringLiteral("専門部追加"));
    theme::center_window(this, 380, 280);
    setFixedSize(380, 280);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 20, 32, 16);
    col->setSpacing(4);
    auto* heading = label(this, QStringLiteral("専門部の情報"), 15, true);
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);
    col->addSpacing(12);

    col->addWidget(label(this, QStringLiteral("専門部名 *"), 12));
    name_ = text_entry(this, QStringLiteral("name"), QStringLiteral("例: 広報部"));
    name_->setAccessibleName(QStringLiteral("専門部名"));
    col->addWidget(name_);
    col->addSpacing(12);
    col->addWidget(label(this, QStringLiteral("説明"), 12));
    description_ = text_entry(this, QStringLiteral("description"), QStringLiteral("活動内容など"));
    description_->setAccessibleName(QStringLiteral("説明"));
    col->addWidget(description_);
    col->addStretch(1);

    QPushButton* save = look::dialog_buttons(this, col).save;
    connect(save, &QPushButton::clicked, this, &DepartmentDialog::_save);
    look::return_saves(this, save);

    if (department) {
        name_->setText(department.name());
        description_->setText(department.description());
        // A long text shows from its start, not scrolled to its end.
        name_->setCursorPosition(0);
        description_->setCursorPosition(0);
    }
    // Taken after the fields are filled. Taken earlier, an edit closed without a change would
    // count as typed text and ask about discarding it.
    opened_with_ = _entered();
    name_->setFocus(Qt::OtherFocusReason);  // typing starts in the first field
}

// Compares the raw text, not the trimmed one that is saved, so a single added space already counts
// as a change.
QStringList DepartmentDialog::_entered() const { return {name_->text(), description_->text()}; }

// Only the present text matters, not whether keys were pressed: changing a name and typing it back
// closes without a question. If the user declines to discard, the dialog stays open with the text
// intact.
void DepartmentDialog::reject() {
    if (_entered() != opened_with_ && !confirm_discard(this)) return;
    QDialog::reject();
}

// Writes to the store, lets the owner refresh, then closes with accept(), which does not pass
// through reject() and so never asks about discarding.
void DepartmentDialog::_save() {
    const QString name = name_->text().trimmed();
    // Tested after trimming, so a name of spaces alone is refused too. The dialog stays open with
    // what was typed.
    if (name.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("専門部名を入力してください"));
        return;
    }
    const QString description = description_->text().trimmed();
    // An empty id marks a new department; the constructor sets it from the validity of the record
    // it was given.
    if (department_id_.isEmpty()) {
        dm_.departments().add_department(name, description);
    } else {
        dm_.departments().update_department(department_id_, {name, description});
    }
    if (callback_) callback_();
    accept();
}

}  // namespace kestrova
