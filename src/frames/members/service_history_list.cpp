/*
 * Turns service entries into editable rows of widgets and reads the widgets back into entries.
 * Rows come in through add_row(), called by set_entries() and by the add button, and each keeps
 * the entry it was made from beside pointers to its widgets, so that entries() starts from that
 * entry and overwrites what the row shows. rows_ decides which rows exist; a removed frame may
 * live on for a moment after it has left rows_. The order depends on the direction: newest year
 * first when loading, oldest first when reading.
 */
#include "frames/members/service_history_list.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "store/data_manager.h"

namespace kestrova {

ServiceHistoryList::ServiceHistoryList(QWidget* parent, const QStringList& dept_names, const QStringList& dept_ids,
                                       int default_year)
    : QWidget(parent), dept_names_(dept_names), dept_ids_(dept_ids), default_year_(default_year) {
    setObjectName(QStringLiteral("service_history"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->addWidget(theme::label(this, QStringLiteral("役員・委員の履歴"), 12));
    head->addStretch(1);
    auto* add = look::button(this, QStringLiteral("＋ 追加"), QStringLiteral("add_history_button"), QSize(70, 26),
                             look::ButtonKind::Primary, 12);
    // A row added by hand goes to the bottom whatever its year, since only set_entries() sorts the
    // display. POSITIONS must not be empty, because its last office is the starting value.
    connect(add, &QPushButton::clicked, this, [this] {
        ServiceEntry e;
        e.year = default_year_;
        e.position = POSITIONS.last();
        add_row(e);
    });
    head->addWidget(add);
    col->addLayout(head);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("history_container"));
    rows_layout_ = new QVBoxLayout(box);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(3);
    col->addWidget(box);
}

// Replaces every row. deleteLater() keeps the old frames alive until the event loop runs, but
// clearing rows_ takes them out of entries(), state() and row_count() at once.
void ServiceHistoryList::set_entries(const std::vector<ServiceEntry>& entries) {
    for (const Row& r : rows_) r.frame->deleteLater();
    rows_.clear();
    std::vector<ServiceEntry> sorted = entries;
    // Stable, so entries of one year keep their given order: 2023 A, 2024 B, 2023 C is shown as
    // 2024 B, 2023 A, 2023 C, and entries() gives back 2023 A, 2023 C, 2024 B.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.year > b.year; });
    for (const ServiceEntry& e : sorted) add_row(e);
}

void ServiceHistoryList::add_row(const ServiceEntry& e) {
    QWidget* box = rows_layout_->parentWidget();
    // The frame owns all the widgets of its row, so deleting it is enough to free them.
    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("history_row"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#history_row { background-color: %1; border-radius: 6px; }").arg(theme::css("gray90")));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    auto* year = new QSpinBox(frame);
    year->setObjectName(QStringLiteral("history_year"));
    year->setRange(1950, 2200);
    // A year outside the range is replaced before it reaches the spin box, which would clamp it
    // instead: a year of 0 becomes default_year_, not 1950.
    year->setValue(e.year >= 1950 && e.year <= 2200 ? e.year : default_year_);
    year->setSuffix(QStringLiteral("年度"));
    year->setFixedWidth(86);
    year->setAccessibleName(QStringLiteral("年度"));
    row->addWidget(year);
    auto* position = new QComboBox(frame);
    position->setObjectName(QStringLiteral("history_position"));
    position->addItems(POSITIONS);
    // An office outside the list (from a hand-written record) is kept as it was.
    if (!e.position.isEmpty() && !POSITIONS.contains(e.position)) position->addItem(e.position);
    // A menu that cannot be edited ignores a text it does not hold, so an unlisted office has to
    // be added before this call.
    position->setCurrentText(e.position.isEmpty() ? POSITIONS.last() : e.position);
    position->setFixedWidth(104);
    position->setAccessibleName(QStringLiteral("役職"));
    row->addWidget(position);
    auto* dept = new QComboBox(frame);
    dept->setObjectName(QStringLiteral("history_department"));
    dept->addItems(dept_names_);
    // indexOf gives -1 for an identifier that is not in the list, and the row then shows the first
    // choice.
    const int d = int(dept_ids_.indexOf(e.department_id));
    dept->setCurrentIndex(d >= 0 ? d : 0);
    dept->setFixedWidth(92);
    dept->setAccessibleName(QStringLiteral("専門部"));
    row->addWidget(dept);
    auto* note = new QLineEdit(e.note, frame);
    note->setObjectName(QStringLiteral("history_note"));
    note->setPlaceholderText(QStringLiteral("メモ"));
    note->setAccessibleName(QStringLiteral("メモ"));
    attach_text_context_menu(note);
    // The note gives way first when the dialog's scroll bar takes its width.
    note->setMinimumWidth(40);
    row->addWidget(note, 1);
    auto* remove = new QPushButton(QStringLiteral("✕"), frame);
    remove->setObjectName(QStringLiteral("history_remove"));
    remove->setAccessibleName(QStringLiteral("履歴を削除"));
    remove->setFixedSize(28, 28);
    remove->setFont(theme::font(13));
    theme::style_button(remove, QStringLiteral("gray40"), QStringLiteral("gray30"));
    look::no_default(remove);
    // The row is named by its frame and not by its index, because indexes shift when an earlier
    // row is removed.
    connect(remove, &QPushButton::clicked, this, [this, frame] { remove_row(frame); });
    row->addWidget(remove);
    rows_layout_->addWidget(frame);
    rows_.push_back({e, year, position, dept, note, frame});
}

void ServiceHistoryList::remove_row(QFrame* frame) {
    // A frame no longer in rows_ is ignored, so a second call for the same row does nothing.
    auto it = std::find_if(rows_.begin(), rows_.end(), [frame](const Row& r) { return r.frame == frame; });
    if (it == rows_.end()) return;
    rows_.erase(it);
    // Taken out of the layout and hidden now, so that the gap closes without waiting for the
    // deletion.
    rows_layout_->removeWidget(frame);
    frame->hide();
    frame->deleteLater();  // its own button is still delivering the click
}

std::vector<ServiceEntry> ServiceHistoryList::entries() const {
    std::vector<ServiceEntry> out;
    for (const Row& r : rows_) {
        ServiceEntry e = r.stored;
        e.year = r.year->value();
        e.position = r.position->currentText();
        const int d = r.department->currentIndex();
        // An index of -1, as an empty menu has, or one past the identifiers gives an empty
        // department.
        e.department_id = d >= 0 && d < dept_ids_.size() ? dept_ids_[d] : QString();
        e.note = r.note->text().trimmed();
        out.push_back(e);
    }
    // Stored oldest first, the order in which the advance appends.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.year < b.year; });
    return out;
}

// Four strings a row, in the order shown and with the note untrimmed: a row of 2024, office X,
// second department and no note gives "2024", "X", "1", "". Nothing is sorted or tidied here, so
// two results differ as soon as a field, a row or the order of rows does.
QStringList ServiceHistoryList::state() const {
    QStringList out;
    for (const Row& r : rows_) {
        out << QString::number(r.year->value()) << r.position->currentText()
            << QString::number(r.department->currentIndex()) << r.note->text();
    }
    return out;
}

}  // namespace kestrova
