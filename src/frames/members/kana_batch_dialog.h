#pragma once
// KanaBatchDialog ("ふりがなを一括推定"): every name without a reading with the
// dictionary's suggestion, for the user to check and correct before one save.
// Only suggestions the dictionary is sure of are ticked (ReadingDictionary::Reading);
// the others wait unticked, marked "要確認".

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QTreeWidget;

namespace kestrova {

class DataManager;

class KanaBatchDialog : public QDialog {
    Q_OBJECT
public:
    // ColCheck: "要確認" on a suggestion the dictionary is not sure of (left unticked).
    enum Column { ColTake, ColName, ColKind, ColKana, ColCheck };

    KanaBatchDialog(QWidget* owner, DataManager& dm, std::function<void()> callback);
    // How many names lack a reading (the rows of the table).
    int row_count() const { return int(entries_.size()); }
    // Stores the checked readings in one write; returns the number of names given one.
    int _save();

private:
    void _build();
    void _update_summary();

    struct Entry {
        QString member_id;
        int child = -1;  // index in the member's children; -1: the parent
    };
    DataManager& dm_;
    std::function<void()> callback_;
    std::vector<Entry> entries_;
    QTreeWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace kestrova
