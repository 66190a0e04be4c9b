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
// The preview's warning for the photos and files the chosen file's records name
// that are not found ("運動会: IMG_0012.jpg"): at most five, then "ほか N件"; ""
// when none.
QString missing_files_text(const QStringList& missing);

// What the chosen file adds, changes and deletes, by kind with names, and the
// files its records name that will not show; "統合する" accepts.
class MergePreviewDialog : public QDialog {
public:
    MergePreviewDialog(QWidget* owner, const QString& file, const std::vector<MergeRow>& rows,
                       const QStringList& missing_files = {});
};

class MergeSection : public QWidget {
    Q_OBJECT
public:
    MergeSection(QWidget* parent, DataManager& dm, ScreenHost& app);

    // Merges `file` after the preview; the chosen file comes from the open dialog.
    void merge_file(const QString& file);
    // "📋 競合の記録…": the values merges did not keep, or a note that there are none.
    void show_conflicts();

Q_SIGNALS:
    void merged();

private:
    void _choose();

    DataManager& dm_;
    ScreenHost& app_;
};

}  // namespace kestrova
