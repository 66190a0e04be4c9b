#pragma once
// One page of the settings screen: its name in the list on the left and, on the
// right, its headed parts. A new page is one class over this base, added to the
// list in SettingsFrame::_build.

#include <QString>
#include <QWidget>
#include <initializer_list>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrova {

class DataManager;
class ScreenHost;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // `name` is the page's entry in the list; `object_name` names the page widget.
    SettingsPage(QWidget* parent, DataManager& dm, ScreenHost& app, const QString& name, const char* object_name);

    const QString& name() const { return name_; }
    // Reads the stored values again; every visit of the screen.
    virtual void refresh() {}
    // A page whose last part (a list) takes the height the window leaves.
    virtual bool fills_height() const { return false; }
    // Ends the page once built: what is left of the height stays empty below it.
    void finish();

Q_SIGNALS:
    // A setting changed: every page reads the settings again.
    void settings_changed();
    // The records changed beyond this page (the advance, a restore, a merge): the
    // other pages and screens read them again.
    void records_changed();

protected:
    // A part's heading: the title centred, a rule under it.
    void heading(const QString& title);
    QVBoxLayout* col() const { return col_; }
    void add_button_row(std::initializer_list<QPushButton*> buttons);
    QLabel* wrapped(const QString& text, int pixel_size, const char* colour = nullptr);

    DataManager& dm;
    ScreenHost& app;

private:
    QString name_;
    QVBoxLayout* col_ = nullptr;
};

// Secondary text on the pages: "gray35" reads at 6:1 or better on the page and the cards.
inline constexpr const char* kSettingsGrey = "gray35";

}  // namespace kestrova
