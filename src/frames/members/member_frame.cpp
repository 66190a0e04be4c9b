/*
 * Shows the members as a table that can be searched, filtered, sorted and exported, and starts
 * adding, editing, deleting and importing them. refresh() loads the rows from the store into
 * rows_; _filter_table() then picks and orders what is shown from that copy, so changing a filter
 * does not load them again. The dialogs are shown without waiting and get refresh() as their
 * callback, while a deletion calls it directly. Actions on a row go by the member id in the model,
 * because a row's place in the table differs from its place in rows_ once rows are filtered or
 * sorted.
 */
#include "frames/members/member_frame.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "frames/members/kana_batch_dialog.h"
#include "frames/members/kana_suggest.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_table_model.h"
#include "frames/text_order.h"
#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/flow_row.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "frames/widgets/ui_helpers.h"
#include "output/csv_writer.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/fees.h"
#include "store/member_store.h"
#include "store/reading_dictionary.h"

namespace kestrova {

using theme::label;

// The place of a key is its column number: a click on header section 1 becomes "children", and
// _sort_by() turns that back into 1 to pick the cell to compare. The order here therefore has to
// match the cells of a row.
const QStringList MemberFrame::COLUMNS = {QStringLiteral("parent_name"), QStringLiteral("children"),
                                          QStringLiteral("position"), QStringLiteral("department"),
                                          QStringLiteral("note")};

namespace {
const QString ALL = QStringLiteral("すべて");
}  // namespace

// ---------------------------------------------------------------- MemberFrame

MemberFrame::MemberFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) { _build(); }

// Loads no members or departments. Until refresh() runs, the table is empty and the department
// menu holds only "すべて".
void MemberFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 12);
    col->setSpacing(0);

    // Header.
    QHBoxLayout* header = look::header_row(this, QStringLiteral("👤 会員管理"));
    auto* add = look::button(this, QStringLiteral("＋ 会員追加"), QStringLiteral("add_button"), QSize(110, 32));
    connect(add, &QPushButton::clicked, this, &MemberFrame::_open_add_dialog);
    header->addWidget(add);
    auto* csv_button = look::button(this, QStringLiteral("CSV出力"), QStringLiteral("csv_button"), QSize(90, 32),
                                    look::ButtonKind::Secondary);
    connect(csv_button, &QPushButton::clicked, this, &MemberFrame::_export_csv);
    header->addWidget(csv_button);
    auto* import_button = look::button(this, QStringLiteral("CSV取込"), QStringLiteral("import_button"), QSize(90, 32),
                                       look::ButtonKind::Secondary);
    connect(import_button, &QPushButton::clicked, this, &MemberFrame::_import_csv);
    header->addWidget(import_button);
    // Asked once while the screen is built; the button does not appear or vanish later.
    if (reading_dictionary().available()) {
        auto* kana_button = look::button(this, QStringLiteral("ふりがなを一括推定"), QStringLiteral("kana_batch_button"),
                                         QSize(150, 32), look::ButtonKind::Secondary);
        connect(kana_button, &QPushButton::clicked, this, &MemberFrame::_estimate_readings);
        header->addWidget(kana_button);
    }
    col->addLayout(header);
    col->addSpacing(12);

    // Filters. Each field keeps its width; when the window is too narrow for the
    // whole row, the last fields go on onto a second line (the search field stays
    // 240 px wide instead of being squeezed).
    auto* filters = new FlowRow(nullptr, 12, 6);
    // Puts a caption and its field into one widget, so that they move to the next line together.
    auto group = [&](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QLatin1String(name));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        filters->addWidget(w);
        return std::pair{w, row};
    };
    {
        auto [w, row] = group("search_group");
        row->addWidget(label(w, QStringLiteral("🔍"), 13));
        search_ = new QLineEdit(w);
        search_->setObjectName(QStringLiteral("search_entry"));
        search_->setAccessibleName(QStringLiteral("会員の検索"));
        search_->setFixedWidth(240);
        search_->setPlaceholderText(QStringLiteral("名前・学年で検索..."));
        search_->setFont(theme::font(13));
        row->addWidget(search_);
    }
    // A long department name is cut with "…" in its menu, with the whole as tool tip.
    auto menu = [&](const QString& caption, const char* name, int width, const QStringList& items) {
        // The joined name is a temporary that lasts until group() has returned, and group() does
        // not keep the pointer.
        auto [w, row] = group((QByteArray(name) + "_group").constData());
        row->addWidget(label(w, caption, 13));
        auto* box = new QComboBox(w);
        box->setObjectName(QLatin1String(name));
        box->setFixedWidth(width);
        box->setFont(theme::font(13));
        box->addItems(items);
        elide_combo(box);
        row->addWidget(box);
        return box;
    };
    position_filter_ = menu(QStringLiteral("役職:"), "position_filter", 130, QStringList{ALL} + POSITIONS);
    department_filter_ = menu(QStringLiteral("専門部:"), "department_filter", 130, {ALL});
    // _filter_table() casts the index of this menu to MemberOrder, so the entries have to stay in
    // the order of that enum.
    order_menu_ = menu(QStringLiteral("並び替え:"), "order_menu", 148,
                       {QStringLiteral("役職順"), QStringLiteral("昇順(6年→1年)"), QStringLiteral("降順(1年→6年)"),
                        QStringLiteral("五十音順")});
    // In the order of MemberStatus.
    status_filter_ = menu(QStringLiteral("在籍:"), "status_filter", 130,
                          {ALL, QStringLiteral("在籍のみ"), QStringLiteral("退会済みのみ")});
    col->addLayout(filters);
    col->addSpacing(8);

    // Connected only after the menus have their items: the first item added to an empty menu
    // changes its current index, and _filter_table() would then run before model_ and status_
    // exist.
    connect(search_, &QLineEdit::textChanged, this, [this] { _filter_table(); });
    for (QComboBox* box : {position_filter_, department_filter_, order_menu_, status_filter_}) {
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
    // #C0507A, a shade darker: 4.8:1 on the band's #FFF0F5 instead of 4.1:1.
    notice->setStyleSheet(QStringLiteral("color: #B0466F; background: transparent;"));
    notice->setWordWrap(true);  // one line at the usual width, never clipped when narrower
    band_row->addWidget(notice, 1);
    col->addWidget(band);
    col->addSpacing(8);

    // The table.
    model_ = new MemberTableModel(this);
    table_ = new QTreeView(this);
    table_->setObjectName(QStringLiteral("member_table"));
    table_->setAccessibleName(QStringLiteral("会員一覧"));
    table_->setModel(model_);
    look::setup_table(table_, {130, 220, 110, 120, 150}, 60, false);
    table_->setAllColumnsShowFocus(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* head = table_->header();
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    connect(head, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < COLUMNS.size()) _sort_by(COLUMNS[section]);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &MemberFrame::_show_row_menu);
    // Mouse events in the rows arrive at the viewport, not at the tree view itself, so the filter
    // for double clicks has to sit there.
    table_->viewport()->installEventFilter(this);
    col->addWidget(table_, 1);

    shortcuts::on_rows(table_, [this] { _open_edit_dialog(); }, [this] { _delete_selected(); });
    shortcuts::on_screen(this, QKeySequence::New, [this] { _open_add_dialog(); });
    shortcuts::on_screen(this, QKeySequence::Find, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    row_menu_ = new QMenu(this);
    row_menu_->setObjectName(QStringLiteral("row_menu"));
    row_menu_->setFont(theme::font(13));
    row_menu_->addAction(QStringLiteral("✏️ 編集"), this, &MemberFrame::_open_edit_dialog);
    row_menu_->addAction(QStringLiteral("🗑️ 削除"), this, &MemberFrame::_delete_selected);

    col->addSpacing(6);
    status_ = label(this, QString(), 11, false, theme::SECONDARY_TEXT);
    status_->setObjectName(QStringLiteral("status_label"));
    col->addWidget(status_);
}

// Replaces rows_ as a whole, so changes made elsewhere in the store show up as well. The search
// text and the filters stay as the user set them, provided the chosen department still exists.
void MemberFrame::refresh() {
    {
        // Keep the chosen department while it still exists; one rebuild below.
        const QString chosen = department_filter_->currentIndex() > 0 ? department_filter_->currentText() : QString();
        // Clearing and refilling the menu changes its index, and each change would run
        // _filter_table() on the old rows. The block ends with this scope, before the single call
        // below.
        QSignalBlocker block(department_filter_);
        department_filter_->clear();
        department_filter_->addItem(ALL);
        for (const Department& d : dm.departments().get_departments()) department_filter_->addItem(d.name());
        int index = 0;
        // A null string means that "すべて" was chosen. The department is looked up by name because
        // its index shifts when others are added or removed, and from 1 on so that the first entry
        // cannot match. If it is gone, index stays 0 and the department filter is off.
        if (!chosen.isNull()) {
            for (int i = 1; i < department_filter_->count(); ++i) {
                if (department_filter_->itemText(i) == chosen) {
                    index = i;
                    break;
                }
            }
        }
        department_filter_->setCurrentIndex(index);
    }
    rows_ = build_member_rows(dm);
    // Called directly because the menu's signals were blocked above, and rows_ is new even when no
    // filter has changed.
    _filter_table();
}

// Rebuilds the shown rows from rows_ in the order of the order menu. An order set by clicking a
// header therefore lasts until the next filter change or refresh.
void MemberFrame::_filter_table() {
    // Index 0 is "すべて"; comparing indexes keeps a department that happens to
    // be named "すべて" filterable.
    MemberFilter filter;
    filter.search = fold_member_query(search_->text());
    if (position_filter_->currentIndex() > 0) filter.position = position_filter_->currentText();
    if (department_filter_->currentIndex() > 0) filter.department = department_filter_->currentText();
    // The menu index serves as the enum value; max() turns -1, which a menu without a selection
    // reports, into 0.
    filter.status = static_cast<MemberStatus>(std::max(0, status_filter_->currentIndex()));
    const auto order = static_cast<MemberOrder>(std::max(0, order_menu_->currentIndex()));
    set_chosen_member_order(order);  // the member list's PDF and CSV follow it

    // Holds indexes into rows_ in the order of display: 4, 0 shows the fifth row first and the
    // first row second. rows_ itself is neither shortened nor reordered.
    const std::vector<int> kept = filter_member_rows(rows_, filter, order);
    std::vector<MemberTableModel::Row> shown;
    shown.reserve(kept.size());
    for (int i : kept) shown.push_back({rows_[size_t(i)].id, rows_[size_t(i)].cells, rows_[size_t(i)].retired});
    model_->set_rows(std::move(shown));

    // Counted over all rows, not just the shown ones, so a filter does not change it. With 80
    // rows, 12 of them kept and 3 families leaving, the status reads "表示: 12名 / 全80名" followed by
    // "退会予定: 3名".
    const int leaving = int(std::count_if(rows_.begin(), rows_.end(), [](const MemberRow& r) { return r.leaving; }));
    QString status = QStringLiteral("表示: %1名 / 全%2名").arg(kept.size()).arg(rows_.size());
    if (leaving > 0) status += QStringLiteral("\u3000\u3000🌸 退会予定: %1名").arg(leaving);
    status_->setText(status);
}

// Sorts the rows now in the model and leaves rows_ alone. The first click on a column sorts
// ascending, the next click on the same column turns the order round, and another column starts
// ascending again.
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
    // Row numbers are sorted instead of the rows themselves. For the cells C, A, B the list goes
    // from 0, 1, 2 to 1, 2, 0, and to 0, 2, 1 when reversed.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& ra = rows[size_t(a)];
        const auto& rb = rows[size_t(b)];
        const int c = compare_code_points(ra.cells[size_t(column)], rb.cells[size_t(column)]);
        if (c != 0) return c < 0;
        // Equal cells are ordered by id, so the result does not depend on how the rows stood
        // before the click.
        return code_point_less(ra.id, rb.id);
    });
    // Mirrors the whole list, so rows with equal cells change places too and run by descending id.
    if (sort_reverse_) std::reverse(order.begin(), order.end());
    model_->reorder(order);
}

// Returns the id of the topmost selected row, or an empty string without a selection. The
// selection model promises no order, so the smallest row number is searched for: with rows 7 and 3
// selected, row 3 counts.
QString MemberFrame::_selected_id() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return {};
    int top = selected.first().row();
    for (const QModelIndex& i : selected) top = std::min(top, i.row());
    return model_->rows()[size_t(top)].id;
}

void MemberFrame::_show_row_menu(const QPoint& pos) {
    const QModelIndex index = table_->indexAt(pos);
    // A right click on the empty area below the rows opens no menu.
    if (!index.isValid()) return;
    // Editing and deleting act on the selection, so the row under the pointer has to become the
    // selected one before the menu opens.
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The position refers to the viewport, below the header, so it is the viewport that maps it to
    // the screen.
    row_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

bool MemberFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The first click of the double click has already selected the row.
        _open_edit_dialog();
        // Ends the event here, so the view does not also react to the double click in its own way.
        return true;
    }
    return Screen::eventFilter(watched, event);
}

void MemberFrame::_open_add_dialog() {
    // The invalid Member makes the dialog one for a new member. A cancelled dialog never runs the
    // callback, so the table then stays as it is.
    auto* dialog = new MemberDialog(this, dm, Member(), [this] { refresh(); });
    dialog->show();
}

void MemberFrame::_open_edit_dialog() {
    if (!table_->selectionModel()->hasSelection()) return;
    // Read from the store by id instead of from the table cells, so the form starts from the full
    // stored record. If the member no longer exists, nothing opens.
    const Member m = dm.members().get_member_by_id(_selected_id());
    if (!m) return;
    auto* dialog = new MemberDialog(this, dm, m, [this] { refresh(); });
    dialog->show();
}

// Deletes one member even when several rows are selected: the topmost, as _selected_id() picks it.
void MemberFrame::_delete_selected() {
    if (!table_->selectionModel()->hasSelection()) return;
    const QString id = _selected_id();
    const Member m = dm.members().get_member_by_id(id);
    if (!m) return;
    QString question = QStringLiteral("「%1」を削除しますか？").arg(m.parent_name());
    // Counted before the question, so that the user learns which fee records will outlive the
    // member before agreeing.
    if (const int fees = fee_records_kept_on_delete(dm, id); fees > 0)
        question += QStringLiteral("\nこの世帯には会費の記録（納入済・免除）が%1件あります。"
                                   "会費台帳にはこの名前で「削除済」として残ります。")
                        .arg(fees);
    // The id was taken before asking, so the answer applies to the member named in the question
    // even if the selection changes meanwhile.
    if (!platform::ask_yes_no(this, QStringLiteral("確認"), question)) return;
    dm.members().delete_member(id);
    refresh();
}

void MemberFrame::_export_csv() {
    const QString proposed =
        QStringLiteral("PTA会員名簿_%1.csv").arg(platform::today().toString(QStringLiteral("yyyyMMdd")));
    // The proposed name carries the day as eight digits, so 1 April 2025 gives
    // PTA会員名簿_20250401.csv. An empty path means that the user cancelled, and nothing is written.
    const QString path = platform::desktop().save_file_name(this, QStringLiteral("CSV出力"), proposed,
                                                            QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    QString error;
    // The rows are built from the store, not taken from the table, so a sort by header click does
    // not carry over to the file.
    if (!csv::write_file(path, member_csv_rows(dm), &error)) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("CSV出力に失敗しました:\n") + error);
        return;
    }
    platform::show_info(this, QStringLiteral("完了"),
                        QStringLiteral("CSV出力しました:\n") + QDir::toNativeSeparators(path));
    // Reached only after the file was written; a cancelled or failed export returns earlier.
    tell_export_notice(this, dm);
}

void MemberFrame::_import_csv() {
    const QStringList files = platform::desktop().open_file_names(
        this, QStringLiteral("CSV取込"), QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (files.isEmpty()) return;
    // Only the first file is read, even when several names come back. The result is a plan, which
    // the import dialog receives below.
    ImportPlan plan = read_member_csv(files.first(), dm);
    if (!plan.error.isEmpty()) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("CSVファイルを取り込めません:\n") + plan.error);
        return;
    }
    // The plan is moved into the dialog and must not be used afterwards, so its error is checked
    // before this.
    auto* dialog = new MemberImportDialog(this, dm, std::move(plan), [this] { refresh(); });
    dialog->show();
}

void MemberFrame::_estimate_readings() {
    // The dialog is built before anything is shown, because its constructor gathers the names and
    // row_count() tells whether there is any work.
    auto* dialog = new KanaBatchDialog(this, dm, [this] { refresh(); });
    if (dialog->row_count() == 0) {
        // Never shown, so no closing would free it; it is deleted here before the message appears.
        delete dialog;
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("ふりがなのない名前はありません。"));
        return;
    }
    dialog->show();
}

}  // namespace kestrova
