/*
 * Shows the committee selection rules as a form and writes them back. The constructor builds the
 * fixed fields and two empty grids; refresh() loads the stored rules and the departments, rebuilds
 * both grids and notes the widgets of each row in seat_rows_ and office_rows_. rules() goes the
 * other way, from widgets to a CommitteeRules, which _save() stores. refresh() has to run before
 * rules() or _save(): until then the row lists are empty and the fields hold their starting
 * values, not the stored ones.
 */
#include "frames/settings/committee_rules_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/department_store.h"

namespace kestrova {

using theme::label;

namespace {

const char* const kGrey = theme::SECONDARY_TEXT;

// QSpinBox clamps setValue() to low..high, so what refresh() puts in is held to the range given
// here: a stored 0 in a field of 1..99 shows as 1, and the next save writes 1.
QSpinBox* spin(QWidget* parent, const QString& name, int low, int high, const QString& suffix) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(low, high);
    s->setSuffix(suffix);
    s->setFont(theme::font(12));
    s->setFixedWidth(90);
    return s;
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setFont(theme::font(12));
    return c;
}

// takeAt(0) shifts the remaining items down and gives null once the grid is empty, which ends the
// loop. A layout item does not own its widget, so both are deleted; with the item alone gone, the
// old widget would stay visible in the box.
void clear_grid(QGridLayout* grid) {
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();  // never from the panel's own signals: refresh comes from the page
        delete item;
    }
}

// The offices the table offers: the program's offices, 書記 (kept by many PTAs
// under that name), and any other the stored rules name.
QStringList office_choices(const CommitteeRules& r) {
    // Works on a copy, since POSITIONS is shared. 一般会員 means holding no office, so it gets no row.
    QStringList out = POSITIONS;
    out.removeAll(QStringLiteral("一般会員"));
    // Fourth place, among the offices rather than after them. The insert needs at least three
    // entries already in the list.
    if (!out.contains(QStringLiteral("書記"))) out.insert(3, QStringLiteral("書記"));
    // rules() rebuilds both office lists from the table's rows alone, so an office without a row
    // would be lost at the next save. The contains() test keeps an office named in both lists to
    // one row.
    for (const QString& o : r.exempt_offices) {
        if (!o.isEmpty() && !out.contains(o)) out << o;
    }
    for (const OfficePoints& p : r.office_points) {
        if (!p.position.isEmpty() && !out.contains(p.position)) out << p.position;
    }
    return out;
}

}  // namespace

CommitteeRulesPanel::CommitteeRulesPanel(QWidget* parent, DataManager& dm) : QWidget(parent), dm_(dm) {
    setObjectName(QStringLiteral("committee_rules_panel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto wrapped = [&](const QString& text) {
        QLabel* l = label(this, text, 11, false, kGrey);
        l->setWordWrap(true);
        col->addWidget(l);
    };
    wrapped(QStringLiteral("「🗳️ 委員選出」で使うルールです。どのルールも外せます。"));

    col->addWidget(label(this, QStringLiteral("来年度に必要な委員の人数（専門部ごと）"), 12, true));
    auto* seats_box = new QWidget(this);
    // The grid belongs to its own box, so refresh() can reach the parent for new rows through
    // parentWidget() and empty the grid without touching the other fields.
    seats_grid_ = new QGridLayout(seats_box);
    seats_grid_->setContentsMargins(12, 0, 0, 0);
    seats_grid_->setHorizontalSpacing(12);
    // Column 2 stays empty and takes the spare width, so the names and number fields keep together
    // on the left.
    seats_grid_->setColumnStretch(2, 1);
    col->addWidget(seats_box);
    no_departments_ = label(this, QStringLiteral("専門部がまだありません（🏢 専門部管理で追加できます）"), 11, false, kGrey);
    col->addWidget(no_departments_);
    // Outside the seats grid because there is one reserve count for all departments, and the grid
    // is emptied at each refresh.
    auto* reserve_row = new QHBoxLayout;
    reserve_row->setContentsMargins(12, 0, 0, 0);
    reserve_row->addWidget(label(this, QStringLiteral("補欠（専門部ごと）"), 12));
    reserves_ = spin(this, QStringLiteral("rules_reserves"), 0, 99, QStringLiteral("名"));
    reserves_->setAccessibleName(QStringLiteral("補欠（専門部ごと）"));
    reserve_row->addWidget(reserves_);
    reserve_row->addStretch(1);
    col->addLayout(reserve_row);

    col->addSpacing(6);
    auto* office_row = new QHBoxLayout;
    office_exemption_ = check(this, QStringLiteral("rules_office_exemption"), QStringLiteral("本部役員を務めた家庭を免除する"));
    office_row->addWidget(office_exemption_);
    office_row->addWidget(label(this, QStringLiteral("免除期間"), 12));
    office_years_ = spin(this, QStringLiteral("rules_office_years"), 1, 99, QStringLiteral("年"));
    office_years_->setAccessibleName(QStringLiteral("本部役員の免除期間"));
    office_row->addWidget(office_years_);
    office_row->addStretch(1);
    col->addLayout(office_row);

    auto* recent_row = new QHBoxLayout;
    recent_service_ = check(this, QStringLiteral("rules_recent_service"), QStringLiteral("委員を務めた家庭を除く（直近）"));
    recent_row->addWidget(recent_service_);
    recent_years_ = spin(this, QStringLiteral("rules_recent_years"), 1, 99, QStringLiteral("年"));
    recent_years_->setAccessibleName(QStringLiteral("委員を務めた家庭を除く年数"));
    recent_row->addWidget(recent_years_);
    recent_row->addStretch(1);
    col->addLayout(recent_row);

    auto* points_row = new QHBoxLayout;
    points_ = check(this, QStringLiteral("rules_points"), QStringLiteral("ポイント制（少ない家庭から抽選）"));
    points_row->addWidget(points_);
    points_row->addWidget(label(this, QStringLiteral("委員1年"), 12));
    committee_points_ = spin(this, QStringLiteral("rules_committee_points"), 0, 999, QStringLiteral("pt"));
    committee_points_->setAccessibleName(QStringLiteral("委員1年のポイント"));
    points_row->addWidget(committee_points_);
    points_row->addStretch(1);
    col->addLayout(points_row);

    auto* office_box = new QWidget(this);
    office_grid_ = new QGridLayout(office_box);
    office_grid_->setContentsMargins(12, 0, 0, 0);
    office_grid_->setHorizontalSpacing(12);
    // Columns 0 to 2 hold office, exemption and points; the empty column 3 takes the spare width.
    office_grid_->setColumnStretch(3, 1);
    col->addWidget(office_box);

    siblings_once_ = check(this, QStringLiteral("rules_siblings_once"),
                           QStringLiteral("きょうだいのいる家庭も1家庭として数える"));
    col->addWidget(siblings_once_);
    wrapped(QStringLiteral("外すと、在校する子どもの人数だけ抽選のくじを持ちます（選ばれるのは1家庭1名まで）。"));

    auto* buttons = new QHBoxLayout;
    auto* save = look::button(this, QStringLiteral("💾 ルールを保存"), QStringLiteral("save_rules_button"), QSize(160, 32));
    connect(save, &QPushButton::clicked, this, &CommitteeRulesPanel::_save);
    buttons->addWidget(save);
    buttons->addStretch(1);
    col->addLayout(buttons);
}

// Edits not yet saved are overwritten, as each field is set again from the store.
void CommitteeRulesPanel::refresh() {
    const CommitteeRules r = dm_.committee().get_committee_rules();
    clear_grid(seats_grid_);
    // The rows point at widgets that clear_grid() has just deleted, so they must go before
    // anything reads them.
    seat_rows_.clear();
    int row = 0;
    for (const Department& d : dm_.departments().get_departments()) {
        // A department without a stored count starts at 0, so a newly added one appears at once.
        // Counts are matched by id, which lets a department be renamed without losing its seats.
        int seats = 0;
        for (const SeatCount& s : r.seats) {
            if (s.department_id == d.id()) seats = s.seats;
        }
        QLabel* name = label(seats_grid_->parentWidget(), d.name(), 12);
        seats_grid_->addWidget(name, row, 0);
        QSpinBox* s = spin(seats_grid_->parentWidget(), QStringLiteral("rules_seats"), 0, 99, QStringLiteral("名"));
        // The number fields in this grid share one object name; the accessible name tells a screen
        // reader which department each belongs to.
        s->setAccessibleName(d.name());
        s->setValue(seats);
        seats_grid_->addWidget(s, row, 1);
        // Keeps the id beside its field, because rules() has to write the id and the label shows
        // only the name.
        seat_rows_.push_back({d.id(), s});
        ++row;
    }
    no_departments_->setVisible(seat_rows_.empty());
    reserves_->setValue(r.reserves);

    office_exemption_->setChecked(r.office_exemption);
    office_years_->setValue(r.office_exemption_years);
    recent_service_->setChecked(r.recent_service);
    recent_years_->setValue(r.recent_service_years);
    points_->setChecked(r.points);
    committee_points_->setValue(r.committee_points);
    siblings_once_->setChecked(r.siblings_once);

    clear_grid(office_grid_);
    // Same order as for the seats: the old pointers are dropped with their widgets.
    office_rows_.clear();
    QWidget* box = office_grid_->parentWidget();
    office_grid_->addWidget(label(box, QStringLiteral("役職"), 11, false, kGrey), 0, 0);
    office_grid_->addWidget(label(box, QStringLiteral("免除"), 11, false, kGrey), 0, 1);
    office_grid_->addWidget(label(box, QStringLiteral("ポイント/年"), 11, false, kGrey), 0, 2);
    // Row 0 holds the column headings, so the offices start at 1.
    row = 1;
    for (const QString& office : office_choices(r)) {
        office_grid_->addWidget(label(box, office, 12), row, 0);
        QCheckBox* exempt = check(box, QStringLiteral("rules_exempt_office"), QString());
        exempt->setAccessibleName(office + QStringLiteral(" 免除"));
        exempt->setChecked(r.exempt_offices.contains(office));
        office_grid_->addWidget(exempt, row, 1);
        // No stored entry means 0 points, the counterpart of rules() leaving zeros out.
        int pts = 0;
        for (const OfficePoints& p : r.office_points) {
            if (p.position == office) pts = p.points;
        }
        QSpinBox* points = spin(box, QStringLiteral("rules_office_points"), 0, 999, QStringLiteral("pt"));
        points->setAccessibleName(office + QStringLiteral(" ポイント"));
        points->setValue(pts);
        office_grid_->addWidget(points, row, 2);
        office_rows_.push_back({office, exempt, points});
        ++row;
    }
}

// Reads widgets only and stores nothing. Seats come from the rows on screen, so a stored count for
// a department that no longer exists is not carried over.
CommitteeRules CommitteeRulesPanel::rules() const {
    CommitteeRules r;
    std::vector<SeatCount> seats;
    // A count of 0 is written too, unlike 0 points below.
    for (const SeatRow& s : seat_rows_) seats.push_back({s.department_id, s.seats->value()});
    r.seats = seats;
    r.reserves = reserves_->value();
    r.office_exemption = office_exemption_->isChecked();
    // The years are kept even while the rule is unticked, so ticking it again later brings back
    // the same period.
    r.office_exemption_years = office_years_->value();
    r.recent_service = recent_service_->isChecked();
    r.recent_service_years = recent_years_->value();
    r.points = points_->isChecked();
    r.committee_points = committee_points_->value();
    r.siblings_once = siblings_once_->isChecked();
    // Emptied first so that the lists hold just what the table says, whatever a new CommitteeRules
    // starts with.
    r.exempt_offices.clear();
    r.office_points.clear();
    for (const OfficeRow& o : office_rows_) {
        if (o.exempt->isChecked()) r.exempt_offices << o.position;
        // With 会長 at 3 and 書記 at 0, only 会長 is written, and refresh() shows 書記 as 0 again. An
        // office that has a row only because the stored rules name it disappears at the next
        // refresh once it is unticked and at 0.
        if (o.points->value() > 0) r.office_points.push_back({o.position, o.points->value()});
    }
    return r;
}

void CommitteeRulesPanel::_save() {
    dm_.committee().set_committee_rules(rules());
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("委員選出のルールを保存しました"));
}

}  // namespace kestrova
