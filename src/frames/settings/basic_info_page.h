#pragma once
// 基本情報: the PTA's name, the school's name, the current school year and the
// month the school year begins in.

#include <QStringList>

#include "frames/settings/settings_page.h"

class QComboBox;
class QLineEdit;

namespace kestrova {

class BasicInfoPage : public SettingsPage {
    Q_OBJECT
public:
    BasicInfoPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;
    void _save_basic();

    // The five years of the menu, fixed when the page is built.
    const QStringList& year_choices() const { return year_choices_; }

private:
    void _show_year(int year);

    QStringList year_choices_;
    QLineEdit* pta_name_ = nullptr;
    QLineEdit* school_name_ = nullptr;
    QComboBox* year_menu_ = nullptr;
    QComboBox* start_month_ = nullptr;  // 1月..12月
};

}  // namespace kestrova
