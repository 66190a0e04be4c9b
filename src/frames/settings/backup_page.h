#pragma once
// バックアップと復元: the copies of the records with their restore, then saving now
// and the data folder.

#include "frames/settings/settings_page.h"

namespace kestrova {

class BackupPanel;
class ElidedLabel;

class BackupPage : public SettingsPage {
    Q_OBJECT
public:
    BackupPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;
    bool fills_height() const override { return true; }

    void _manual_save();
    void _open_data_folder();

private:
    BackupPanel* backups_ = nullptr;
    ElidedLabel* data_path_ = nullptr;
};

}  // namespace kestrova
