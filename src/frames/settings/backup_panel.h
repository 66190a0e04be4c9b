#pragma once
// The settings page's list of the copies in data/backups and its "復元" button:
// newest first, each with its time, kind, year and counts; a copy that cannot be
// read is shown as such and cannot be chosen.

#include <QWidget>
#include <vector>

#include "store/backups.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class DataManager;
class ScreenHost;

class BackupPanel : public QWidget {
    Q_OBJECT
public:
    BackupPanel(QWidget* parent, DataManager& dm, ScreenHost& app);

    // Re-reads the folder (each copy is read again only when it changed).
    void refresh();
    // Asks, keeps the current records as a copy, and puts the selected copy in place.
    void _restore_selected();

Q_SIGNALS:
    // The records were replaced: every screen must read them again.
    void restored();

private:
    DataManager& dm_;
    ScreenHost& app_;
    backups::BackupCatalog catalog_;
    std::vector<backups::BackupInfo> shown_;
    QTreeWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* restore_ = nullptr;
};

}  // namespace kestrova
