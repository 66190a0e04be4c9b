#pragma once
// Keeps the open records in step with the data folder that other computers share:
// a change of the document on disk (a sync client renames its copy over it) is
// merged while the program is idle, and conflict copies that sync clients leave
// beside the document are offered for merging.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "store/data_manager.h"

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace kestrova {

// "会員 2件, 行事 1件" for the records a merge took in.
QString merge_rows_summary(const std::vector<MergeRow>& rows);
// The box's text for this computer's own changes that a merge replaced or deleted.
QString replaced_text(const MergeNotice& notice);

class DocumentWatch : public QObject {
public:
    // `refresh` re-reads the screens after a merge. Sets the store's merged handler.
    DocumentWatch(QWidget* window, DataManager& dm, std::function<void()> refresh);
    ~DocumentWatch() override;

    // Merges the file on disk now if no dialog is open, else once none is.
    void merge_when_idle();
    // Asks once per run about conflict copies not asked about yet.
    void check_conflict_copies();

private:
    bool idle() const;
    void watch_paths();

    QWidget* window_;
    DataManager& dm_;
    std::function<void()> refresh_;
    QFileSystemWatcher* watcher_;
    QTimer* settle_;
    QSet<QString> asked_;
    bool asking_ = false;
};

}  // namespace kestrova
