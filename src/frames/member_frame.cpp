/*
 * Shows the members as a filtered, sorted table and edits them one at a time in a dialog. Every
 * change follows one path: the dialog or the delete command writes to the DataManager, then
 * refresh() reloads the department menu and _filter_table() builds the rows anew from the store.
 * The table model holds finished display texts plus the member id, and the id is what leads from a
 * selected row back to the stored member. Header clicks rearrange the rows already shown, without
 * reading the store. The CSV output bypasses the table and reads the store directly.
 */
#include "frames/member_frame.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>

#include "frames/text_order.h"
#include "frames/theme.h"
#include "frames/ui_helpers.h"
#include "output/csv_writer.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

using theme::label;

// Put in front of the parent name in the table cell alone. The search, the edit dialog, the delete
// question and the CSV use the stored name without it.
const QString LEAVING_MARK = QStringLiteral("🌸 ");
// The order here is the column order of the table. It has to agree with headings(), with the cells
// filled in _filter_table() and with the widths in _build(), because a clicked section number is
// turned into a key here and back into a cell index in _sort_by().
const QStringList MemberFrame::COLUMNS = {QStringLiteral("parent_name"), QStringLiteral("children"),
                                          QStringLiteral("position"), QStringLiteral("department"),
                                          QStringLiteral("note")};

namespace {

const QString ALL = QStringLiteral("すべて");
// Shown in the dialog's department menu for the empty department id.
const QString NO_DEPARTMENT = QStringLiteral("(なし)");
const QString DEFAULT_POSITION = QStringLiteral("一般会員");
const QString LEAVING_GRADE = QStringLiteral("6年");

// Shared by the table header and the first CSV row, so a change here alters both. headerData()
// indexes it up to 4, so it must keep five entries.
QStringList headings() {
    return {QStringLiteral("保護者名"), QStringLiteral("児童名（学年）"), QStringLiteral("役職"), QStringLiteral("専門部"),
            QStringLiteral("備考")};
}

// Buttons in dialogs must not react to Enter in a field.
void no_default(QPushButton* b) {
    b->setAutoDefault(false);
    b->setDefault(false);
}

}  // namespace

// The rows on screen: the member id and the five texts shown.
class MemberTableModel : public QAbstractTableModel {
public:
    struct Row {
        QString id;
        std::array<QString, 5> cells;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // Rows have no children. Without the 0 for a valid parent, the tree view would find the
        // whole list again under each row.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex& index, int role) const override {
        // The column is not checked here: indexes made by this model stay below columnCount(),
        // which is also the size of cells.
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const Row& r = rows_[size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return r.cells[size_t(index.column())];
            case Qt::UserRole:
                return r.id;
            case Qt::SizeHintRole:
                // The height matters here; the column widths come from the header sections.
                return QSize(0, 30);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5) return headings()[section];
        return QAbstractTableModel::headerData(section, o, role);
    }

    // A reset drops the selection and the current row. That suits a new filter result, whose rows
    // need not match the old ones; reorder() is for the same rows in another order.
    void set_rows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    // `order[i]` is the old position of the row that goes to position i. The
    // selection moves with its rows.
    void reorder(const std::vector<int>& order) {
        // Must come before any row moves: on this signal the view stores its selection as
        // persistent indexes, which are translated below.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> new_pos(order.size());
        // Inverts the order. With order {2, 0, 1}, the old row 2 goes to place 0, so new_pos
        // becomes {1, 2, 0}: old row 0 is now at 1, old row 1 at 2, old row 2 at 0.
        for (size_t i = 0; i < order.size(); ++i) new_pos[size_t(order[i])] = int(i);
        std::vector<Row> moved;
        moved.reserve(rows_.size());
        // Each row is moved out of the old list once, so order must hold every position from 0 to
        // the last exactly once. A repeated position would yield an emptied row.
        for (int old : order) moved.push_back(std::move(rows_[size_t(old)]));
        rows_ = std::move(moved);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // The persistent indexes still carry old row numbers. In the example above, a selection on
        // row 2 is sent to row 0 and so stays on the same member.
        for (const QModelIndex& i : from) to << index(new_pos[size_t(i.row())], i.column());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

// Takes the members in the store's order, whatever the screen's filters and sorting are, and puts
// the headings first. With no members the result is the heading row alone.
std::vector<QStringList> member_csv_rows(const DataManager& dm) {
    std::vector<QStringList> rows;
    rows.push_back(headings());
    for (const Member& m : dm.get_members()) {
        rows.push_back({m.parent_name(), DataManager::get_children_display(m), m.position(),
                        dm.get_department_name(m.department_id()), m.note()});
    }
    return rows;
}

// ---------------------------------------------------------------- MemberFrame

MemberFrame::MemberFrame(QWidget* parent, DataManager& dm, PTAApp& app) : Screen(parent, dm, app) { _build(); }

// Builds the widgets without any member rows; these appear with the first refresh(). The
// department menu likewise holds just its first entry until then.
void MemberFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 12);
    col->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(label(this, QStringLiteral("👤 会員管理"), 20, true));
    header->addStretch(1);
    auto* add = new QPushButton(QStringLiteral("＋ 会員追加"), this);
    add->setObjectName(QStringLiteral("add_button"));
    add->setFixedSize(110, 32);
    add->setFont(theme::font(13));
    theme::style_primary_button(add);
    connect(add, &QPushButton::clicked, this, &MemberFrame::_open_add_dialog);
    header->addWidget(add);
    auto* csv_button = new QPushButton(QStringLiteral("CSV出力"), this);
    csv_button->setObjectName(QStringLiteral("csv_button"));
    csv_button->setFixedSize(90, 32);
    csv_button->setFont(theme::font(13));
    theme::style_secondary_button(csv_button);
    connect(csv_button, &QPushButton::clicked, this, &MemberFrame::_export_csv);
    header->addWidget(csv_button);
    col->addLayout(header);
    col->addSpacing(12);

    // Filters.
    auto* filters = new QHBoxLayout;
    filters->setSpacing(6);
    filters->addWidget(label(this, QStringLiteral("🔍"), 13));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search_entry"));
    // 240 px wide; it gives way first when the window is at its narrowest.
    search_->setMinimumWidth(140);
    search_->setMaximumWidth(240);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    search_->setPlaceholderText(QStringLiteral("名前・学年で検索..."));
    search_->setFont(theme::font(13));
    filters->addWidget(search_, 1);
    auto menu = [&](const QString& caption, const char* name, int width, const QStringList& items) {
        filters->addSpacing(10);
        filters->addWidget(label(this, caption, 13));
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setFixedWidth(width);
        box->setFont(theme::font(13));
        box->addItems(items);
        filters->addWidget(box);
        return box;
    };
    // Index 0 means no filter in both menus, and _filter_table() relies on that. The positions
    // follow from index 1.
    position_filter_ = menu(QStringLiteral("役職:"), "position_filter", 130, QStringList{ALL} + POSITIONS);
    department_filter_ = menu(QStringLiteral("専門部:"), "department_filter", 130, {ALL});
    // _filter_table() chooses the sort by the index in this list (0, 1 or 2) and not by the text,
    // so entries must not be moved without changing it too.
    order_menu_ = menu(QStringLiteral("並び替え:"), "order_menu", 148,
                       {QStringLiteral("役職順"), QStringLiteral("昇順(6年→1年)"), QStringLiteral("降順(1年→6年)")});
    filters->addStretch(0);
    col->addLayout(filters);
    col->addSpacing(8);

    // Connected after the menus have been filled: adding the first item to an empty combo box
    // changes its index, and _filter_table() would then run before model_ exists.
    connect(search_, &QLineEdit::textChanged, this, [this] { _filter_table(); });
    for (QComboBox* box : {position_filter_, department_filter_, order_menu_}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] { _filter_table(); });
    }

    // Notice about leaving families.
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("notice_band"));
    band->setStyleSheet(QStringLiteral("QFrame#notice_band { background-color: #FFF0F5; border-radius: 8px; }"));
    auto* band_row = new QHBoxLayout(band);
    band_row->setContentsMargins(12, 6, 12, 6);
    auto* notice = label(band,
                         QStringLiteral("🌸 = 末子（最後のお子さん）が6年生のため、今年度でPTA退会予定です。"
                                        "\u3000設定画面の「年度更新」を実行すると自動で退会処理されます。"),
                         11);
    notice->setObjectName(QStringLiteral("notice_label"));
    notice->setStyleSheet(QStringLiteral("color: #C0507A; background: transparent;"));
    notice->setWordWrap(true);  // one line at the usual width, never clipped when narrower
    band_row->addWidget(notice, 1);
    col->addWidget(band);
    col->addSpacing(8);

    // The table.
    model_ = new MemberTableModel(this);
    table_ = new QTreeView(this);
    table_->setObjectName(QStringLiteral("member_table"));
    table_->setModel(model_);
    table_->setRootIsDecorated(false);
    table_->setItemsExpandable(false);
    // Lets the view take one row's height for all rows instead of measuring each, which keeps long
    // lists quick.
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    // The view's built-in sorting would call the model's sort(), which is not implemented here.
    // The header stays clickable and its clicks go to _sort_by() instead.
    table_->setSortingEnabled(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setFont(theme::table_font());
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* head = table_->header();
    head->setFont(theme::font(11, true));
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setSectionsMovable(false);
    head->setMinimumSectionSize(60);
    head->setStretchLastSection(true);
    const int widths[] = {130, 220, 110, 120, 150};
    for (int i = 0; i < 5; ++i) head->resizeSection(i, widths[i]);
    connect(head, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < COLUMNS.size()) _sort_by(COLUMNS[section]);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &MemberFrame::_show_row_menu);
    // Two filters are needed, since key presses arrive at the table itself and mouse events at its
    // viewport.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    col->addWidget(table_, 1);

    row_menu_ = new QMenu(this);
    row_menu_->setObjectName(QStringLiteral("row_menu"));
    row_menu_->setFont(theme::font(13));
    // Both actions work on the row found by _selected_id(); _show_row_menu() selects the clicked
    // row before the menu opens.
    row_menu_->addAction(QStringLiteral("✏️ 編集"), this, &MemberFrame::_open_edit_dialog);
    row_menu_->addAction(QStringLiteral("🗑️ 削除"), this, &MemberFrame::_delete_selected);

    col->addSpacing(6);
    status_ = label(this, QString(), 11);
    status_->setObjectName(QStringLiteral("status_label"));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css("gray50")));
    col->addWidget(status_);
}

// Call this after any change to members or departments. It refills the department menu first,
// because the filter then reads its choice from that menu.
void MemberFrame::refresh() {
    {
        // Keep the chosen department while it still exists; one rebuild below.
        const QString chosen = department_filter_->currentIndex() > 0 ? department_filter_->currentText() : QString();
        // Clearing and refilling the menu changes its index several times, and each change would
        // otherwise rebuild the table from a half-filled menu.
        QSignalBlocker block(department_filter_);
        department_filter_->clear();
        department_filter_->addItem(ALL);
        for (const Department& d : dm.get_departments()) department_filter_->addItem(d.name());
        int index = 0;
        if (!chosen.isNull()) {
            // Starts at 1 to skip "すべて". A chosen department that was renamed or removed is not
            // found, so the index stays 0 and the filter is off. If two share a name, the first is
            // selected; the filter compares names, so members of both are shown either way.
            for (int i = 1; i < department_filter_->count(); ++i) {
                if (department_filter_->itemText(i) == chosen) {
                    index = i;
                    break;
                }
            }
        }
        department_filter_->setCurrentIndex(index);
    }
    _filter_table();
}

// Reads all members anew, counts them, drops those that fail the search or a menu filter, sorts
// the rest and replaces the model's rows. The order comes from the order menu, so a header sort
// lasts until the next call.
void MemberFrame::_filter_table() {
    const QString search = search_->text().toLower();
    // Index 0 is "すべて"; comparing indexes keeps a department that happens to
    // be named "すべて" filterable.
    const bool by_position = position_filter_->currentIndex() > 0;
    const QString position_choice = position_filter_->currentText();
    const bool by_department = department_filter_->currentIndex() > 0;
    const QString department_choice = department_filter_->currentText();
    const int order = order_menu_->currentIndex();

    struct Kept {
        MemberTableModel::Row row;
        int grade_rank;
        int position_rank;
    };
    std::vector<Kept> kept;
    QHash<QString, QString> department_names;  // a few departments, many members
    int total = 0;
    int leaving = 0;
    const std::vector<Member> members = dm.get_members();
    kept.reserve(members.size());
    for (const Member& m : members) {
        ++total;
        // The place of the grade in GRADES, used for the leaving mark and for sorting. It is -1
        // when the grade is not in that list.
        const int grade_rank = int(GRADES.indexOf(DataManager::get_youngest_grade(m)));
        const bool is_leaving = grade_rank >= 0 && GRADES[grade_rank] == LEAVING_GRADE;
        // Counted ahead of the filters, as total is, so both figures in the status line cover the
        // whole membership and not just the rows shown.
        if (is_leaving) ++leaving;

        const QString department_id = m.department_id();
        auto it = department_names.constFind(department_id);
        if (it == department_names.constEnd())
            it = department_names.insert(department_id, dm.get_department_name(department_id));
        // Refers into the hash. It stays valid because nothing is inserted again before the next
        // member, where it is looked up afresh.
        const QString& department = *it;
        const QString parent = m.parent_name();
        const QString children = DataManager::get_children_display(m);
        // Both sides are in lower case, so the case of letters does not matter. Position and note
        // are not searched.
        if (!search.isEmpty() && !(parent.toLower() + children.toLower() + department.toLower()).contains(search))
            continue;
        const QString position = m.position();
        if (by_position && position != position_choice) continue;
        if (by_department && department != department_choice) continue;

        int position_rank = int(POSITIONS.indexOf(position));
        // A position outside the list ranks after every known one; left at -1 it would come first.
        if (position_rank < 0) position_rank = int(POSITIONS.size());
        // The order of these five texts must match COLUMNS. The mark is added here, after the
        // search has compared the plain name.
        kept.push_back({{m.id(), {is_leaving ? LEAVING_MARK + parent : parent, children, position, department, m.note()}},
                        grade_rank,
                        position_rank});
    }

    if (order == 1) {  // 昇順(6年→1年): no valid grade (-1) last
        // The larger rank comes first: ranks 0, -1, 5 become 5, 0, -1. Equal ranks keep the
        // store's order, because the sort is stable.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.grade_rank > b.grade_rank; });
    } else if (order == 2) {  // 降順(1年→6年): no valid grade first
        // The same ranks 0, -1, 5 become -1, 0, 5 here.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.grade_rank < b.grade_rank; });
    } else {  // 役職順, then the oldest youngest child first
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            // The grade decides between equal positions. Written as (position, grade), the ranks
            // (1, -1), (0, 2), (1, 5) become (0, 2), (1, 5), (1, -1).
            if (a.position_rank != b.position_rank) return a.position_rank < b.position_rank;
            return a.grade_rank > b.grade_rank;
        });
    }

    std::vector<MemberTableModel::Row> rows;
    rows.reserve(kept.size());
    for (Kept& k : kept) rows.push_back(std::move(k.row));
    // Taken before the rows are moved into the model, since the vector's size cannot be relied on
    // afterwards.
    const int shown = int(rows.size());
    model_->set_rows(std::move(rows));

    QString status = QStringLiteral("表示: %1名 / 全%2名").arg(shown).arg(total);
    if (leaving > 0) status += QStringLiteral("\u3000\u3000🌸 退会予定: %1名").arg(leaving);
    status_->setText(status);
}

// Sorts the rows on screen by one column: ascending on the first click, reversed on each further
// click on the same one, ascending again when the column changes. An unknown key changes nothing.
void MemberFrame::_sort_by(const QString& column_key) {
    const int column = int(COLUMNS.indexOf(column_key));
    if (column < 0) return;
    if (column_key == sort_column_) {
        sort_reverse_ = !sort_reverse_;
    } else {
        sort_column_ = column_key;
        sort_reverse_ = false;
    }
    const auto& rows = model_->rows();
    std::vector<int> order(rows.size());
    // Positions are sorted and not the rows themselves, because reorder() needs to know where each
    // row came from to carry the selection along.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& ra = rows[size_t(a)];
        const auto& rb = rows[size_t(b)];
        // Compares the texts as shown, so in the parent column the leaving mark takes part in the
        // order.
        const int c = compare_code_points(ra.cells[size_t(column)], rb.cells[size_t(column)]);
        if (c != 0) return c < 0;
        // The id settles equal texts, so the result does not depend on how the rows were ordered
        // before the click.
        return code_point_less(ra.id, rb.id);
    });
    // Turns round the finished order, ties included, which makes it the exact mirror of the
    // ascending one: {2, 0, 1} becomes {1, 0, 2}.
    if (sort_reverse_) std::reverse(order.begin(), order.end());
    model_->reorder(order);
}

// Gives the id of the topmost selected row, or an empty string without a selection. The view does
// not promise its selected rows in screen order, so the smallest row number is searched for.
QString MemberFrame::_selected_id() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return {};
    int top = selected.first().row();
    for (const QModelIndex& i : selected) top = std::min(top, i.row());
    return model_->rows()[size_t(top)].id;
}

void MemberFrame::_show_row_menu(const QPoint& pos) {
    const QModelIndex index = table_->indexAt(pos);
    if (!index.isValid()) return;
    // Makes the clicked row the sole selection. Otherwise, with other rows selected, the menu's
    // commands could act on a different member than the one under the pointer.
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    row_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

// Handles Delete on the table and a left double click on its viewport. Returning true keeps the
// event from the view's own handling; everything else goes to the base class.
bool MemberFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        _delete_selected();
        return true;
    }
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The first click of the double click has already selected the row.
        _open_edit_dialog();
        return true;
    }
    return Screen::eventFilter(watched, event);
}

void MemberFrame::_open_add_dialog() {
    // An empty Member puts the dialog in adding mode. The dialog deletes itself on closing and
    // calls back after saving, so nothing here waits for it.
    auto* dialog = new MemberDialog(this, dm, Member(), [this] { refresh(); });
    dialog->show();
}

void MemberFrame::_open_edit_dialog() {
    if (!table_->selectionModel()->hasSelection()) return;
    // Loads the stored member by id instead of reading the cells, which hold display texts such as
    // the marked name. If the store no longer has the id, nothing opens.
    const Member m = dm.get_member_by_id(_selected_id());
    if (!m) return;
    auto* dialog = new MemberDialog(this, dm, m, [this] { refresh(); });
    dialog->show();
}

// Deletes one member, the topmost of the selected rows, after a question. The id is fixed before
// the question appears, so the answer applies to the member named in it.
void MemberFrame::_delete_selected() {
    if (!table_->selectionModel()->hasSelection()) return;
    const QString id = _selected_id();
    const Member m = dm.get_member_by_id(id);
    if (!m) return;
    if (!platform::ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("「%1」を削除しますか？").arg(m.parent_name())))
        return;
    dm.delete_member(id);
    refresh();
}

// Writes every member from the store, not just the rows the filters leave on screen.
void MemberFrame::_export_csv() {
    const QString proposed =
        QStringLiteral("PTA会員名簿_%1.csv").arg(platform::today().toString(QStringLiteral("yyyyMMdd")));
    const QString path = platform::desktop().save_file_name(this, QStringLiteral("CSV出力"), proposed,
                                                            QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    // An empty path means the file dialog was cancelled, so it ends without a message.
    if (path.isEmpty()) return;
    QString error;
    if (!csv::write_file(path, member_csv_rows(dm), &error)) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("CSV出力に失敗しました:\n") + error);
        return;
    }
    platform::show_info(this, QStringLiteral("完了"),
                        QStringLiteral("CSV出力しました:\n") + QDir::toNativeSeparators(path));
}

// ---------------------------------------------------------------- MemberDialog

MemberDialog::MemberDialog(QWidget* owner, DataManager& dm, const Member& member, std::function<void()> callback)
    : QDialog(owner), dm_(dm), member_id_(member ? member.id() : QString()), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("member_dialog"));
    // The dialog must be created with new: closing it, by saving or cancelling, deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Opened with show(), it returns to the caller at once, yet the other windows take no input
    // until it closes.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(member ? QStringLiteral("会員編集") : QStringLiteral("会員追加"));
    // Fixed width, free height.
    setMinimumSize(460, 240);
    setMaximumWidth(460);
    theme::center_window(this, 460, 580);
    // The widgets must exist before either branch below, as both fill them. A new member starts
    // with one blank child row, the least number _remove_child_row() allows.
    _build();
    if (member) {
        _fill(member);
    } else {
        _add_child_row();
    }
}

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
    form->addWidget(parent_name_);

    form->addSpacing(8);
    auto* kids_header = new QHBoxLayout;
    kids_header->addWidget(label(inner, QStringLiteral("お子さんの情報 *"), 12));
    kids_header->addStretch(1);
    auto* add_child = new QPushButton(QStringLiteral("＋ 追加"), inner);
    add_child->setObjectName(QStringLiteral("add_child_button"));
    add_child->setFixedSize(70, 26);
    add_child->setFont(theme::font(12));
    theme::style_primary_button(add_child);
    no_default(add_child);
    connect(add_child, &QPushButton::clicked, this, [this] { _add_child_row(); });
    kids_header->addWidget(add_child);
    form->addLayout(kids_header);

    auto* kids = new QWidget(inner);
    kids->setObjectName(QStringLiteral("children_container"));
    // _add_child_row() finds the parent for its frames through this layout, so the layout has to
    // belong to the container before any row is added.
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
    // Two lists in step with the menu: entry i has the name dept_names_[i] and the id
    // dept_ids_[i]. Index 0 stands for no department and has an empty id. _fill() and _save() both
    // depend on this pairing.
    dept_names_ = QStringList{NO_DEPARTMENT};
    dept_ids_ = QStringList{QString()};
    for (const Department& d : dm_.get_departments()) {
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
    form->addWidget(note_);
    form->addStretch(1);

    scroll->setWidget(inner);
    col->addWidget(scroll, 1);

    col->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    cancel->setFixedSize(110, 32);
    cancel->setFont(theme::font(13));
    theme::style_secondary_button(cancel);
    no_default(cancel);
    // Closing writes nothing: the inputs reach the store in _save() and nowhere else.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("save_button"));
    save->setFixedSize(110, 32);
    save->setFont(theme::font(13));
    theme::style_primary_button(save);
    no_default(save);
    connect(save, &QPushButton::clicked, this, &MemberDialog::_save);
    buttons->addWidget(save);
    col->addLayout(buttons);
}

// Copies a stored member into the fields. It expects an empty child list on screen, since it adds
// rows and removes none.
void MemberDialog::_fill(const Member& m) {
    parent_name_->setText(m.parent_name());

    std::vector<Child> kids = m.children();
    // The earlier single-child form becomes one child row.
    if (!m.has_children() && !m.child_name().isEmpty()) {
        const QString grade = m.grade();
        // A missing grade becomes the first one in GRADES, as the grade menu has no blank entry.
        kids.push_back({m.child_name(), grade.isEmpty() ? GRADES.first() : grade});
    }
    for (const Child& c : kids) _add_child_row(c.name, c.grade);
    // A member stored without children still gets one blank row to type in.
    if (rows_.empty()) _add_child_row();

    // A position outside the list stays as stored unless the user picks another.
    const QString position = m.position().isEmpty() ? DEFAULT_POSITION : m.position();
    // The menu is not editable, so setting a text it lacks would change nothing. It would stay on
    // the default position, and saving would replace the stored one.
    if (!POSITIONS.contains(position)) position_->addItem(position);
    position_->setCurrentText(position);

    const int dept = int(dept_ids_.indexOf(m.department_id()));
    // An empty or unknown department id selects entry 0, and saving then stores an empty id.
    department_->setCurrentIndex(dept >= 0 ? dept : 0);

    note_->setText(m.note());
}

// Adds one line for a child at the end of the list. The order of rows_ is therefore the order on
// screen and the order in which _save() passes the children on.
void MemberDialog::_add_child_row(const QString& name, const QString& grade) {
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
    name_entry->setFixedWidth(160);
    name_entry->setPlaceholderText(QStringLiteral("児童名（例: 花子）"));
    attach_text_context_menu(name_entry);
    row->addWidget(name_entry);
    auto* grade_menu = new QComboBox(frame);
    grade_menu->setObjectName(QStringLiteral("child_grade"));
    grade_menu->setFixedWidth(90);
    grade_menu->setFont(theme::font(13));
    grade_menu->addItems(GRADES);
    // A grade outside GRADES appears as the first grade, and that is what a save would store.
    grade_menu->setCurrentText(GRADES.contains(grade) ? grade : GRADES.first());
    row->addWidget(grade_menu);
    row->addStretch(1);
    auto* remove = new QPushButton(QStringLiteral("✕"), frame);
    remove->setObjectName(QStringLiteral("child_remove"));
    remove->setFixedSize(28, 28);
    remove->setFont(theme::font(13));
    theme::style_button(remove, QStringLiteral("gray60"), QStringLiteral("gray40"));
    no_default(remove);
    // Captures the frame and not its position, because positions shift when an earlier row is
    // removed.
    connect(remove, &QPushButton::clicked, this, [this, frame] { _remove_child_row(frame); });
    row->addWidget(remove);
    children_layout_->addWidget(frame);
    rows_.push_back({name_entry, grade_menu, frame});
}

// Takes a child row out of the dialog; the store learns of it when the member is saved. The last
// row is kept and a message shown instead.
void MemberDialog::_remove_child_row(QFrame* frame) {
    if (rows_.size() <= 1) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("お子さんの情報は最低1件必要です"));
        return;
    }
    auto it = std::find_if(rows_.begin(), rows_.end(), [frame](const ChildRow& r) { return r.frame == frame; });
    if (it == rows_.end()) return;
    // Taken out of rows_ first, so that _save() cannot read the fields of a frame that is waiting
    // to be deleted.
    rows_.erase(it);
    children_layout_->removeWidget(frame);
    frame->hide();
    frame->deleteLater();  // its own button is still delivering the click
}

// Checks the input, writes the member, tells the owner and closes, in that order. A failed check
// returns before anything is written and leaves the dialog open with what was typed.
void MemberDialog::_save() {
    const QString parent = parent_name_->text().trimmed();
    if (parent.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("保護者名を入力してください"));
        return;
    }
    std::vector<Child> kids;
    for (const ChildRow& r : rows_) {
        const QString name = r.name->text().trimmed();
        // Rows with a blank name are left out without a message: "花子" and an empty row give one
        // child. If every name is blank, the check below stops the save.
        if (!name.isEmpty()) kids.push_back({name, r.grade->currentText()});
    }
    if (kids.empty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"),
                               QStringLiteral("お子さんの情報を最低1件入力してください"));
        return;
    }
    // The menu's place gives the department, so that two departments sharing a
    // name each keep their own members.
    const int d = department_->currentIndex();
    // A menu without a current entry has index -1, which gives an empty id, the same as "(なし)".
    const QString department_id = d >= 0 && d < dept_ids_.size() ? dept_ids_[d] : QString();
    const QString position = position_->currentText();
    const QString note = note_->text().trimmed();

    // The id kept by the constructor decides: empty means a new member, otherwise the stored one
    // gets all five values, changed or not.
    if (member_id_.isEmpty()) {
        dm_.add_member(parent, kids, position, department_id, note);
    } else {
        dm_.update_member(member_id_, {parent, kids, position, department_id, note});
    }
    // Runs after the write, so the table rebuilt by the callback already shows the saved values.
    if (callback_) callback_();
    close();
}

}  // namespace kestrova
