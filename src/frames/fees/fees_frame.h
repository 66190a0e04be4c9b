#pragma once
// FeesFrame: the membership fees of one school year. Every family of the year with
// its children, the amount due and its state (未納 / 納入済 / 免除), the totals at
// the top, marking of one or several selected rows with one write, the 未納 only
// filter and the member screen's search. Receipts and the collection list are
// written from here; the ledger goes out to and comes in from CSV.

#include <QString>

#include "frames/fees/fee_rows.h"
#include "frames/screen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace kestrova {

class FeesFrame : public Screen {
    Q_OBJECT
public:
    FeesFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    void _mark(const QString& status);
    void _set_back();
    void _filter_table();
    void _export_receipts();
    void _export_collection_pdf();
    void _print_collection();
    void _export_csv();
    void _import_csv();

    int year() const;
    QStringList selected_ids() const;
    QComboBox* year_filter() const { return year_; }
    QLineEdit* search_entry() const { return search_; }
    QCheckBox* unpaid_only() const { return unpaid_only_; }
    QTreeWidget* fee_list() const { return list_; }
    QLabel* notice() const { return notice_; }

    static constexpr int IdRole = Qt::UserRole;

private:
    void _build();
    void _fill_years();
    void _show_totals();
    // The selected families of the year, or all of them when none is selected.
    std::vector<FeeLine> _chosen_lines() const;

    FeeTable table_;
    QComboBox* year_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* unpaid_only_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* receipts_ = nullptr;
    QPushButton* list_pdf_ = nullptr;
    QPushButton* print_ = nullptr;
    QLabel* families_ = nullptr;
    QLabel* collected_ = nullptr;
    QLabel* exempt_ = nullptr;
    QLabel* outstanding_ = nullptr;
};

}  // namespace kestrova
