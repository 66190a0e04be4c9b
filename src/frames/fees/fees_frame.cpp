/*
 * Shows the fee ledger of one school year and starts marking, import, export and printing from it.
 * refresh() reads the store into table_, and _filter_table() fills the list from table_ alone, so
 * typing in the search box does not read the ledger again. Actions that change payments write to
 * the store and then call refresh() rather than editing the list. The selected ids decide whom
 * marking, setting back and receipts apply to; the collection list and the CSV take the whole
 * year, whatever is searched or selected.
 */
#include "frames/fees/fees_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/fees/fee_import_dialog.h"
#include "frames/fees/fee_mark_dialog.h"
#include "frames/theme.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "output/csv_writer.h"
#include "output/fee_documents.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/fees.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

// Stands in for the content while the settings say that fees are not used; refresh() switches
// between the two.
const QString kNotUsed = QStringLiteral(
    "会費は使われていません（年会費が0円です）。\n設定画面の「💴 会費」で1世帯あたりの年会費を入力すると使えます。");

// The start month comes from the settings, so the default year follows the school's calendar and
// not January.
int this_school_year(const DataManager& dm) {
    const QDate today = platform::today();
    return school_year(today.year(), today.month(), dm.settings().get_settings().school_year_start_month());
}

// One of the four totals: a caption over a value, on a light panel.
QLabel* total_box(QWidget* parent, QHBoxLayout* row, const QString& caption, const char* name, const char* colour) {
    // The panel takes the name with _box added and the value the plain name, for example
    // families_total_box and families_total, so both can be found by object name.
    QFrame* box = look::panel(parent, QLatin1String(name) + QStringLiteral("_box"), "gray95");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(2);
    col->addWidget(label(box, caption, 11, false, theme::SECONDARY_TEXT));
    QLabel* value = label(box, QString(), 14, true, colour);
    value->setObjectName(QLatin1String(name));
    col->addWidget(value);
    // Equal stretch gives the boxes the same share of the width.
    row->addWidget(box, 1);
    return value;
}

}  // namespace

// Builds the widgets and the year choices only; the list and the totals stay empty until refresh()
// runs.
FeesFrame::FeesFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) { _build(); }

void FeesFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(0);

    QHBoxLayout* header = look::header_row(this, QStringLiteral("💴 会費管理"));
    header->setSpacing(6);
    // The three header buttons are kept as members because they lie outside content_, and
    // refresh() has to hide them one by one.
    receipts_ = look::button(this, QStringLiteral("🧾 領収書"), QStringLiteral("receipt_button"), QSize(100, 32));
    receipts_->setToolTip(QStringLiteral("選択した世帯（選択がなければ納入済の全世帯）の領収書をPDFに出力します"));
    connect(receipts_, &QPushButton::clicked, this, &FeesFrame::_export_receipts);
    header->addWidget(receipts_);
    list_pdf_ = look::button(this, QStringLiteral("📋 集金一覧PDF"), QStringLiteral("collection_pdf_button"),
                             QSize(130, 32));
    theme::style_button(list_pdf_, QLatin1String(accent::GREEN), QLatin1String(accent::GREEN_HOVER));
    connect(list_pdf_, &QPushButton::clicked, this, &FeesFrame::_export_collection_pdf);
    header->addWidget(list_pdf_);
    print_ = look::button(this, QStringLiteral("🖨️ 印刷"), QStringLiteral("print_button"), QSize(90, 32));
    theme::style_button(print_, QLatin1String(accent::PRINT), QLatin1String(accent::PRINT_HOVER));
    connect(print_, &QPushButton::clicked, this, &FeesFrame::_print_collection);
    header->addWidget(print_);
    col->addLayout(header);
    col->addSpacing(8);

    notice_ = label(this, kNotUsed, 13, false, theme::SECONDARY_TEXT);
    notice_->setObjectName(QStringLiteral("not_used_notice"));
    notice_->setWordWrap(true);
    col->addWidget(notice_);

    // Holds everything below the header, so that one call hides it when fees are not used.
    content_ = new QWidget(this);
    auto* body = new QVBoxLayout(content_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    col->addWidget(content_, 1);
    col->addStretch(0);  // takes the room only while the content is hidden, keeping the notice at the top

    auto* filter = new QHBoxLayout;
    filter->setSpacing(0);
    filter->addWidget(label(content_, QStringLiteral("年度:"), 13));
    filter->addSpacing(4);
    year_ = new QComboBox(content_);
    year_->setObjectName(QStringLiteral("year_filter"));
    year_->setFixedWidth(100);
    year_->setFont(theme::font(13));
    filter->addWidget(year_);
    filter->addSpacing(16);
    search_ = new QLineEdit(content_);
    search_->setObjectName(QStringLiteral("search_entry"));
    search_->setFixedWidth(220);
    search_->setPlaceholderText(QStringLiteral("名前・学年で検索..."));
    search_->setFont(theme::font(13));
    search_->setClearButtonEnabled(true);
    filter->addWidget(search_);
    filter->addSpacing(16);
    unpaid_only_ = new QCheckBox(QStringLiteral("未納のみ"), content_);
    unpaid_only_->setObjectName(QStringLiteral("unpaid_only"));
    unpaid_only_->setFont(theme::font(13));
    filter->addWidget(unpaid_only_);
    filter->addStretch(1);
    body->addLayout(filter);
    body->addSpacing(8);

    auto* totals = new QHBoxLayout;
    totals->setSpacing(8);
    families_ = total_box(content_, totals, QStringLiteral("対象世帯"), "families_total", nullptr);
    collected_ = total_box(content_, totals, QStringLiteral("納入済"), "collected_total", theme::GREEN);
    exempt_ = total_box(content_, totals, QStringLiteral("免除"), "exempt_total", theme::PURPLE);
    outstanding_ = total_box(content_, totals, QStringLiteral("未納"), "outstanding_total", theme::RED);
    body->addLayout(totals);
    body->addSpacing(8);

    list_ = new QTreeWidget(content_);
    list_->setObjectName(QStringLiteral("fee_list"));
    // Taken from fee_headings(), so the list has as many columns as a row has cells; the widths
    // below need one entry for each.
    list_->setColumnCount(int(fee_headings().size()));
    list_->setHeaderLabels(fee_headings());
    look::setup_table(list_, {130, 160, 80, 60, 90, 50, 80, 120}, 50, false);
    body->addWidget(list_, 1);
    body->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* paid = look::button(content_, QStringLiteral("✅ 納入済にする"), QStringLiteral("mark_paid_button"),
                              QSize(140, 32));
    theme::style_button(paid, QLatin1String(theme::GREEN), QStringLiteral("#17693A"));
    connect(paid, &QPushButton::clicked, this, [this] { _mark(FEE_PAID); });
    buttons->addWidget(paid);
    auto* exempt = look::button(content_, QStringLiteral("🤝 免除にする"), QStringLiteral("mark_exempt_button"),
                                QSize(130, 32));
    theme::style_button(exempt, QLatin1String(theme::PURPLE), QStringLiteral("#6C3483"));
    connect(exempt, &QPushButton::clicked, this, [this] { _mark(FEE_EXEMPT); });
    buttons->addWidget(exempt);
    auto* back = look::button(content_, QStringLiteral("↩️ 未納に戻す"), QStringLiteral("set_back_button"),
                              QSize(130, 32), look::ButtonKind::Secondary);
    connect(back, &QPushButton::clicked, this, &FeesFrame::_set_back);
    buttons->addWidget(back);
    buttons->addStretch(1);
    auto* csv_out = look::button(content_, QStringLiteral("CSV出力"), QStringLiteral("csv_button"), QSize(90, 32),
                                 look::ButtonKind::Secondary);
    connect(csv_out, &QPushButton::clicked, this, &FeesFrame::_export_csv);
    buttons->addWidget(csv_out);
    auto* csv_in = look::button(content_, QStringLiteral("CSV取込"), QStringLiteral("import_button"), QSize(90, 32),
                                look::ButtonKind::Secondary);
    connect(csv_in, &QPushButton::clicked, this, &FeesFrame::_import_csv);
    buttons->addWidget(csv_in);
    body->addLayout(buttons);

    // A new year needs its lines read from the store, while the search and the checkbox only
    // choose among rows already read.
    connect(year_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(search_, &QLineEdit::textChanged, this, &FeesFrame::_filter_table);
    connect(unpaid_only_, &QCheckBox::toggled, this, &FeesFrame::_filter_table);
    shortcuts::on_rows(list_, [this] { _mark(FEE_PAID); }, {});
    shortcuts::on_screen(this, QKeySequence::Find, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        // With the old search selected, typing replaces it.
        search_->selectAll();
    });

    // Gives the year box a value, without which year() would return 0 in the first refresh.
    _fill_years();
}

// Brings the year choices up to date and keeps the chosen year; the first time, when the box is
// empty, it picks the current school year. It runs on each refresh, since a year can gain its
// first record through marking or import.
void FeesFrame::_fill_years() {
    const int current = this_school_year(dm);
    const QString keep = year_->currentText().isEmpty() ? QString::number(current) : year_->currentText();
    const QStringList choices = fee_year_choices(current, fee_record_years(dm));
    QStringList shown;
    for (int i = 0; i < year_->count(); ++i) shown << year_->itemText(i);
    // Usually nothing has changed, and the box is then left alone.
    if (choices == shown) return;
    // Clearing and filling the box changes its index, and each change would call refresh(), which
    // calls this method again in the middle of its work.
    year_->blockSignals(true);
    year_->clear();
    year_->addItems(choices);
    // If the kept year is no longer among the choices, nothing matches and the first entry, the
    // earliest year, stays selected. That can happen to a year outside the usual range which has
    // no records any more.
    year_->setCurrentText(keep);
    year_->blockSignals(false);
}

// Read from the box each time, so there is no second copy of the year to keep in step. An empty
// box gives 0.
int FeesFrame::year() const { return year_->currentText().toInt(); }

// Run it after anything that changes payments or fee settings. The order matters: the year choices
// come first because they can change year(), and the table must exist before the totals and the
// list are drawn from it.
void FeesFrame::refresh() {
    const bool used = fee_settings(dm.settings().get_settings()).used();
    notice_->setVisible(!used);
    content_->setVisible(used);
    for (QPushButton* b : {receipts_, list_pdf_, print_}) b->setVisible(used);
    _fill_years();
    table_ = build_fee_table(dm, year());
    _show_totals();
    _filter_table();
}

// The figures cover the whole year, so they stay the same while the user searches or shows unpaid
// families only.
void FeesFrame::_show_totals() {
    const FeeTotals& t = table_.totals;
    families_->setText(QStringLiteral("%1世帯").arg(t.families));
    collected_->setText(QStringLiteral("%1世帯　%2").arg(t.paid).arg(yen_text(t.collected)));
    exempt_->setText(QStringLiteral("%1世帯　%2").arg(t.exempt).arg(yen_text(t.exempted)));
    outstanding_->setText(QStringLiteral("%1世帯　%2").arg(t.unpaid).arg(yen_text(t.outstanding)));
}

// Fills the list again from table_ and selects the families that were selected before, by id. A
// family the filter hides loses its selection: with A and B selected, a search that shows only A
// leaves A, and clearing the search does not bring B back.
void FeesFrame::_filter_table() {
    // Read before clear(), which deletes the items that hold the ids.
    const QStringList keep = selected_ids();
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (int i : filter_fee_rows(table_, search_->text(), unpaid_only_->isChecked())) {
        const FeeRow& r = table_.rows[size_t(i)];
        auto* item = new QTreeWidgetItem(QStringList(r.cells.begin(), r.cells.end()));
        // The id travels with the item's first column, where selected_ids() reads it; the row's
        // position is no use, as it changes with the filter.
        item->setData(0, IdRole, r.member_id);
        item->setSizeHint(0, QSize(0, 30));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        const char* colour = r.status == FEE_PAID ? theme::GREEN : r.status == FEE_EXEMPT ? theme::PURPLE : theme::RED;
        item->setForeground(3, theme::color(colour));
        if (r.deleted) item->setForeground(0, theme::color(theme::SECONDARY_TEXT));
        items << item;
    }
    // Added in one go, and selected only afterwards: an item outside a tree cannot be selected.
    list_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        if (keep.contains(item->data(0, IdRole).toString())) item->setSelected(true);
    }
}

// Sees only rows now in the list, so an action never touches a selected family that the filter has
// since hidden.
QStringList FeesFrame::selected_ids() const {
    QStringList ids;
    for (QTreeWidgetItem* item : list_->selectedItems()) ids << item->data(0, IdRole).toString();
    return ids;
}

void FeesFrame::_mark(const QString& status) {
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("世帯を選択してください"));
        return;
    }
    // The year and the ids are fixed when the dialog opens and copied into the callback, so the
    // change goes to the families and the year counted in its heading.
    const int year_marked = year();
    auto* dialog = new FeeMarkDialog(this, status, int(ids.size()), platform::today(), [=, this](const FeeChange& c) {
        const int changed = dm.fees().set_fees(year_marked, ids, c);
        refresh();
        // Fewer changes than ids means that some families were left as they were. With 5 selected
        // and 3 changed the message names 3 and 2; when the counts agree, the refreshed list is
        // the only answer.
        if (changed < ids.size()) {
            platform::show_info(this, QStringLiteral("完了"),
                                QStringLiteral("%1世帯を%2にしました。\n%3世帯は状態が違うためそのままです。")
                                    .arg(changed)
                                    .arg(status)
                                    .arg(ids.size() - changed));
        }
    });
    // Set before the dialog is shown: without a year it would store a date outside the school year
    // without asking.
    dialog->set_school_year(year_marked, dm.settings().get_settings().school_year_start_month());
    dialog->show();
}

void FeesFrame::_set_back() {
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("世帯を選択してください"));
        return;
    }
    if (!platform::ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("選択した%1世帯を未納に戻しますか？").arg(ids.size())))
        return;
    // Date, way and note are passed empty, as an unpaid family has none. This takes no dialog,
    // only the yes above.
    dm.fees().set_fees(year(), ids, FeeChange{FEE_UNPAID, {}, {}, {}});
    refresh();
}

// The lines the receipts are made from: the selected families, or the whole year when nothing is
// selected. The filter does not count here: with 4 of 30 families shown and none selected, 30
// lines are returned.
std::vector<FeeLine> FeesFrame::_chosen_lines() const {
    std::vector<FeeLine> lines = fee_lines(dm, year());
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) return lines;
    std::vector<FeeLine> chosen;
    // Finds the id by the same rule as build_fee_table(), so a line without a member is matched
    // through its record. The lines are moved out because the full list is dropped right after.
    for (FeeLine& l : lines)
        if (ids.contains(l.member ? l.member.id() : l.record.member_id())) chosen.push_back(std::move(l));
    return chosen;
}

void FeesFrame::_export_receipts() {
    const std::vector<FeeLine> lines = _chosen_lines();
    // Tests the chosen lines, not the year: if only unpaid families are selected, the message
    // appears even though others have paid. When at least one has paid, the chosen lines are
    // passed on together, unpaid ones included.
    const bool any_paid = std::any_of(lines.begin(), lines.end(), [](const FeeLine& l) { return l.status == FEE_PAID; });
    if (!any_paid) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("納入済の世帯がありません"));
        return;
    }
    const OutputResult r = fee_documents::export_receipts_pdf(lines, dm.settings().get_settings(), year(), this);
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

void FeesFrame::_export_collection_pdf() {
    // The lines are read from the store at this moment and not taken from table_, which holds
    // display texts only.
    const OutputResult r =
        fee_documents::export_collection_pdf(fee_lines(dm, year()), dm.settings().get_settings(), year(), this);
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

void FeesFrame::_print_collection() {
    const OutputResult r = fee_documents::print_collection(fee_lines(dm, year()), dm.settings().get_settings(), year());
    // Only a failed print shows an error; the notice below is called for any result.
    if (r.status == OutputResult::Status::failed)
        platform::show_error(this, QStringLiteral("印刷エラー"), QStringLiteral("印刷ページを作成できませんでした"), r.error);
    tell_export_notice(this, dm, r);
}

void FeesFrame::_export_csv() {
    // For 2025 on 10 June 2025 the proposed name is 会費台帳_2025年度_20250610.csv.
    const QString proposed = QStringLiteral("会費台帳_%1年度_%2.csv")
                                 .arg(year())
                                 .arg(platform::today().toString(QStringLiteral("yyyyMMdd")));
    const QString path = platform::desktop().save_file_name(this, QStringLiteral("CSV出力"), proposed,
                                                            QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    // No path means the user cancelled, which needs no message.
    if (path.isEmpty()) return;
    QString error;
    // On failure the reason is shown and the method ends, so neither the success message nor the
    // export notice follows.
    if (!csv::write_file(path, fee_documents::ledger_csv_rows(fee_lines(dm, year()), year()), &error)) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("CSV出力に失敗しました:\n") + error);
        return;
    }
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("CSV出力しました:\n") + QDir::toNativeSeparators(path));
    tell_export_notice(this, dm);
}

void FeesFrame::_import_csv() {
    const QStringList files = platform::desktop().open_file_names(
        this, QStringLiteral("CSV取込"), QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (files.isEmpty()) return;
    // Only the first file is read, even if several were chosen. Today's date is passed in for rows
    // that have no date of their own.
    PaymentPlan plan = read_payment_csv(files.first(), dm, year(), platform::today());
    // An error here concerns the file as a whole and stops the import. Problems of single rows do
    // not: they go on to the preview, where some can be settled by hand.
    if (!plan.error.isEmpty()) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("CSVファイルを取り込めません:\n") + plan.error);
        return;
    }
    // The plan is moved into the dialog, which alone works on it from here. Nothing is stored
    // unless the user imports there, and the callback then reads the list again.
    auto* dialog = new FeeImportDialog(this, dm, year(), std::move(plan), [this] { refresh(); });
    dialog->show();
}

}  // namespace kestrova
