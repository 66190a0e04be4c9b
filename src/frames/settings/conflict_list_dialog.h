#pragma once
// The values that merges with another computer did not keep (the store's conflict
// log), newest first, and putting one of them back: the settings page's
// "📋 競合の記録…".

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

#include "store/conflict_log.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class DataManager;
class ScreenHost;

// The cells of an entry's row: 日時, 記録, 項目, 残った値, 置き換わった値, パソコン.
QStringList conflict_row_texts(const ConflictEntry& e);
// "高橋 明美の備考", "設定のPTA名": how the question and the notice name an entry.
QString conflict_subject(const ConflictEntry& e);

class ConflictListDialog : public QDialog {
    Q_OBJECT
public:
    // `entries` as ConflictLog::entries() gave them; `on_put_back` after a value
    // went back (the screens then read the store again).
    ConflictListDialog(QWidget* owner, DataManager& dm, ScreenHost& host, std::vector<ConflictEntry> entries,
                       std::function<void()> on_put_back);

    // Asks, then puts the selected entry's value back.
    void _put_back_selected();

private:
    void _fill(int keep_line);  // selects the entry of that log line, else the first
    void _show_selected();
    const ConflictEntry* _selected() const;

    DataManager& dm_;
    ScreenHost& host_;
    std::vector<ConflictEntry> entries_;
    std::function<void()> on_put_back_;
    QTreeWidget* table_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* why_not_ = nullptr;
    QPushButton* put_back_ = nullptr;
};

}  // namespace kestrova
