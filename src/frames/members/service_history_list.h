#pragma once
// The member dialog's list of past service (役員・委員の履歴): one row per school
// year with its office, department and a note, added, changed and removed by hand
// to enter what the paper records say.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "store/records.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace kestrova {

class ServiceHistoryList : public QWidget {
    Q_OBJECT
public:
    // `dept_names`/`dept_ids`: the department menu's parallel lists, "(なし)" and "" first.
    ServiceHistoryList(QWidget* parent, const QStringList& dept_names, const QStringList& dept_ids,
                       int default_year);

    void set_entries(const std::vector<ServiceEntry>& entries);
    // The rows as entries, oldest year first (shown newest first); ids and stamps of the loaded entries kept.
    std::vector<ServiceEntry> entries() const;
    void add_row(const ServiceEntry& e);
    void remove_row(QFrame* frame);
    int row_count() const { return int(rows_.size()); }
    // Every field as text, for the dialog's "was anything changed" test.
    QStringList state() const;

private:
    struct Row {
        ServiceEntry stored;  // id and stamps
        QSpinBox* year;
        QComboBox* position;
        QComboBox* department;
        QLineEdit* note;
        QFrame* frame;
    };
    QStringList dept_names_;
    QStringList dept_ids_;
    int default_year_;
    QVBoxLayout* rows_layout_ = nullptr;
    std::vector<Row> rows_;
};

}  // namespace kestrova
