/*
 * Builds the form for one member, fills it from a stored record or with one blank child row, and
 * writes it back on save. The constructor builds, fills and then takes a snapshot of the fields,
 * which reject() compares with the current state to decide whether to ask before closing. The
 * child rows live in rows_, which the add and remove buttons change and which both the snapshot
 * and _save() read. Saving checks the input first, then writes to the store, runs the callback and
 * closes the dialog.
 */
#include "frames/members/member_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/members/kana_fill.h"
#include "frames/members/kana_suggest.h"
#include "frames/members/service_history_list.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "store/reading_dictionary.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {
const QString NO_DEPARTMENT = QStringLiteral("(なし)");
const QString DEFAULT_POSITION = QStringLiteral("一般会員");
}  // namespace

// ---------------------------------------------------------------- MemberDialog

MemberDialog::MemberDialog(QWidget* owner, DataManager& dm, const Member& member, std::function<void()> callback)
    : QDialog(owner), dm_(dm), member_id_(member ? member.id() : QString()), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("member_dialog"));
    // The member screen creates the dialog with new, shows it without waiting and keeps no pointer
    // to it, so the dialog has to free itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // show() returns at once; this is what blocks the other windows while the form is open.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(member ? QStringLiteral("会員編集") : QStringLiteral("会員追加"));
    // Fixed width, free height.
    setMinimumSize(460, 240);
    setMaximumWidth(460);
    theme::center_window(this, 460, 580);
    _build();
    if (member) {
        _fill(member);
    } else {
        _add_child_row();
    }
    // After filling: a stored reading is the user's, not the composition's.
    new KanaFill(parent_name_, parent_kana_);
    // Taken after the filling above, so that stored values and the initial child row do not count
    // as changes.
    opened_with_ = _entered();
    parent_name_->setFocus(Qt::OtherFocusReason);  // typing starts in the first field
}

// Each child row adds three strings, so one row gives 5 + 3 before the history and two rows give 5
// + 6: adding a row counts as a change even when nothing is typed in it. The department goes in by
// index because two departments may share a name.
QStringList MemberDialog::_entered() const {
    QStringList out{parent_name_->text(), position_->currentText(), QString::number(department_->currentIndex()),
                    note_->text(), parent_kana_->text()};
    for (const ChildRow& r : rows_) out << r.name->text() << r.grade->currentText() << r.kana->text();
    out << history_->state();
    return out;
}

void MemberDialog::reject() {
    // accept() does not come through here, so a successful save closes the dialog without this
    // question.
    if (_entered() != opened_with_ && !confirm_discard(this)) return;
    QDialog::reject();
}

// Creates every field but no child row. The constructor adds the rows afterwards, through _fill()
// or directly, because _add_child_row() needs children_layout_ and parent_name_ from here.
void MemberDialog::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 16);
    col->setSpacing(0);
    auto* heading = label(this, QStringLiteral("会員情報入力"), 16, true);
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);
    col->addSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("member_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet: setWidget() below hands it to the scroll area, which then owns it. The
    // heading and the buttons stay outside, so they remain visible however many child rows there
    // are.
    auto* inner = new QWidget;
    auto* form = new QVBoxLayout(inner);
    form->setContentsMargins(24, 0, 24, 8);
    form->setSpacing(4);

    auto section = [&](const QString& text) {
        form->addSpacing(8);
        auto* l = label(inner, text, 12);
        form->addWidget(l);
        return l;
    };

    section(QStringLiteral("保護者名 *"));
    parent_name_ = text_entry(inner, QStringLiteral("parent_name"), QStringLiteral("例: 山田 太郎"));
    parent_name_->setAccessibleName(QStringLiteral("保護者名"));
    form->addWidget(parent_name_);
    form->addSpacing(8);
    auto* kana_header = new QHBoxLayout;
    kana_header->addWidget(label(inner, QStringLiteral("ふりがな"), 12));
    kana_header->addStretch(1);
    // The dictionary's readings are shown as grey hints and taken only from here.
    if (reading_dictionary().available()) {
        auto* fill = look::button(inner, QStringLiteral("候補を入力"), QStringLiteral("fill_kana_button"), QSize(90, 26),
                                  look::ButtonKind::Secondary, 12);
        fill->setToolTip(QStringLiteral("空のふりがな欄に、辞書による読みの候補（灰色の表示）を入れます"));
        connect(fill, &QPushButton::clicked, this, [this] {
            // Each suggester is a child of its reading field and so a descendant of this dialog.
            // Searching at the time of the click therefore also finds those of rows added later.
            // Fields that already hold a reading are left alone by accept().
            for (KanaSuggest* s : findChildren<KanaSuggest*>()) s->accept();
        });
        kana_header->addWidget(fill);
    }
    form->addLayout(kana_header);
    parent_kana_ = text_entry(inner, QStringLiteral("parent_kana"), QStringLiteral("例: やまだ たろう"));
    parent_kana_->setAccessibleName(QStringLiteral("ふりがな"));
    form->addWidget(parent_kana_);
    // The example text is read here before the suggester can replace it, so it comes back whenever
    // there is no suggestion.
    new KanaSuggest(parent_name_, parent_kana_, parent_kana_->placeholderText());

    form->addSpacing(8);
    auto* kids_header = new QHBoxLayout;
    kids_header->addWidget(label(inner, QStringLiteral("お子さんの情報 *"), 12));
    kids_header->addStretch(1);
    auto* add_child = look::button(inner, QStringLiteral("＋ 追加"), QStringLiteral("add_child_button"), QSize(70, 26),
                                   look::ButtonKind::Primary, 12);
    // The lambda lets the default arguments apply; the signal has no three strings to pass.
    connect(add_child, &QPushButton::clicked, this, [this] { _add_child_row(); });
    kids_header->addWidget(add_child);
    form->addLayout(kids_header);

    auto* kids = new QWidget(inner);
    kids->setObjectName(QStringLiteral("children_container"));
    children_layout_ = new QVBoxLayout(kids);
    children_layout_->setContentsMargins(0, 0, 0, 0);
    children_layout_->setSpacing(3);
    form->addWidget(kids);

    section(QStringLiteral("役職 *"));
    position_ = new QComboBox(inner);
    position_->setObjectName(QStringLiteral("position_menu"));
    position_->setFont(theme::font(13));
    position_->addItems(POSITIONS);
    position_->setCurrentText(DEFAULT_POSITION);
    form->addWidget(position_);

    section(QStringLiteral("所属専門部"));
    // Both lists grow in step, so a menu index finds its id: with two departments, index 0 gives
    // the empty id and index 2 the id of the second department.
    dept_names_ = QStringList{NO_DEPARTMENT};
    dept_ids_ = QStringList{QString()};
    for (const Department& d : dm_.departments().get_departments()) {
        dept_names_ << d.name();
        dept_ids_ << d.id();
    }
    department_ = new QComboBox(inner);
    department_->setObjectName(QStringLiteral("department_menu"));
    department_->setFont(theme::font(13));
    department_->addItems(dept_names_);
    form->addWidget(department_);

    section(QStringLiteral("備考"));
    note_ = text_entry(inner, QStringLiteral("note"), QStringLiteral("メモなど"));
    note_->setAccessibleName(QStringLiteral("備考"));
    form->addWidget(note_);

    form->addSpacing(8);
    // The calendar year stands in when the settings hold no current year. With 2025 as the result,
    // the history list is given 2024.
    const int year = dm_.settings().get_settings().current_year().value_or(dm_.current_calendar_year());
    history_ = new ServiceHistoryList(inner, dept_names_, dept_ids_, year - 1);
    form->addWidget(history_);
    form->addStretch(1);

    scroll->setWidget(inner);
    col->addWidget(scroll, 1);

    col->addSpacing(12);
    QPushButton* save = look::dialog_buttons(this, col, 24).save;
    connect(save, &QPushButton::clicked, this, &MemberDialog::_save);
    look::return_saves(this, save);
}

// Expects the freshly built form without child rows. Rows are appended, so a second call would
// show the children twice.
void MemberDialog::_fill(const Member& m) {
    parent_name_->setText(m.parent_name());
    parent_kana_->setText(m.parent_kana());

    // A copy, so that the child of a single-child record can be added here without touching the
    // record.
    std::vector<Child> kids = m.children();
    // The earlier single-child form becomes one child row.
    if (!m.has_children() && !m.child_name().isEmpty()) {
        const QString grade = m.grade();
        kids.push_back({m.child_name(), grade.isEmpty() ? GRADES.first() : grade});
    }
    for (const Child& c : kids) _add_child_row(c.name, c.grade, c.kana);
    // Keeps the form at one row or more, the same rule _remove_child_row() holds to.
    if (rows_.empty()) _add_child_row();

    // A position outside the list stays as stored unless the user picks another.
    const QString position = m.position().isEmpty() ? DEFAULT_POSITION : m.position();
    // Without this item setCurrentText() would find no match and leave the default selected, and a
    // save would then replace the stored position.
    if (!POSITIONS.contains(position)) position_->addItem(position);
    position_->setCurrentText(position);

    // An empty id is found at 0 and an id no longer in the list gives -1; both end up on "(なし)".
    const int dept = int(dept_ids_.indexOf(m.department_id()));
    department_->setCurrentIndex(dept >= 0 ? dept : 0);

    note_->setText(m.note());
    history_->set_entries(m.service_history());
    // A long text shows from its start, not scrolled to its end.
    parent_name_->setCursorPosition(0);
    note_->setCursorPosition(0);
}

// Serves both the add button, with empty texts, and _fill(), with stored ones. The new row always
// goes to the end of the layout, of the tab order and of rows_.
void MemberDialog::_add_child_row(const QString& name, const QString& grade, const QString& kana) {
    QWidget* container = children_layout_->parentWidget();
    auto* frame = new QFrame(container);
    frame->setObjectName(QStringLiteral("child_row"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#child_row { background-color: %1; border-radius: 6px; }").arg(theme::css("gray90")));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    auto* name_entry = new QLineEdit(name, frame);
    name_entry->setObjectName(QStringLiteral("child_name"));
    name_entry->setAccessibleName(QStringLiteral("児童名"));
    // The name takes the room the reading and grade leave: with the dialog's scroll
    // bar shown, fixed widths ran past its side.
    name_entry->setMinimumWidth(120);
    name_entry->setPlaceholderText(QStringLiteral("児童名（例: 花子）"));
    attach_text_context_menu(name_entry);
    row->addWidget(name_entry, 1);
    auto* kana_entry = new QLineEdit(kana, frame);
    kana_entry->setObjectName(QStringLiteral("child_kana"));
    kana_entry->setFixedWidth(100);
    kana_entry->setPlaceholderText(QStringLiteral("ふりがな"));
    kana_entry->setAccessibleName(QStringLiteral("ふりがな"));
    attach_text_context_menu(kana_entry);
    row->addWidget(kana_entry);
    // kana_entry already holds the stored reading at this point, so KanaFill sees that the field
    // is not empty and does not take it over.
    new KanaFill(name_entry, kana_entry);
    // Passing parent_name_ makes the child's suggestion follow edits of the parent's name too.
    new KanaSuggest(name_entry, kana_entry, kana_entry->placeholderText(), parent_name_);
    auto* grade_menu = new QComboBox(frame);
    grade_menu->setObjectName(QStringLiteral("child_grade"));
    grade_menu->setFixedWidth(90);
    grade_menu->setFont(theme::font(13));
    grade_menu->addItems(GRADES);
    // A grade outside the list becomes the first one, and that is what a save then stores.
    grade_menu->setCurrentText(GRADES.contains(grade) ? grade : GRADES.first());
    row->addWidget(grade_menu);
    auto* remove = new QPushButton(QStringLiteral("✕"), frame);
    remove->setObjectName(QStringLiteral("child_remove"));
    remove->setFixedSize(28, 28);
    remove->setFont(theme::font(13));
    theme::style_button(remove, QStringLiteral("gray40"), QStringLiteral("gray30"));
    look::no_default(remove);
    // Captures the frame rather than a row number, since the numbers shift when an earlier row is
    // removed.
    connect(remove, &QPushButton::clicked, this, [this, frame] { _remove_child_row(frame); });
    row->addWidget(remove);
    children_layout_->addWidget(frame);
    // Tab reaches a row where it stands, not after the dialog's buttons (its place
    // in order of creation).
    QWidget* before = rows_.empty() ? findChild<QPushButton*>(QStringLiteral("add_child_button"))
                                    : rows_.back().frame->findChild<QPushButton*>(QStringLiteral("child_remove"));
    if (before) {
        // Each call places its second widget right after its first, so the order of the calls
        // matters. Together they give the add button or the previous row's ✕, then name, reading,
        // grade and this row's ✕.
        QWidget::setTabOrder(before, name_entry);
        QWidget::setTabOrder(name_entry, kana_entry);
        QWidget::setTabOrder(kana_entry, grade_menu);
        QWidget::setTabOrder(grade_menu, remove);
    }
    // Has to come after the tab order is set: until here rows_.back() is still the previous row,
    // which the search above relies on.
    rows_.push_back({name_entry, grade_menu, frame, kana_entry});
}

void MemberDialog::_remove_child_row(QFrame* frame) {
    if (rows_.size() <= 1) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("お子さんの情報は最低1件必要です"));
        return;
    }
    auto it = std::find_if(rows_.begin(), rows_.end(), [frame](const ChildRow& r) { return r.frame == frame; });
    if (it == rows_.end()) return;
    // The row leaves the list at once, while its widgets live on until the event loop deletes
    // them. From here on _entered(), _save() and the tab order of the next new row no longer reach
    // it.
    rows_.erase(it);
    children_layout_->removeWidget(frame);
    frame->hide();
    frame->deleteLater();  // its own button is still delivering the click
}

// Nothing is stored until both checks have passed; a failed check leaves the dialog open with the
// input as it was.
void MemberDialog::_save() {
    const QString parent = parent_name_->text().trimmed();
    if (parent.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("保護者名を入力してください"));
        return;
    }
    std::vector<Child> kids;
    for (const ChildRow& r : rows_) {
        const QString name = r.name->text().trimmed();
        // A row without a name is skipped along with its grade and reading: of three rows with one
        // name blank, two children are saved.
        if (!name.isEmpty()) kids.push_back({name, r.grade->currentText(), normalize_reading(r.kana->text())});
    }
    if (kids.empty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"),
                               QStringLiteral("お子さんの情報を最低1件入力してください"));
        return;
    }
    // The menu's place gives the department, so that two departments sharing a
    // name each keep their own members.
    const int d = department_->currentIndex();
    const QString department_id = d >= 0 && d < dept_ids_.size() ? dept_ids_[d] : QString();
    const QString position = position_->currentText();
    const QString note = note_->text().trimmed();
    const QString parent_kana = normalize_reading(parent_kana_->text());

    const std::vector<ServiceEntry> history = history_->entries();
    if (member_id_.isEmpty()) {
        // Lives to the end of this branch, so it spans both store calls.
        DataManager::DeferredSave once(dm_);
        const Member added = dm_.members().add_member(parent, kids, position, department_id, note, parent_kana);
        // The history is not among the arguments of add_member(), so it follows in a second call,
        // which needs the id the first one returned.
        if (!history.empty()) dm_.members().update_member(added.id(), {.service_history = history});
    } else {
        // The values are matched by position here, so their order has to follow the fields of the
        // update record.
        dm_.members().update_member(member_id_, {parent, kids, position, department_id, note, history, parent_kana});
    }
    // Runs after the store has the new values, so a callback that rereads the members, as the
    // member screen's does, finds them.
    if (callback_) callback_();
    accept();
}

}  // namespace kestrova
