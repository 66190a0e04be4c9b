#pragma once
// The seams between the program and the desktop: message boxes, file dialogs,
// opening files, folders and links, starting programs, folders of the user, and
// the clock. Screens and document writers call only these functions; tests
// install a scripted Desktop that records every request and gives set answers.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class QFileDialog;
class QMessageBox;
class QWidget;
class QUrl;

namespace kestrova::platform {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Message boxes of the four kinds. ask_yes_no is true only for "yes". `details`,
    // when not empty, is shown behind the box's details button (a technical reason,
    // a long list), never in the text itself.
    virtual void show_info(QWidget* parent, const QString& title, const QString& text,
                           const QString& details = QString()) = 0;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text,
                              const QString& details = QString()) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text,
                            const QString& details = QString()) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            const QString& details = QString()) = 0;

    // A short notice that needs no answer ("他のパソコンでの変更を取り込みました: ..."),
    // shown for a few seconds at the foot of `parent`'s window, never as a box.
    virtual void show_notice(QWidget* parent, const QString& text);

    // A save dialog; `filter` in Qt's form ("PDF (*.pdf);;All (*)"), `default_suffix`
    // without a dot. Empty when cancelled.
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& proposed_name,
                                   const QString& filter, const QString& default_suffix) = 0;
    // An open dialog for several files. Empty when cancelled.
    virtual QStringList open_file_names(QWidget* parent, const QString& title, const QString& filter) = 0;

    // A file or folder with its default application; a link (also mailto:) in the browser.
    virtual bool open_path(const QString& path) = 0;
    virtual bool open_url(const QUrl& url) = 0;
    // Starts a program with arguments, detached. No shell is involved.
    virtual bool start_program(const QString& program, const QStringList& args) = 0;

    virtual QString home_dir() = 0;
    virtual QString desktop_dir() = 0;

    // The one clock of the program: the store's time stamps, today's date on
    // screens and in documents. Tests fix it.
    virtual std::chrono::system_clock::time_point clock() = 0;
};

// The real boxes and dialogs exactly as the real Desktop shows them, built but not
// yet shown, so that the screenshot tool and tests can look at them. The caller owns them.
enum class MessageKind { Info, Warning, Error, Question };
QMessageBox* build_message_box(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                               const QString& details = QString());
QFileDialog* build_save_dialog(QWidget* parent, const QString& title, const QString& proposed_name,
                               const QString& filter, const QString& default_suffix);

// The Desktop in use: the real one unless a test installed another.
Desktop& desktop();
// Installs `d` (not owned) as the Desktop in use; nullptr restores the real one.
void set_desktop(Desktop* d);

// Shorthands for the calls above.
inline void show_info(QWidget* p, const QString& t, const QString& s, const QString& d = QString()) {
    desktop().show_info(p, t, s, d);
}
inline void show_warning(QWidget* p, const QString& t, const QString& s, const QString& d = QString()) {
    desktop().show_warning(p, t, s, d);
}
inline void show_error(QWidget* p, const QString& t, const QString& s, const QString& d = QString()) {
    desktop().show_error(p, t, s, d);
}
inline bool ask_yes_no(QWidget* p, const QString& t, const QString& s, const QString& d = QString()) {
    return desktop().ask_yes_no(p, t, s, d);
}
inline void show_notice(QWidget* p, const QString& text) { desktop().show_notice(p, text); }
QDateTime now();  // local time, from clock()
QDate today();
// clock() in the form the store takes at construction.
std::function<std::chrono::system_clock::time_point()> store_clock();

}  // namespace kestrova::platform
