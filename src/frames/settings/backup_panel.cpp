#include "frames/settings/backup_panel.h"

#include <QFileInfo>
#include <algorithm>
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
constexpr int kRowHeight = 30;

}  // namespace

BackupPanel::BackupPanel(QWidget* parent, DataManager& dm, ScreenHost& app) : QWidget(parent), dm_(dm), app_(app) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // No higher than the list's rows need: the page keeps what is left below it.
    col->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto* note = theme::label(this,
                              QStringLiteral("年度更新の前に作られたコピーと毎日のコピーが、新しい順に並んでいます。"
                                             "選んだコピーの時点にデータを戻せます（今のデータもコピーとして残ります）。"),
                              11, false, "gray35");
    note->setWordWrap(true);
    // The texts keep their own height: the room the window leaves goes to the list
    // up to its rows, the rest below the page.
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    col->addWidget(note);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("backup_list"));
    list_->setColumnCount(5);
    list_->setHeaderLabels({QStringLiteral("日時"), QStringLiteral("種類"), QStringLiteral("年度"),
                            QStringLiteral("在籍会員"), QStringLiteral("イベント")});
    // The kind column is wide enough for "他のパソコンの競合コピー" where there is room.
    look::setup_table(list_, {125, 150, 70, 70, 60}, 50);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As high as its rows where the window has room; it scrolls only beyond that.
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(list_, 1);

    empty_ = theme::label(this, QStringLiteral("コピーはまだありません。"), 11, false, "gray35");
    empty_->setObjectName(QStringLiteral("backup_empty"));
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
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
        item->setSizeHint(0, QSize(0, kRowHeight));
        item->setText(0, b.when_text());
        item->setText(1, backups::kind_label(b.kind));
        item->setToolTip(1, backups::kind_label(b.kind));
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
    // Room for every row (the page scrolls rather than squeeze it under three).
    const int heading = list_->header()->sizeHint().height();
    const int frame = 2 * list_->frameWidth();
    const int rows = int(shown_.size());
    list_->setMinimumHeight(heading + frame + kRowHeight * std::min(rows, 3));
    list_->setMaximumHeight(heading + frame + kRowHeight * std::max(rows, 1));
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
        QStringLiteral("次のコピーからデータを復元しますか？\n\n%1\n%2\n\n"
                       "今のデータは「復元前」のコピーとして残ります。")
            .arg(chosen.label(), chosen.summary_text());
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
                            .arg(backups::read_backup_info(kept).label()));
}

}  // namespace kestrova
