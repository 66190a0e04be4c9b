#pragma once
// SettingsFrame: the settings as pages, a list of them on the left and the chosen
// one on the right (scrolled only when taller than the window): 基本情報,
// パスワードと暗号化, 年度更新, 委員選出のルール, 会費, バックアップと復元,
// 他のファイルから統合, 出力, このソフトについて. Each page is a SettingsPage.

#include <QString>
#include <QStringList>
#include <vector>

#include "frames/screen.h"

class QListWidget;
class QStackedWidget;

namespace kestrova {

namespace pdf_generator {
enum class Mode;
}

class AboutPage;
class AdvancePage;
class BackupPage;
class BasicInfoPage;
class OutputPage;
class PasswordPage;
class SettingsPage;

class SettingsFrame : public Screen {
    Q_OBJECT
public:
    SettingsFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    // The pages' actions, as their buttons start them.
    void _save_basic();
    void _save_password();
    void _run_advance_year();
    void _manual_save();
    void _open_data_folder();
    void _export_member_pdf(pdf_generator::Mode mode);
    void _open_url(const QString& address);

    // The five years of the menu, fixed when the screen is built.
    const QStringList& year_choices() const;

    const std::vector<SettingsPage*>& pages() const { return pages_; }
    // Shows the page at `index` in the list, as choosing it there does.
    void show_page(int index);
    SettingsPage* current_page() const;

private:
    void _build();
    void _add(SettingsPage* page);
    // After a restore or a merge: every screen and the window title read the records again.
    void _refresh_everything();

    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<SettingsPage*> pages_;
    BasicInfoPage* basic_ = nullptr;
    PasswordPage* password_ = nullptr;
    AdvancePage* advance_ = nullptr;
    BackupPage* backup_ = nullptr;
    OutputPage* output_ = nullptr;
    AboutPage* about_ = nullptr;
};

}  // namespace kestrova
