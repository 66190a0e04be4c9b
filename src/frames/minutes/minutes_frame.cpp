/*
 * Runs the minutes screen: a list filtered by school year, a preview of the chosen record, and the
 * actions to add, edit, delete, print and export. selected_id_ ties them together: _on_select()
 * sets it, _clear_preview() empties it, and the actions on a record use it to read that record
 * from the store again. refresh() rebuilds the list after a change of year, a save in the dialog
 * or a deletion, and leaves nothing selected. The constructor only builds the widgets and does not
 * fill the list.
 */
#include "frames/minutes/minutes_frame.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/minutes/minutes_attachments.h"
#include "frames/minutes/minutes_dialog.h"
#include "frames/minutes/minutes_rows.h"
#include "frames/theme.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/minutes_store.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

const QString kChoose = QStringLiteral("議事録を選択してください");

}  // namespace

// files_ has to exist before _build(), because the preview's strip is given a reference to it. The
// same object stays for the life of the screen, and only its contents are replaced.
MinutesFrame::MinutesFrame(QWidget* parent, DataManager& dm, ScreenHost& app)
    : Screen(parent, dm, app), files_(std::make_unique<MinutesPreviewFiles>()) {
    _build();
}

// Defined here, where MinutesPreviewFiles is a complete type, which std::unique_ptr needs in order
// to delete it.
MinutesFrame::~MinutesFrame() = default;

void MinutesFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(0);

    QHBoxLayout* header = look::header_row(this, QStringLiteral("📝 議事録管理"));
    auto* add = look::button(this, QStringLiteral("＋ 議事録追加"), QStringLiteral("add_button"), QSize(120, 32));
    connect(add, &QPushButton::clicked, this, &MinutesFrame::_open_add_dialog);
    header->addWidget(add);
    col->addLayout(header);
    col->addSpacing(8);

    auto* filter = new QHBoxLayout;
    filter->setSpacing(0);
    filter->addWidget(label(this, QStringLiteral("年度:"), 13));
    filter->addSpacing(4);
    year_ = new QComboBox(this);
    year_->setObjectName(QStringLiteral("year_filter"));
    year_->setFixedWidth(100);
    year_->setFont(theme::font(13));
    // The minutes are filed under the school year (年度) their record was made in.
    const QDate today = platform::today();
    const int this_year =
        school_year(today.year(), today.month(), dm.settings().get_settings().school_year_start_month());
    year_->addItems(minutes_year_choices(this_year));
    year_->setCurrentText(QString::number(this_year));
    // Connected only after the menu has its years and its starting choice. Either step would
    // otherwise call refresh(), which uses the list, the hint and the preview, none of them made
    // yet.
    connect(year_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    filter->addWidget(year_);
    filter->addStretch(1);
    QLabel* hint = label(this, QStringLiteral("※ダブルクリックで編集"), 10, false, theme::SECONDARY_TEXT);
    hint->setObjectName(QStringLiteral("edit_hint"));
    filter->addWidget(hint);
    filter->addSpacing(8);
    col->addLayout(filter);
    col->addSpacing(4);
    // After a hand-over the list opens on a new school year with nothing in it yet.
    empty_hint_ = label(this, QStringLiteral("前年度の記録は「年度」で選べます"), 12, false, theme::SECONDARY_TEXT);
    empty_hint_->setObjectName(QStringLiteral("empty_year_hint"));
    empty_hint_->hide();
    col->addWidget(empty_hint_);
    col->addSpacing(4);

    auto* content = new QHBoxLayout;
    content->setSpacing(8);

    // Left: the list.
    QFrame* left = look::panel(this, QStringLiteral("list_panel"));
    auto* lc = new QVBoxLayout(left);
    lc->setContentsMargins(8, 12, 0, 8);
    lc->setSpacing(0);
    lc->addWidget(label(left, QStringLiteral("議事録一覧"), 13, true, nullptr, Qt::AlignHCenter));
    lc->addSpacing(4);
    list_ = new QTreeWidget(left);
    list_->setObjectName(QStringLiteral("minutes_list"));
    list_->setAccessibleName(QStringLiteral("議事録一覧"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("日付"), QStringLiteral("タイトル")});
    look::setup_table(list_, {90, 160}, 60);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &MinutesFrame::_on_select);
    connect(list_, &QWidget::customContextMenuRequested, this, &MinutesFrame::_show_row_menu);
    // In a Qt item view mouse events arrive at the viewport and not at the view itself, so
    // eventFilter() has to watch there for the double click.
    list_->viewport()->installEventFilter(this);
    lc->addWidget(list_, 1);
    content->addWidget(left, 1);

    content->addWidget(_build_preview(), 2);
    col->addLayout(content, 1);

    // The menu's actions take no row; they work on selected_id_, which is why _show_row_menu()
    // selects the row before the menu opens.
    row_menu_ = new QMenu(this);
    row_menu_->setObjectName(QStringLiteral("row_menu"));
    row_menu_->setFont(theme::font(13));
    row_menu_->addAction(QStringLiteral("✏️ 編集"), this, &MinutesFrame::_open_edit_dialog);
    row_menu_->addAction(QStringLiteral("🗑️ 削除"), this, &MinutesFrame::_delete_selected);

    shortcuts::on_rows(list_, [this] { _open_edit_dialog(); }, [this] { _delete_selected(); });
    shortcuts::on_screen(this, QKeySequence::New, [this] { _open_add_dialog(); });
}

// Builds the right-hand panel and returns it for _build() to place. The widgets kept as members
// start out empty; _show_preview() and _clear_preview() fill and empty them, so a widget added
// here for a record's data needs a line in both.
QWidget* MinutesFrame::_build_preview() {
    QFrame* right = look::panel(this, QStringLiteral("preview_panel"));
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(0, 12, 0, 8);
    rc->setSpacing(0);

    auto* title_row = new QHBoxLayout;
    title_row->setContentsMargins(12, 0, 12, 0);
    title_row->setSpacing(8);
    title_ = new ElidedLabel(kChoose, right);
    title_->setObjectName(QStringLiteral("preview_title"));
    title_->setFont(theme::font(14, true));
    title_->setStyleSheet(QStringLiteral("background: transparent;"));
    title_row->addWidget(title_, 1);
    date_ = label(right, QString(), 11, false, theme::SECONDARY_TEXT);
    date_->setObjectName(QStringLiteral("preview_date"));
    title_row->addWidget(date_);
    rc->addLayout(title_row);
    rc->addSpacing(4);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(4);
    auto* print = look::button(right, QStringLiteral("🖨️ 印刷"), QStringLiteral("print_button"), QSize(100, 32));
    theme::style_button(print, QLatin1String(accent::PRINT), QLatin1String(accent::PRINT_HOVER));
    connect(print, &QPushButton::clicked, this, &MinutesFrame::_print);
    buttons->addWidget(print);
    auto* share = look::button(right, QStringLiteral("📤 共有用PDF"), QStringLiteral("pdf_button"), QSize(120, 32));
    theme::style_button(share, QLatin1String(accent::GREEN), QLatin1String(accent::GREEN_HOVER));
    connect(share, &QPushButton::clicked, this, &MinutesFrame::_export_pdf);
    buttons->addWidget(share);
    buttons->addStretch(1);
    rc->addLayout(buttons);
    rc->addSpacing(4);

    auto* text_row = new QHBoxLayout;
    text_row->setContentsMargins(12, 0, 12, 0);
    content_ = new QPlainTextEdit(right);
    content_->setObjectName(QStringLiteral("preview_content"));
    content_->setAccessibleName(QStringLiteral("議事録の内容"));
    // The preview is for reading; the text is changed only through the dialog.
    content_->setReadOnly(true);
    content_->setFont(theme::jp_font());
    content_->setMinimumHeight(60);
    text_row->addWidget(content_);
    rc->addLayout(text_row, 1);
    rc->addSpacing(4);

    auto* line_row = new QHBoxLayout;
    line_row->setContentsMargins(14, 0, 14, 0);
    attachment_line_ = label(right, QString(), 11, false, theme::SECONDARY_TEXT);
    attachment_line_->setObjectName(QStringLiteral("attachment_line"));
    line_row->addWidget(attachment_line_);
    rc->addLayout(line_row);
    rc->addSpacing(2);

    auto* strip_row = new QHBoxLayout;
    strip_row->setContentsMargins(12, 0, 12, 0);
    // The strip shows what files_ holds, so each files_->show() must be followed by
    // strip_->redraw(), or the cards would still be those of the record before.
    strip_ = new CardStrip(right, *files_, {}, CardStrip::preview_look());
    strip_->setObjectName(QStringLiteral("preview_strip"));
    strip_row->addWidget(strip_);
    rc->addLayout(strip_row);
    return right;
}

// Rebuilds the list for the chosen year and resets the preview. Since the selection is not
// restored, the user has to pick the record again after an edit.
void MinutesFrame::refresh() {
    // Without the block, clearing and filling the list could run _on_select() halfway through.
    // Nothing is reported for the lost selection either, so the call to _clear_preview() at the
    // end has to reset that state.
    list_->blockSignals(true);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    const std::optional<int> year = year_of_choice(year_->currentText());
    const std::vector<MinutesRow> rows = minutes_rows(dm, year);
    for (const MinutesRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.date, r.title});
        // Two records may share date and title, so the row carries the identifier, and
        // _on_select() reads it back from the same role and column.
        item->setData(0, IdRole, r.id);
        item->setSizeHint(0, QSize(0, 30));
        items << item;
    }
    list_->addTopLevelItems(items);
    list_->blockSignals(false);
    // The hint needs all three: no rows, a year chosen, and some minutes in the store. With three
    // records that all belong to another year it shows; with an empty store it stays hidden, as
    // there would be nothing to find under any year.
    empty_hint_->setVisible(rows.empty() && year && !dm.minutes().get_minutes().empty());
    // The new rows start unselected, so selected_id_ must be emptied too; otherwise delete or
    // print would act on a record that is not highlighted.
    _clear_preview();
}

void MinutesFrame::_on_select() {
    const QList<QTreeWidgetItem*> sel = list_->selectedItems();
    // An emptied selection changes nothing here; only _clear_preview() resets the panel.
    if (sel.isEmpty()) return;
    selected_id_ = sel.first()->data(0, IdRole).toString();
    const Minutes m = dm.minutes().get_minutes_by_id(selected_id_);
    if (m) _show_preview(m);
}

void MinutesFrame::_show_preview(const Minutes& m) {
    title_->setText(m.title());
    date_->setText(m.date());
    content_->setPlainText(m.content());
    // Only attachments whose files exist come back, so the count in the line and the cards below
    // it always agree.
    std::vector<Attachment> files = existing_attachments(m, dm.path_resolver());
    // The size is read before the next line moves the vector away, after which it could no longer
    // be relied on.
    attachment_line_->setText(attachment_line(int(files.size())));
    files_->show(std::move(files));
    strip_->redraw();
}

// Emptying selected_id_ is what makes edit, print and PDF ask for a selection and delete do
// nothing.
void MinutesFrame::_clear_preview() {
    selected_id_.clear();
    title_->setText(kChoose);
    date_->clear();
    content_->clear();
    attachment_line_->clear();
    files_->show({});
    strip_->redraw();
}

void MinutesFrame::_open_add_dialog() {
    // An empty Minutes opens the dialog for a new record. show() returns at once, so the list is
    // refreshed from the callback, which runs only after a save; a cancelled dialog leaves list
    // and selection as they are.
    auto* dialog = new MinutesDialog(this, dm, Minutes(), [this] { refresh(); });
    dialog->show();
}

void MinutesFrame::_open_edit_dialog() {
    if (selected_id_.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("編集する議事録を選択してください"));
        return;
    }
    // Read again by identifier, so the dialog opens with what the store holds now. A record
    // deleted in the meantime ends the action without a message.
    const Minutes m = dm.minutes().get_minutes_by_id(selected_id_);
    if (!m) return;
    auto* dialog = new MinutesDialog(this, dm, m, [this] { refresh(); });
    dialog->show();
}

void MinutesFrame::_delete_selected() {
    // Without a selection nothing happens and nothing is said, unlike edit, print and PDF, which
    // show a box.
    if (selected_id_.isEmpty()) return;
    const Minutes m = dm.minutes().get_minutes_by_id(selected_id_);
    if (!m) return;
    if (!platform::ask_yes_no(
            this, QStringLiteral("確認"),
            QStringLiteral("「%1」を削除しますか？\n添付ファイルも一緒に削除されます。").arg(m.title())))
        return;
    dm.minutes().delete_minutes(selected_id_);
    // Also clears selected_id_, which still names the deleted record until then.
    refresh();
}

void MinutesFrame::_print() {
    if (selected_id_.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("印刷する議事録を選択してください"));
        return;
    }
    const Minutes m = dm.minutes().get_minutes_by_id(selected_id_);
    if (!m) return;
    const OutputResult r = print_generator::print_minutes(m, dm.settings().get_settings(), dm.path_resolver());
    // Only these two outcomes bring up the error box; the notice after it is called whatever the
    // status.
    if (r.status == OutputResult::Status::failed || r.status == OutputResult::Status::no_pdf_library)
        platform::show_error(this, QStringLiteral("印刷エラー"), r.error);
    tell_export_notice(this, dm, r);
}

void MinutesFrame::_export_pdf() {
    if (selected_id_.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("PDFにする議事録を選択してください"));
        return;
    }
    const Minutes m = dm.minutes().get_minutes_by_id(selected_id_);
    if (!m) return;
    const OutputResult r = pdf_generator::export_minutes_pdf(m, dm.settings().get_settings(),
                                                             pdf_generator::Mode::share, this, dm.path_resolver());
    // No status is tested here: both helpers get the result as it is, one after the other.
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

// The position arrives in the viewport's coordinates, which is what itemAt() expects and why the
// viewport also does the mapping to the screen. Mapping from the list itself would be off by the
// height of the header.
void MinutesFrame::_show_row_menu(const QPoint& pos) {
    QTreeWidgetItem* item = list_->itemAt(pos);
    if (!item) return;
    // Makes the row under the pointer the selected one, which runs _on_select() and sets
    // selected_id_ before an action can be chosen. Otherwise a right click on one row could delete
    // another.
    list_->setCurrentItem(item);
    row_menu_->popup(list_->viewport()->mapToGlobal(pos));
}

bool MinutesFrame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == list_->viewport() && e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The first click of the double click has selected the row under the pointer.
        _open_edit_dialog();
        // Ends the event here, so that the tree does not handle the same double click as well.
        // Other events go on to the base class.
        return true;
    }
    return Screen::eventFilter(watched, e);
}

}  // namespace kestrova
