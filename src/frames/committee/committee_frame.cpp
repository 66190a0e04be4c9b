/*
 * Draws a year's committee from the member families, lets the user redo the draw and then confirms
 * it. The year in the spin box picks the stored selection; _load_year turns it into working copies
 * of the rules, volunteers and exemptions, and the tables are filled from those. Panel edits
 * change the copies in memory and recompute the family table, and a draw saves them together with
 * its result. The result table, confirming, printing and PDF read the selection back from the
 * store, so they work on what was saved. While widgets are filled by code, filling_ keeps their
 * change signals from being taken as user input.
 */
#include "frames/committee/committee_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "output/committee_output.h"
#include "output/committee_texts.h"
#include "output/pdf_generator.h"
#include "platform/desktop.h"
#include "store/committee_results.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

// The first reason is the one the panel shows for a family without an exemption. The box is
// editable, so an exemption may hold a text that is not in this list.
const QStringList kReasons = {QStringLiteral("病気"), QStringLiteral("介護"), QStringLiteral("転入直後"),
                              QStringLiteral("妊娠・出産"), QStringLiteral("その他")};

// The upper bound is exclusive, so the number runs from 100000 to 999999 and always has six
// digits.
QString random_seed() { return QString::number(QRandomGenerator::global()->bounded(100000, 1000000)); }

}  // namespace

// Only builds the widgets. No data is read until refresh() runs, so the tables stay empty and the
// year stays at its minimum until then.
CommitteeFrame::CommitteeFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    _build();
}

// The change signals of the year and of the family panel are connected last, after the fixed
// reasons are added. Adding them makes the first one current, which would otherwise run
// _panel_changed during construction.
void CommitteeFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(6);
    QHBoxLayout* header = look::header_row(this, QStringLiteral("🗳️ 委員選出"));
    header->addWidget(label(this, QStringLiteral("対象年度"), 12));
    year_ = new QSpinBox(this);
    year_->setObjectName(QStringLiteral("committee_year"));
    year_->setAccessibleName(QStringLiteral("対象年度"));
    // A new spin box is pulled up to the minimum, 1950, and refresh() takes that value to mean
    // that no year has been set yet. Whoever changes the range must keep the minimum outside the
    // years in real use.
    year_->setRange(1950, 2200);
    year_->setSuffix(QStringLiteral("年度"));
    year_->setFont(theme::font(13));
    header->addWidget(year_);
    col->addLayout(header);

    rules_line_ = label(this, QString(), 11, false, theme::SECONDARY_TEXT);
    rules_line_->setObjectName(QStringLiteral("committee_rules_line"));
    rules_line_->setWordWrap(true);
    col->addWidget(rules_line_);

    twice_ = new QWidget(this);
    twice_->setObjectName(QStringLiteral("committee_twice"));
    auto* twice_col = new QVBoxLayout(twice_);
    twice_col->setContentsMargins(0, 4, 0, 4);
    twice_col->setSpacing(4);
    twice_text_ = label(twice_, QString(), 12, true, theme::ERROR_TEXT);
    twice_text_->setWordWrap(true);
    twice_col->addWidget(twice_text_);
    // The buttons have their own holder, so _fill_twice can empty that layout and fill it again
    // while the warning text above stays in place.
    twice_buttons_ = new QWidget(twice_);
    auto* twice_row = new QHBoxLayout(twice_buttons_);
    twice_row->setContentsMargins(0, 0, 0, 0);
    twice_col->addWidget(twice_buttons_);
    twice_->hide();
    col->addWidget(twice_);

    families_view_ = new QTreeWidget(this);
    families_view_->setObjectName(QStringLiteral("committee_families"));
    families_view_->setAccessibleName(QStringLiteral("対象の家庭"));
    families_view_->setHeaderLabels({QStringLiteral("保護者名"), QStringLiteral("お子さん"), QStringLiteral("履歴"),
                                     QStringLiteral("pt"), QStringLiteral("状態"), QStringLiteral("立候補")});
    // One width for each header label, in the same order. The rows made in _fill_families list
    // their texts in this order too, so a new column has to be added in all three places.
    look::setup_table(families_view_, {110, 110, 150, 36, 170, 90});
    col->addWidget(families_view_, 3);

    // The selected family's volunteering and exemption.
    QFrame* panel = look::panel(this, QStringLiteral("committee_family_panel"), "gray90", 8);
    auto* prow = new QHBoxLayout(panel);
    prow->setContentsMargins(10, 6, 10, 6);
    prow->setSpacing(6);
    chosen_family_ = new ElidedLabel(QStringLiteral("（家庭を選択）"), panel);
    chosen_family_->setObjectName(QStringLiteral("committee_family_name"));
    chosen_family_->setFont(theme::font(12, true));
    chosen_family_->setMinimumWidth(60);
    chosen_family_->setMaximumWidth(150);
    prow->addWidget(chosen_family_);
    volunteer_ = new QCheckBox(QStringLiteral("✋ 立候補"), panel);
    volunteer_->setObjectName(QStringLiteral("volunteer_check"));
    volunteer_->setFont(theme::font(12));
    prow->addWidget(volunteer_);
    volunteer_dept_ = new QComboBox(panel);
    volunteer_dept_->setObjectName(QStringLiteral("volunteer_department"));
    volunteer_dept_->setAccessibleName(QStringLiteral("立候補の専門部"));
    // A long department name must not widen the panel past the window.
    volunteer_dept_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    volunteer_dept_->setMinimumContentsLength(7);
    prow->addWidget(volunteer_dept_);
    prow->addSpacing(8);
    exempt_ = new QCheckBox(QStringLiteral("🚫 免除"), panel);
    exempt_->setObjectName(QStringLiteral("exempt_check"));
    exempt_->setFont(theme::font(12));
    prow->addWidget(exempt_);
    exempt_reason_ = new QComboBox(panel);
    exempt_reason_->setObjectName(QStringLiteral("exempt_reason"));
    exempt_reason_->setAccessibleName(QStringLiteral("免除の理由"));
    // Editable also so that a stored reason outside the list can be shown: setCurrentText puts any
    // text into an editable box, but in a fixed one it would do nothing without a matching entry.
    exempt_reason_->setEditable(true);
    exempt_reason_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    exempt_reason_->setMinimumContentsLength(5);
    exempt_reason_->addItems(kReasons);
    prow->addWidget(exempt_reason_);
    exempt_note_ = text_entry(panel, QStringLiteral("exempt_note"), QStringLiteral("メモ"));
    exempt_note_->setAccessibleName(QStringLiteral("免除のメモ"));
    prow->addWidget(exempt_note_, 1);
    col->addWidget(panel);

    auto* draw_row = new QHBoxLayout;
    draw_row->setSpacing(8);
    draw_row->addWidget(label(this, QStringLiteral("抽選番号"), 13, true));
    seed_ = new QLineEdit(this);
    seed_->setObjectName(QStringLiteral("seed_entry"));
    seed_->setAccessibleName(QStringLiteral("抽選番号"));
    // Anything may be typed (an input method gives full-width digits); the draw reads it.
    seed_->setMaxLength(40);
    seed_->setFixedWidth(110);
    seed_->setFont(theme::font(14, true));
    draw_row->addWidget(seed_);
    new_seed_ = look::button(this, QStringLiteral("🎲 新しい番号"), QStringLiteral("new_seed_button"), QSize(120, 32),
                             look::ButtonKind::Secondary);
    // This changes the text of the field and nothing else; the stored result stays as it is until
    // _draw saves a new one.
    connect(new_seed_, &QPushButton::clicked, this, [this] { seed_->setText(random_seed()); });
    draw_row->addWidget(new_seed_);
    draw_ = look::button(this, QStringLiteral("🗳️ 抽選する"), QStringLiteral("draw_button"), QSize(120, 32));
    connect(draw_, &QPushButton::clicked, this, &CommitteeFrame::_draw);
    draw_row->addWidget(draw_);
    draw_row->addStretch(1);
    confirm_ = look::button(this, QStringLiteral("✅ 確定"), QStringLiteral("confirm_button"), QSize(100, 32));
    theme::style_button(confirm_, QString::fromLatin1(theme::GREEN), QStringLiteral("#196F3D"));
    connect(confirm_, &QPushButton::clicked, this, &CommitteeFrame::_confirm);
    draw_row->addWidget(confirm_);
    col->addLayout(draw_row);

    auto* status_row = new QHBoxLayout;
    status_ = label(this, QString(), 12, false, theme::SECONDARY_TEXT);
    status_->setObjectName(QStringLiteral("committee_status"));
    status_->setWordWrap(true);
    status_row->addWidget(status_, 1);
    print_ = look::button(this, QStringLiteral("🖨️ 印刷"), QStringLiteral("committee_print_button"), QSize(90, 28),
                          look::ButtonKind::Secondary, 12);
    connect(print_, &QPushButton::clicked, this, &CommitteeFrame::_print);
    status_row->addWidget(print_);
    pdf_ = look::button(this, QStringLiteral("📄 PDF"), QStringLiteral("committee_pdf_button"), QSize(90, 28),
                        look::ButtonKind::Secondary, 12);
    connect(pdf_, &QPushButton::clicked, this, &CommitteeFrame::_export_pdf);
    status_row->addWidget(pdf_);
    col->addLayout(status_row);
    result_view_ = new QTreeWidget(this);
    result_view_->setObjectName(QStringLiteral("committee_result"));
    result_view_->setAccessibleName(QStringLiteral("選出結果"));
    result_view_->setHeaderLabels(
        {QStringLiteral("専門部"), QStringLiteral("区分"), QStringLiteral("保護者名"), QStringLiteral("選出")});
    look::setup_table(result_view_, {140, 80, 160, 80});
    col->addWidget(result_view_, 2);

    connect(families_view_, &QTreeWidget::itemSelectionChanged, this, &CommitteeFrame::_on_family_select);
    connect(volunteer_, &QCheckBox::toggled, this, &CommitteeFrame::_panel_changed);
    connect(volunteer_dept_, &QComboBox::currentIndexChanged, this, &CommitteeFrame::_panel_changed);
    connect(exempt_, &QCheckBox::toggled, this, &CommitteeFrame::_panel_changed);
    connect(exempt_reason_, &QComboBox::currentTextChanged, this, &CommitteeFrame::_panel_changed);
    // The note reports when editing ends, by Enter or by leaving the field, not at each key. The
    // other fields report each change, and each report rebuilds the family table.
    connect(exempt_note_, &QLineEdit::editingFinished, this, &CommitteeFrame::_panel_changed);
    // refresh() sets the year with filling_ on and then loads it itself; without this test the
    // year would be loaded twice.
    connect(year_, &QSpinBox::valueChanged, this, [this] {
        if (!filling_) _load_year();
    });
}

int CommitteeFrame::target_year() const { return year_->value(); }

// A department's present name wins over the one kept with the selection, so a renamed department
// shows its new name. An id found in neither map gives an empty text.
QString CommitteeFrame::_department_name(const QString& id) const {
    const auto it = dept_names_.find(id);
    if (it != dept_names_.end()) return it->second;
    const auto kept = kept_dept_names_.find(id);  // deleted since the year's selection named it
    return kept == kept_dept_names_.end() ? QString() : kept->second;
}

// Asks the store at each call instead of keeping a flag, so the answer follows both the year in
// the spin box and a confirmation just made.
bool CommitteeFrame::_locked() const { return dm.committee().get_committee_selection(target_year()).confirmed(); }

// Reads the department names first, because everything _load_year fills looks them up. The year is
// set only while it still has its minimum value: with a current year of 2025 the screen starts on
// 2026, and a year the user picks later survives further refreshes.
void CommitteeFrame::refresh() {
    dept_names_.clear();
    for (const Department& d : dm.departments().get_departments()) dept_names_[d.id()] = d.name();
    filling_ = true;
    const int current = dm.settings().get_settings().current_year().value_or(dm.current_calendar_year());
    // Chosen in the last months of a year for the one that follows.
    if (year_->value() == year_->minimum()) year_->setValue(current + 1);
    filling_ = false;
    _load_year();
}

// Replaces the working copies with what the store holds for the year, or with empty lists and a
// new random number when nothing was drawn yet. The order matters: rules and kept department names
// come first because the department box, the rules line and both tables use them, and the families
// come before the result, which needs the member names collected there.
void CommitteeFrame::_load_year() {
    const CommitteeSelection stored = dm.committee().get_committee_selection(target_year());
    // A confirmed selection shows the rules it was drawn under; one not yet
    // confirmed is redone under the rules as they are now.
    rules_ = stored.confirmed() ? stored.content().rules : dm.committee().get_committee_rules();
    kept_dept_names_.clear();
    if (stored) {
        const SelectionContent c = stored.content();
        kept_dept_names_ = c.department_names;
        volunteers_ = c.volunteers;
        exemptions_ = c.exemptions;
        seed_->setText(QString::number(c.seed));
    } else {
        volunteers_.clear();
        exemptions_.clear();
        seed_->setText(random_seed());
    }

    // Clearing and refilling the box moves its current index. Without the flag that would run
    // _panel_changed and write whatever department is current at that moment into the selected
    // family's entry.
    filling_ = true;
    volunteer_dept_->clear();
    for (const SeatCount& s : rules_.seats) {
        // A department that needs nobody is not offered. The id travels as the entry's data, since
        // _panel_changed and _on_family_select go by id and the visible name may change.
        if (s.seats > 0) volunteer_dept_->addItem(_department_name(s.department_id), s.department_id);
    }
    filling_ = false;

    rules_line_->setText(rules_summary(rules_, [this](const QString& id) { return _department_name(id); }));
    _fill_twice();
    _fill_families();
    _fill_result();
}

// Shows the warning area when the store has two or more confirmed selections for the year, with
// one button per selection to keep it. With none or one the area is hidden, so it also disappears
// once the user has chosen.
void CommitteeFrame::_fill_twice() {
    const int year = target_year();
    const std::vector<CommitteeSelection> both = CommitteeResults(dm).confirmed(year);
    QLayout* row = twice_buttons_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (both.size() < 2) {
        twice_->hide();
        return;
    }
    twice_text_->setText(QStringLiteral("⚠️ %1年度の委員選出が、2台のパソコンで別々の結果に確定されています。"
                                        "残す方を選んでください（もう一方は削除されます）。")
                             .arg(year));
    for (const CommitteeSelection& s : both) {
        const QString seed = QString::number(s.content().seed);
        // Cuts the month, day and time out of the stored text: "2026-03-01T14:30:00" gives
        // "03-01T14:30" and then "03/01 14:30".
        const QString when = s.confirmed_at().mid(5, 11).replace(QLatin1Char('-'), QLatin1Char('/')).replace(
            QLatin1Char('T'), QLatin1Char(' '));
        auto* b = look::button(twice_buttons_, QStringLiteral("抽選番号 %1（%2 確定）を残す").arg(seed, when),
                               QStringLiteral("keep_selection_button"), QSize(300, 32), look::ButtonKind::Secondary);
        // The button outlives the local list that s refers to, so the id is copied and the lambda
        // captures the copy by value.
        const QString id = s.id();
        connect(b, &QPushButton::clicked, this, [this, year, id, seed] {
            if (!platform::ask_yes_no(this, QStringLiteral("確認"),
                                      QStringLiteral("抽選番号 %1 の結果を%2年度の委員選出として残し、もう一方を削除しますか？")
                                          .arg(seed)
                                          .arg(year)))
                return;
            QString error;
            if (!CommitteeResults(dm).keep(year, id, &error)) {
                platform::show_error(this, QStringLiteral("エラー"), error);
                return;
            }
            _load_year();
            app.refresh_frame(QStringLiteral("member"));
        });
        row->addWidget(b);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    twice_->show();
}

// Works out each family's standing for the target year from the current rules and exemptions, so
// it has to run again after each change to them. Besides the table it leaves three results for
// others: families_ for the draw, member_names_ for the result table, and leaving_ for the panel
// and for the warning in _confirm.
void CommitteeFrame::_fill_families() {
    const int current = dm.settings().get_settings().current_year().value_or(dm.current_calendar_year());
    families_.clear();
    member_names_.clear();
    for (const Member& m : dm.members().get_members()) member_names_[m.id()] = m.parent_name();
    // Remembered by member id before the table is cleared, because clearing deletes the row items
    // and a pointer to the old row could not be used afterwards.
    const QString selected = families_view_->currentItem()
                                 ? families_view_->currentItem()->data(COL_NAME, MemberIdRole).toString()
                                 : QString();
    // Rebuilt quietly: the panel is set again only when another family is selected,
    // so that what is being typed into it stays.
    const QSignalBlocker quiet(families_view_);
    families_view_->clear();
    const auto name = [this](const QString& id) { return _department_name(id); };
    QList<QTreeWidgetItem*> items;
    leaving_.clear();
    // 五十音順 where the readings are known, as the member list orders.
    std::vector<Member> members = dm.members().get_members(true);
    sort_by_reading(members);
    for (const Member& m : members) {
        families_.push_back(family_of(m, current, target_year()));
        const Family& f = families_.back();
        const Standing s = standing_of(f, rules_, target_year(), exemptions_);
        if (s.leaving()) leaving_.insert(f.member_id);
        QString volunteer;
        for (const Volunteer& v : volunteers_) {
            if (v.member_id == f.member_id) volunteer = QStringLiteral("✋ ") + _department_name(v.department_id);
        }
        // When the rules do not use points the column shows "-" instead of a number, so that
        // nobody reads a 0 as a count.
        auto* item = new QTreeWidgetItem({f.name, MemberStore::get_children_display(m), history_text(f.history, name),
                                          rules_.points ? QString::number(s.points) : QStringLiteral("-"),
                                          standing_text(s, name), volunteer});
        item->setData(COL_NAME, MemberIdRole, f.member_id);
        if (!s.eligible()) item->setForeground(COL_STATE, theme::color(theme::ORANGE));
        items << item;
    }
    families_view_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        if (item->data(COL_NAME, MemberIdRole).toString() == selected) families_view_->setCurrentItem(item);
    }
    if (!families_view_->currentItem() || selected != panel_id_) _on_family_select();
}

// Shows the saved selection, not the working copies, so entries changed since the last draw do not
// alter it. It relies on member_names_, which _fill_families must have filled before.
void CommitteeFrame::_fill_result() {
    result_view_->clear();
    const CommitteeSelection stored = dm.committee().get_committee_selection(target_year());
    const bool locked = stored.confirmed();
    for (QWidget* w : std::initializer_list<QWidget*>{seed_, new_seed_, draw_, volunteer_, volunteer_dept_, exempt_,
                                                      exempt_reason_, exempt_note_}) {
        w->setEnabled(!locked);
    }
    // Confirming needs a result that is stored and still open, while printing and PDF need just a
    // stored one, confirmed or not.
    confirm_->setEnabled(stored && !locked);
    print_->setEnabled(bool(stored));
    pdf_->setEnabled(bool(stored));
    if (!stored) {
        status_->setText(QStringLiteral("まだ抽選していません。立候補と免除を入力してから「🗳️ 抽選する」を押してください。"));
        return;
    }
    const SelectionContent c = stored.content();
    // A stored selection names members by id and may outlive them, so an id that is no longer
    // known gets a placeholder instead of an empty cell.
    const auto member_name = [this](const QString& id) {
        const auto it = member_names_.find(id);
        return it == member_names_.end() ? QStringLiteral("（削除された会員）") : it->second;
    };
    const auto dept_name = [this](const QString& id) { return _department_name(id); };
    QList<QTreeWidgetItem*> items;
    for (const ResultRow& r : result_rows(c.chosen, c.reserves, member_name, dept_name, c.vacancies)) {
        auto* item = new QTreeWidgetItem({r.department, r.kind, r.name, r.how});
        // The colours are chosen by comparing with the very texts result_rows puts into the row;
        // if the wording changes there, these two comparisons must change with it.
        if (r.kind != QStringLiteral("委員")) item->setForeground(1, theme::color(theme::SECONDARY_TEXT));
        if (r.name == QStringLiteral("（欠員）")) item->setForeground(2, theme::color(theme::ERROR_TEXT));
        items << item;
    }
    result_view_->addTopLevelItems(items);
    QString text = locked ? QStringLiteral("✅ 確定済み（%1）　抽選番号 %2")
                                .arg(stored.confirmed_at().left(16).replace(QLatin1Char('T'), QLatin1Char(' ')))
                                .arg(c.seed)
                          : QStringLiteral("抽選番号 %1 の結果（未確定・%2）。確定するまでやり直せます。")
                                .arg(c.seed)
                                .arg(stored.updated_at().left(16).replace(QLatin1Char('T'), QLatin1Char(' ')));
    const QString earlier = earlier_draws_text(c.draws, locked);
    if (!earlier.isEmpty()) text += QStringLiteral("　") + earlier;
    const QStringList moved = vacancy_lines(c.vacancies, member_name, dept_name);
    if (!moved.isEmpty())
        text += QStringLiteral("\n⚠️ 選ばれた家庭が退会したため、補欠を繰り上げました（補欠がいない席は欠員です）:\n") +
                moved.join(QLatin1Char('\n'));
    status_->setText(text);
}

// Copies the selected family's entries into the panel. The flag matters because the fields are set
// one after another: unticking the volunteer box would otherwise run _panel_changed while the
// exemption fields still show the previous family, and store that family's exemption under the new
// id.
void CommitteeFrame::_on_family_select() {
    QTreeWidgetItem* item = families_view_->currentItem();
    const QString id = item ? item->data(COL_NAME, MemberIdRole).toString() : QString();
    panel_id_ = id;
    filling_ = true;
    chosen_family_->setText(item ? item->text(COL_NAME) : QStringLiteral("（家庭を選択）"));
    const auto v = std::find_if(volunteers_.begin(), volunteers_.end(), [&](const auto& x) { return x.member_id == id; });
    volunteer_->setChecked(v != volunteers_.end());
    if (v != volunteers_.end()) volunteer_dept_->setCurrentIndex(volunteer_dept_->findData(v->department_id));
    const auto x = std::find_if(exemptions_.begin(), exemptions_.end(), [&](const auto& e) { return e.member_id == id; });
    exempt_->setChecked(x != exemptions_.end());
    // The default reason shown here exempts nobody by itself, since _panel_changed reads the
    // reason only when the box is ticked.
    exempt_reason_->setCurrentText(x != exemptions_.end() ? x->reason : kReasons.first());
    exempt_note_->setText(x != exemptions_.end() ? x->note : QString());
    const bool open = item && !_locked();
    for (QWidget* w : std::initializer_list<QWidget*>{exempt_, exempt_reason_, exempt_note_}) w->setEnabled(open);
    // A family gone before the year cannot serve in it, not even by choice.
    const bool may_serve = open && !leaving_.count(id);
    volunteer_->setEnabled(may_serve);
    volunteer_dept_->setEnabled(may_serve);
    filling_ = false;
}

// Turns the panel back into the selected family's entries. The old entry is removed first and a
// new one added only if there is something to keep, so a family has at most one in each list.
// Unticking a box gives an empty text and thus just the removal; an emptied reason does the same,
// and a note is not kept without a reason.
void CommitteeFrame::_panel_changed() {
    if (filling_) return;
    QTreeWidgetItem* item = families_view_->currentItem();
    if (!item) return;
    // Every field is read before the table is rebuilt, which sets them again.
    const QString id = item->data(COL_NAME, MemberIdRole).toString();
    const QString department = volunteer_->isChecked() ? volunteer_dept_->currentData().toString() : QString();
    const QString reason = exempt_->isChecked() ? exempt_reason_->currentText().trimmed() : QString();
    const QString note = exempt_note_->text().trimmed();
    std::erase_if(volunteers_, [&](const Volunteer& v) { return v.member_id == id; });
    if (!department.isEmpty()) volunteers_.push_back({id, department});
    std::erase_if(exemptions_, [&](const ManualExemption& x) { return x.member_id == id; });
    if (!reason.isEmpty()) exemptions_.push_back({id, reason, note});
    _fill_families();
}

// Replaces the member's entry, so calling it twice leaves one; an empty department id withdraws
// the member. The change stays in memory until _draw saves it.
void CommitteeFrame::set_volunteer(const QString& member_id, const QString& department_id) {
    std::erase_if(volunteers_, [&](const Volunteer& v) { return v.member_id == member_id; });
    if (!department_id.isEmpty()) volunteers_.push_back({member_id, department_id});
    _fill_families();
}

// Works like set_volunteer: the earlier exemption is replaced, and an empty reason lifts it,
// whatever the note says.
void CommitteeFrame::set_exemption(const QString& member_id, const QString& reason, const QString& note) {
    std::erase_if(exemptions_, [&](const ManualExemption& x) { return x.member_id == member_id; });
    if (!reason.isEmpty()) exemptions_.push_back({member_id, reason, note});
    _fill_families();
}

// Checks the number and the seats before drawing, so a refused input leaves the stored result
// untouched. It draws from the working copies and therefore needs _load_year to have run for this
// year.
void CommitteeFrame::_draw() {
    const DrawNumber number = read_draw_number(seed_->text());
    if (!number.ok()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), number.error);
        return;
    }
    const std::uint64_t seed = number.value;
    // Puts the number as it was read back into the field, so the user sees the one the draw really
    // uses.
    seed_->setText(QString::number(seed));
    int seats = 0;
    // A negative count is taken as 0 so that it cannot cancel out real seats: 2, -1 and 3 make 5,
    // not 4.
    for (const SeatCount& s : rules_.seats) seats += std::max(s.seats, 0);
    if (seats == 0) {
        platform::show_warning(this, QStringLiteral("確認"),
                               QStringLiteral("委員の必要人数が設定されていません。\n"
                                              "⚙️ 設定の「🗳️ 委員選出のルール」で専門部ごとの人数を入れてください。"));
        return;
    }
    const DrawResult r = draw_committee(families_, rules_, target_year(), exemptions_, volunteers_, seed);
    // The rules, volunteers and exemptions are saved beside the result, so that _load_year can
    // later show the inputs it was drawn from.
    SelectionContent c;
    c.year = target_year();
    c.seed = seed;
    c.rules = rules_;
    c.volunteers = volunteers_;
    c.exemptions = exemptions_;
    c.chosen = r.chosen;
    c.reserves = r.reserves;
    dm.committee().save_committee_selection(c);
    _fill_result();
    // Seats left empty do not undo the draw: the result is already saved and shown, and the
    // warning only lists how many are missing in each department.
    if (!r.unfilled.empty()) {
        QStringList lines;
        for (const SeatCount& s : r.unfilled) {
            lines << QStringLiteral("・%1: %2名").arg(_department_name(s.department_id)).arg(s.seats);
        }
        platform::show_warning(this, QStringLiteral("確認"),
                               QStringLiteral("対象の家庭が足りず、埋まらなかった席があります。\n") + lines.join(QLatin1Char('\n')));
    }
}

// Does nothing without a stored result or when it is already confirmed. The question tells when
// departments will be set: with a current year of 2025 and a target of 2026 it names the yearly
// update, with 2026 for both it says at once.
void CommitteeFrame::_confirm() {
    const CommitteeSelection stored = dm.committee().get_committee_selection(target_year());
    if (!stored || stored.confirmed()) return;
    const int current = dm.settings().get_settings().current_year().value_or(dm.current_calendar_year());
    const QString when = current >= target_year() ? QStringLiteral("選ばれた家庭の所属専門部を今すぐ設定します。")
                                                  : QStringLiteral("選ばれた家庭の所属専門部は、年度更新のときに設定されます。");
    // A result drawn before leaving families were left out may still seat one.
    int leaving = 0;
    for (const Placement& p : stored.content().chosen) leaving += int(leaving_.count(p.member_id));
    const QString warn = leaving ? QStringLiteral("\n⚠️ 選ばれた家庭のうち%1家庭は%2年度が始まる前に卒業で退会します。"
                                                  "年度更新で補欠が繰り上がります（抽選し直すには「いいえ」）。")
                                       .arg(leaving)
                                       .arg(target_year())
                                 : QString();
    if (!platform::ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("%1年度の委員選出の結果を確定しますか？\n%2\n（確定後はやり直せません）")
                                      .arg(target_year())
                                      .arg(when) +
                                  warn))
        return;
    dm.committee().confirm_committee_selection(target_year());
    // Loading the year again switches to the rules stored with the selection, disables the inputs
    // and looks again for a second confirmed result.
    _load_year();
    app.refresh_frame(QStringLiteral("member"));
}

// Prints the stored selection, confirmed or not. Two outcomes raise an error box here, a failure
// and a missing PDF library; the notice call after it receives the result in every case.
void CommitteeFrame::_print() {
    const CommitteeSelection stored = dm.committee().get_committee_selection(target_year());
    if (!stored) return;
    const OutputResult r = print_generator::print_committee(
        committee_report(stored, dm.members().get_members(), dm.departments().get_departments()),
        dm.settings().get_settings());
    if (r.status == OutputResult::Status::failed || r.status == OutputResult::Status::no_pdf_library)
        platform::show_error(this, QStringLiteral("印刷エラー"), r.error);
    tell_export_notice(this, dm, r);
}

// Builds the same report as _print, so paper and PDF show the same stored selection; here
// show_pdf_failure is handed the result to report on.
void CommitteeFrame::_export_pdf() {
    const CommitteeSelection stored = dm.committee().get_committee_selection(target_year());
    if (!stored) return;
    const OutputResult r = pdf_generator::export_committee_pdf(
        committee_report(stored, dm.members().get_members(), dm.departments().get_departments()),
        dm.settings().get_settings(), pdf_generator::Mode::print, this);
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

}  // namespace kestrova
