#include "frames/fees/fee_import_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/fees.h"

namespace kestrova {

using theme::label;

FeeImportDialog::FeeImportDialog(QWidget* owner, DataManager& dm, int year, PaymentPlan plan,
                                 std::function<void()> callback)
    : QDialog(owner), dm_(dm), year_(year), plan_(std::move(plan)), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("fee_import_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("会費の取込"));
    theme::center_window(this, 760, 480);
    setMinimumSize(640, 400);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(8);
    auto* heading = label(this, QStringLiteral("%1年度の納入状況を取り込みます").arg(year), 15, true);
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);

    auto* table = new QTreeWidget(this);
    table->setObjectName(QStringLiteral("import_preview"));
    table->setColumnCount(7);
    table->setHeaderLabels({QStringLiteral("行"), QStringLiteral("名前"), QStringLiteral("金額"), QStringLiteral("日付"),
                            QStringLiteral("方法"), QStringLiteral("世帯"), QStringLiteral("結果")});
    look::setup_table(table, {40, 130, 80, 90, 50, 130, 180}, 40);
    for (const PaymentRow& r : plan_.rows) {
        const bool ok = r.problem.isEmpty();
        auto* item = new QTreeWidgetItem(QStringList{QString::number(r.line), r.name, r.amount,
                                                     r.status == FEE_PAID ? r.paid_on : QString(),
                                                     r.status == FEE_PAID ? r.method : QString(), r.family,
                                                     ok ? QStringLiteral("✅ ") + r.status : QStringLiteral("⚠️ ") + r.problem});
        item->setSizeHint(0, QSize(0, 30));
        if (!ok) item->setForeground(6, theme::color(theme::ERROR_TEXT));
        table->addTopLevelItem(item);
    }
    col->addWidget(table, 1);

    const int ready = plan_.ready();
    QLabel* summary = label(this, QStringLiteral("取り込む行: %1 ／ 全%2行").arg(ready).arg(plan_.rows.size()), 12);
    summary->setObjectName(QStringLiteral("import_summary"));
    col->addWidget(summary);

    const look::DialogButtons buttons = look::dialog_buttons(this, col);
    buttons.save->setText(QStringLiteral("取込"));
    buttons.save->setObjectName(QStringLiteral("import_button"));
    buttons.save->setEnabled(ready > 0);
    connect(buttons.save, &QPushButton::clicked, this, &FeeImportDialog::_import);
}

void FeeImportDialog::_import() {
    if (plan_.ready() == 0) return;
    const int stored = apply_payment_plan(dm_, year_, plan_);
    if (callback_) callback_();
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("%1世帯の納入状況を取り込みました").arg(stored));
    accept();
}

}  // namespace kestrova
