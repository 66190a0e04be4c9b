#include "frames/settings/backup_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

namespace {

// Dark red for a copy that cannot be read: 6.6:1 on white.
const char* const kUnreadable = "#A93226";

}  // namespace

BackupPanel::BackupPanel(QWidget* parent, DataManager& dm, ScreenHost& app) : QWidget(parent), dm_(dm), app_(app) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    auto* note = theme::label(this,
                              QStringLiteral("年度更新の前に作られたコピーと毎日のコピーが、新しい順に並んでいます。"
                                             "選んだコピーの時点にデータを戻せます（今のデータもコピーとして残ります）。"),
                              11, false, "gray35");
    note->setWordWrap(true);
    col->addWidget(note);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("backup_list"));
    list_->setColumnCount(5);
    list_->setHeaderLabels({QStringLiteral("日時"), QStringLiteral("種類"), QStringLiteral("年度"),
                            QStringLiteral("在籍会員"), QStringLiteral("イベント")});
    look::setup_table(list_, {130, 90, 90, 80}, 50);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFixedHeight(186);  // five rows under the heading
    col->addWidget(list_);

    empty_ = theme::label(this, QStringLiteral("コピーはまだありません。"), 11, false, "gray35");
    empty_->setObjectName(QStringLiteral("backup_empty"));
    col->addWidget(empty_);

    restore_ = look::button(this, QStringLiteral("復元"), QStringLiteral("restore_button"), QSize(120, 32));
    connect(restore_, &QPushButton::clicked, this, &BackupPanel::_restore_selected);
    col->addWidget(restore_);
}

void BackupPanel::refresh() {
    shown_ = catalog_.list(dm_.base_dir());
    list_->clear();
    for (const backups::BackupInfo& b : shown_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setSizeHint(0, QSize(0, 30));
        item->setText(0, b.when_text());
        item->setText(1, backups::kind_label(b.kind));
        if (b.readable) {
            item->setText(2, b.current_year ? QStringLiteral("%1年度").arg(*b.current_year) : QStringLiteral("—"));
            item->setText(3, QStringLiteral("%1名").arg(b.active_members));
            item->setText(4, QStringLiteral("%1件").arg(b.events));
            item->setToolTip(0, b.file_name);
        } else {
            item->setText(2, QStringLiteral("読み込めません"));
            // Shown, but never chosen.
            item->setFlags(Qt::ItemIsEnabled);
            for (int c = 0; c < 5; ++c) {
                item->setForeground(c, theme::color(kUnreadable));
                item->setToolTip(c, b.file_name + QStringLiteral("\n") + b.problem);
            }
        }
    }
    list_->setVisible(!shown_.empty());
    restore_->setVisible(!shown_.empty());
    empty_->setVisible(shown_.empty());
}

void BackupPanel::_restore_selected() {
    // Only readable copies can be selected.
    const QList<QTreeWidgetItem*> sel = list_->selectedItems();
    const int row = sel.isEmpty() ? -1 : list_->indexOfTopLevelItem(sel.first());
    if (row < 0 || row >= int(shown_.size()) || !shown_[size_t(row)].readable) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("復元するコピーを選択してください"));
        return;
    }
    const backups::BackupInfo chosen = shown_[size_t(row)];

    const QString question =
        QStringLiteral("次のコピーからデータを復元しますか？\n\n%1（%2）\n%3\n\n"
                       "今のデータは「復元前」のコピーとして残ります。")
            .arg(chosen.when_text(), backups::kind_label(chosen.kind), chosen.summary_text());
    if (!platform::ask_yes_no(this, QStringLiteral("復元の確認"), question)) return;

    QString kept;
    QString error;
    bool ok = false;
    {
        // This screen tells of a failed write itself.
        SaveErrorBoxHold hold(app_);
        ok = backups::restore_backup(dm_, chosen.path, &kept, &error);
    }
    if (!ok) {
        refresh();  // a kept copy may have been written before the failure
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("復元できませんでした。今のデータはそのまま残っています。\n理由: %1")
                                 .arg(error));
        return;
    }
    Q_EMIT restored();
    platform::show_info(this, QStringLiteral("完了"),
                        QStringLiteral("データを復元しました。\n復元前のデータはコピー「%1」に残してあります。")
                            .arg(QFileInfo(kept).fileName()));
}

}  // namespace kestrova
