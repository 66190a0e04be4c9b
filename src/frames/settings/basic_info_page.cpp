#include "frames/settings/basic_info_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

BasicInfoPage::BasicInfoPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("基本情報"), "basic_info_page") {
    const int year = platform::today().year();
    for (int y = year - 2; y <= year + 2; ++y) year_choices_ << QString::number(y);

    heading(QStringLiteral("🏫 PTA基本情報"));
    col()->addWidget(label(this, QStringLiteral("PTA名（例: ○○小学校PTA）"), 12));
    pta_name_ = text_entry(this, QStringLiteral("pta_name_entry"), QStringLiteral("○○小学校PTA"));
    pta_name_->setAccessibleName(QStringLiteral("PTA名"));
    col()->addWidget(pta_name_);
    col()->addSpacing(4);
    col()->addWidget(label(this, QStringLiteral("学校名"), 12));
    school_name_ = text_entry(this, QStringLiteral("school_name_entry"), QStringLiteral("○○小学校"));
    school_name_->setAccessibleName(QStringLiteral("学校名"));
    col()->addWidget(school_name_);
    col()->addSpacing(4);
    // A caption of 100 px and a menu of 100 px on one line; the row is returned so
    // that a hint can follow the menu.
    auto menu_row = [&](const QString& caption, QComboBox* menu, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* text = label(this, caption, 12);
        text->setFixedWidth(100);
        row->addWidget(text);
        menu->setObjectName(QLatin1String(name));
        menu->setFixedWidth(100);
        menu->setFont(theme::font(12));
        row->addWidget(menu);
        col()->addLayout(row);
        return row;
    };
    year_menu_ = new QComboBox(this);
    year_menu_->addItems(year_choices_);
    menu_row(QStringLiteral("現在の年度:"), year_menu_, "year_menu")->addStretch(1);
    col()->addSpacing(4);
    // The month the school year (年度) begins in: April in nearly every school.
    start_month_ = new QComboBox(this);
    start_month_->setAccessibleName(QStringLiteral("年度の開始月"));
    for (int m = 1; m <= 12; ++m) start_month_->addItem(QStringLiteral("%1月").arg(m));
    start_month_->setCurrentIndex(kDefaultSchoolYearStartMonth - 1);
    menu_row(QStringLiteral("年度の開始月:"), start_month_, "start_month_menu")->addStretch(1);
    // Under the menu, not beside it: beside it the hint is cut in a narrow window.
    QLabel* hint = wrapped(QStringLiteral("（通常は4月。年度での絞り込みに使います）"), 11, kSettingsGrey);
    hint->setContentsMargins(100, 0, 0, 0);
    col()->addWidget(hint);
    col()->addSpacing(6);
    auto* save = look::button(this, QStringLiteral("基本情報を保存"), QStringLiteral("save_basic_button"),
                              QSize(160, 32));
    connect(save, &QPushButton::clicked, this, &BasicInfoPage::_save_basic);
    add_button_row({save});
}

void BasicInfoPage::refresh() {
    const Settings s = dm.settings().get_settings();
    pta_name_->setText(s.pta_name());
    school_name_->setText(s.school_name());
    _show_year(s.current_year().value_or(platform::today().year()));
    start_month_->setCurrentIndex(s.school_year_start_month() - 1);
}

void BasicInfoPage::_show_year(int year) {
    // A stored year outside the five choices is shown (and saved back) as it is; the
    // extra entry lasts only while it is the stored year.
    while (year_menu_->count() > year_choices_.size()) {
        for (int i = 0; i < year_menu_->count(); ++i) {
            if (!year_choices_.contains(year_menu_->itemText(i))) {
                year_menu_->removeItem(i);
                break;
            }
        }
    }
    const QString text = QString::number(year);
    int index = year_choices_.indexOf(text);
    if (index < 0) {
        index = 0;
        while (index < year_menu_->count() && year_menu_->itemText(index).toInt() < year) ++index;
        year_menu_->insertItem(index, text);
    }
    year_menu_->setCurrentIndex(index);
}

void BasicInfoPage::_save_basic() {
    const QString pta = pta_name_->text().trimmed();
    SettingsFields fields;
    fields.pta_name = pta;
    fields.school_name = school_name_->text().trimmed();
    fields.current_year = year_menu_->currentText().toInt();
    // Written only when changed, so that a document of an April school keeps its form.
    const int start_month = start_month_->currentIndex() + 1;
    if (start_month != dm.settings().get_settings().school_year_start_month())
        fields.school_year_start_month = start_month;
    dm.settings().update_settings(fields);
    app.set_title_from_pta_name(pta);
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("基本情報を保存しました"));
}

}  // namespace kestrova
