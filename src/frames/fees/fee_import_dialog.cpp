/*
 * Shows a payment plan as a table, lets unsettled rows be given a family, and stores the rows that
 * have no problem. The constructor adds one tree item per plan row in the plan's order, so an
 * item's index is also its row's index in the plan; the menus and _show_rows() both depend on
 * that. A choice in a menu goes through _match(), which checks the plan again and then redraws the
 * table, because one choice can change the result of another row. _import() works on the dialog's
 * own plan, asks about odd dates first, and runs the callback once the rows are stored.
 */
#include "frames/fees/fee_import_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/fees.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

// The order must be that of the header labels and widths set in the constructor: LineCol is 0 and
// ResultCol is 6.
enum Column { LineCol, NameCol, AmountCol, DateCol, MethodCol, FamilyCol, ResultCol };

// Rows a name did not settle: matched by hand, or to be.
bool choosable(const PaymentRow& r) { return r.by_hand || (r.member_id.isEmpty() && !r.name.isEmpty()); }

}  // namespace

FeeImportDialog::FeeImportDialog(QWidget* owner, DataManager& dm, int year, PaymentPlan plan,
                                 std::function<void()> callback)
    : QDialog(owner), dm_(dm), year_(year), plan_(std::move(plan)), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("fee_import_dialog"));
    // The dialog is opened with show() and nobody keeps the pointer, so it frees itself when
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("会費の取込"));
    theme::center_window(this, 860, 520);
    setMinimumSize(700, 420);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(8);
    auto* heading = label(this, QStringLiteral("%1年度の納入状況を取り込みます").arg(year), 15, true);
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);

    if (!plan_.notice.isEmpty()) {
        QLabel* notice = label(this, QStringLiteral("⚠️ ") + plan_.notice, 12, false, theme::ORANGE);
        notice->setObjectName(QStringLiteral("import_notice"));
        notice->setWordWrap(true);
        col->addWidget(notice);
    }

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("import_preview"));
    table_->setColumnCount(7);
    table_->setHeaderLabels({QStringLiteral("行"), QStringLiteral("名前"), QStringLiteral("金額"), QStringLiteral("日付"),
                             QStringLiteral("方法"), QStringLiteral("世帯"), QStringLiteral("結果")});
    look::setup_table(table_, {36, 120, 70, 86, 44, 180, 240}, 36);

    // The families a row can be matched to by hand: those of the year still unpaid.
    std::vector<std::pair<QString, QString>> families;  // id, shown text
    for (const FeeLine& l : fee_lines(dm_, year_)) {
        // The member is tested before its id is read below: a line that has only its ledger record
        // offers no family to match to.
        if (!l.member || l.status != FEE_UNPAID) continue;
        const QString kids = fee_children_display(l);
        families.emplace_back(l.member.id(), kids.isEmpty() ? l.parent_name : l.parent_name + QStringLiteral("　") + kids);
    }
    for (int i = 0; i < int(plan_.rows.size()); ++i) {
        const PaymentRow& r = plan_.rows[size_t(i)];
        // The last four cells start empty because a match by hand can change them; _show_rows()
        // fills them in.
        auto* item = new QTreeWidgetItem(QStringList{QString::number(r.line), r.name, r.amount, QString(), QString(),
                                                     QString(), QString()});
        item->setSizeHint(0, QSize(0, 30));
        table_->addTopLevelItem(item);
        // Decided once, when the table is built: a row settled by its name gets plain text in the
        // family column, and so does a row without a name. A row that has a menu keeps it after a
        // match, so the choice can be changed or undone.
        if (!choosable(r)) continue;
        auto* menu = new QComboBox(table_);
        menu->setObjectName(QStringLiteral("family_menu_%1").arg(r.line));
        menu->setFont(theme::font(11));
        menu->setToolTip(QStringLiteral("この行の世帯を選びます"));
        // This entry carries an empty id, so going back to it undoes the match.
        menu->addItem(QStringLiteral("（世帯を選ぶ）"), QString());
        // Families the name matched come first.
        for (const auto& [id, text] : families)
            if (r.found.contains(id)) menu->addItem(text, id);
        // The rest follow in ledger order. With families A, B, C, D and a name that matched B and
        // D, the menu reads B, D, A, C below the placeholder.
        for (const auto& [id, text] : families)
            if (!r.found.contains(id)) menu->addItem(text, id);
        table_->setItemWidget(item, FamilyCol, menu);
        // Connected only after the entries are in: adding the first one to an empty box already
        // changes its index, which would run _match() before the summary label and the import
        // button exist. The row index is captured by value, as the loop moves on.
        connect(menu, &QComboBox::currentIndexChanged, this,
                [this, i, menu] { _match(i, menu->currentData().toString()); });
    }
    col->addWidget(table_, 1);

    summary_ = label(this, QString(), 12);
    summary_->setObjectName(QStringLiteral("import_summary"));
    col->addWidget(summary_);

    const look::DialogButtons buttons = look::dialog_buttons(this, col);
    import_ = buttons.save;
    import_->setText(QStringLiteral("取込"));
    import_->setObjectName(QStringLiteral("import_button"));
    connect(import_, &QPushButton::clicked, this, &FeeImportDialog::_import);
    // Last, because it writes to the summary label and the import button.
    _show_rows();
}

void FeeImportDialog::_show_rows() {
    for (int i = 0; i < table_->topLevelItemCount() && i < int(plan_.rows.size()); ++i) {
        const PaymentRow& r = plan_.rows[size_t(i)];
        QTreeWidgetItem* item = table_->topLevelItem(i);
        const bool ok = r.problem.isEmpty();
        const bool paid = r.status == FEE_PAID;
        // An exempt row has no payment, so its date and way stay blank even when the plan row
        // holds some.
        item->setText(DateCol, paid ? r.paid_on : QString());
        item->setText(MethodCol, paid ? r.method : QString());
        // Where a menu sits in the cell it shows the family itself; text set here would lie behind
        // it.
        if (!table_->itemWidget(item, FamilyCol)) item->setText(FamilyCol, r.family);
        const QString result = ok ? QStringLiteral("✅ ") + r.status : QStringLiteral("⚠️ ") + r.problem;
        item->setText(ResultCol, result);
        item->setToolTip(ResultCol, result);
        item->setForeground(ResultCol, theme::color(ok ? theme::GREEN : theme::ERROR_TEXT));
    }
    const int ready = plan_.ready();
    summary_->setText(QStringLiteral("取り込む行: %1 ／ 全%2行").arg(ready).arg(plan_.rows.size()));
    import_->setEnabled(ready > 0);
}

// Changes the plan and the table but not the menu, so a call from elsewhere leaves the menu on its
// old entry.
void FeeImportDialog::_match(int row, const QString& member_id) {
    match_payment_row(plan_, row, member_id, dm_, year_);
    _show_rows();
}

void FeeImportDialog::_import() {
    // The button is disabled in this case, but the method is public and can be called without it.
    if (plan_.ready() == 0) return;
    const int first_month = dm_.settings().get_settings().school_year_start_month();
    const QDate today = platform::today();
    QStringList odd;  // the lines whose date asks a question
    QString first_question;
    for (const PaymentRow& r : plan_.rows) {
        // Only dates that will be stored are asked about: rows with a problem are skipped, and so
        // are exempt ones.
        if (!r.problem.isEmpty() || r.status != FEE_PAID) continue;
        const QString q = payment_date_question(r.paid_on, year_, first_month, today);
        if (q.isEmpty()) continue;
        // Kept for the case of a single odd line, where the question is shown in its own words.
        if (first_question.isEmpty()) first_question = q;
        odd << QString::number(r.line);
    }
    if (odd.size() == 1) {
        if (!platform::ask_yes_no(this, QStringLiteral("確認"), QStringLiteral("%1行目: ").arg(odd.front()) + first_question))
            return;
    } else if (!odd.isEmpty()) {
        const QString text =
            QStringLiteral("%1行の納入日が今日より後か、%2年度の外の日付です（%3行目）。\nこのまま取り込みますか？")
                .arg(odd.size())
                .arg(year_)
                .arg(odd.join(QStringLiteral("、")));
        if (!platform::ask_yes_no(this, QStringLiteral("確認"), text)) return;
    }
    const int stored = apply_payment_plan(dm_, year_, plan_);
    // Run before the message, so the list behind already shows the new state while the message is
    // open.
    if (callback_) callback_();
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("%1世帯の納入状況を取り込みました").arg(stored));
    accept();
}

}  // namespace kestrova
