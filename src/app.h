#pragma once
// PTAApp: the main window with its sidebar of seven screens.

#include <QMainWindow>
#include <QString>
#include <map>

#include "frames/screen_host.h"

class QFrame;
class QPushButton;

namespace kestrova {

class DataManager;

// The absolute path of a read-only resource: in the `assets` folder beside the
// program, or for an installed program in <prefix>/share/kestrova/assets.
QString resource_path(const QString& relative);

class PTAApp : public QMainWindow, public ScreenHost {
    Q_OBJECT
public:
    explicit PTAApp(DataManager& dm, QWidget* parent = nullptr);
    ~PTAApp() override;

    // ScreenHost
    void _show_frame(const QString& key) override;
    void show_and_add(const QString& key) override;
    void refresh_frame(const QString& key) override;
    void set_title_from_pta_name(const QString& pta_name) override;
    void hold_save_error_box(bool hold) override { save_box_holds_ += hold ? 1 : -1; }

    // The screen of `key`, created (hidden) on first use.
    QWidget* _get_frame(const QString& key);
    // The screen of `key` if it was created, else nullptr.
    QWidget* frame_if_created(const QString& key) const;
    QPushButton* nav_button(const QString& key) const;
    QWidget* main_area() const { return main_area_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool _on_close();
    void _center_window(int width, int height);
    void _build_sidebar(QFrame* sidebar);

    DataManager& dm;

    std::map<QString, QPushButton*> nav_buttons_;
    bool closing_ = false;
    bool save_error_queued_ = false;
    int save_box_holds_ = 0;
    QString last_save_error_;
    std::map<QString, QWidget*> frames_;
    QWidget* main_area_ = nullptr;
};

}  // namespace kestrova
