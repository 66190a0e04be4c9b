#pragma once
// Merging another copy of the records by hand (one brought on a USB stick): the
// settings page's "🔀 他のファイルから統合…" and the preview it shows first.

#include <QDialog>
#include <QWidget>
#include <vector>

#include "store/data_manager.h"

class QLabel;
class QTreeWidget;

namespace kestrova {

class ScreenHost;

// Per kind: "会員: 追加 1件・変更 2件・削除 0件".
QStringList merge_preview_counts(const std::vector<MergeRow>& rows);

// What the chosen file adds, changes and deletes, by kind with names; "統合する"
// accepts.
class MergePreviewDialog : public QDialog {
public:
    MergePreviewDialog(QWidget* owner, const QString& file, const std::vector<MergeRow>& rows);
};

class MergeSection : public QWidget {
    Q_OBJECT
public:
    MergeSection(QWidget* parent, DataManager& dm, ScreenHost& app);

    // Merges `file` after the preview; the chosen file comes from the open dialog.
    void merge_file(const QString& file);

Q_SIGNALS:
    void merged();

private:
    void _choose();

    DataManager& dm_;
    ScreenHost& app_;
};

}  // namespace kestrova
