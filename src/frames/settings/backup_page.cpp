#include "frames/settings/backup_page.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/settings/backup_panel.h"
#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

BackupPage::BackupPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("バックアップと復元"), "backup_page") {
    // Restoring a copy: undoes a mistaken advance without a file manager.
    heading(QStringLiteral("🗂 バックアップから復元"));
    backups_ = new BackupPanel(this, dm, app);
    backups_->setObjectName(QStringLiteral("backup_panel"));
    connect(backups_, &BackupPanel::restored, this, &SettingsPage::records_changed);
    // The list takes the height the window leaves, up to what its rows need; the
    // rest stays below the page.
    col()->addWidget(backups_, 100);

    heading(QStringLiteral("💾 データ管理"));
    col()->addWidget(theme::label(this, QStringLiteral("データ保存場所:"), 12));
    // One line cut in the middle: a path has no spaces to wrap at.
    data_path_ = new ElidedLabel(QString(), this, Qt::ElideMiddle);
    data_path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    data_path_->setObjectName(QStringLiteral("data_path"));
    data_path_->setFont(theme::font(10));
    data_path_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kSettingsGrey)));
    data_path_->setMaximumWidth(600);
    col()->addWidget(data_path_);
    col()->addSpacing(6);
    auto* save_now = look::button(this, QStringLiteral("💾 今すぐ保存"), QStringLiteral("save_now_button"),
                                  QSize(130, 32));
    connect(save_now, &QPushButton::clicked, this, &BackupPage::_manual_save);
    auto* open_folder = look::button(this, QStringLiteral("📁 データフォルダを開く"),
                                     QStringLiteral("open_folder_button"), QSize(160, 32),
                                     look::ButtonKind::Secondary);
    connect(open_folder, &QPushButton::clicked, this, &BackupPage::_open_data_folder);
    add_button_row({save_now, open_folder});
    col()->addStretch(1);
}

void BackupPage::refresh() {
    data_path_->set_full_text(QDir::toNativeSeparators(dm.path()));
    backups_->refresh();
}

void BackupPage::_manual_save() { shortcuts::save_now(this, dm, app); }

void BackupPage::_open_data_folder() {
    const QString folder = QFileInfo(dm.path()).absolutePath();
    if (platform::desktop().open_path(folder)) return;
    // The way a macOS desktop opens a folder; no shell, not waited for.
    if (platform::desktop().start_program(QStringLiteral("open"), {folder})) return;
    platform::show_info(this, QStringLiteral("フォルダパス"), QDir::toNativeSeparators(folder));
}

}  // namespace kestrova
