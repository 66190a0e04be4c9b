#pragma once
// What a screen may ask of the main window, and nothing more: switch to another
// screen, refresh one that exists, and retitle the window. PTAApp implements it;
// screens receive it, so no screen needs the main window's header.

#include <QString>

namespace kestrova {

class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // Makes the screen of `key` the visible one (created on first use) and refreshes it.
    virtual void _show_frame(const QString& key) = 0;
    // Shows the screen of `key` and opens its dialog for a new record (the home
    // screen's 会員追加).
    virtual void show_and_add(const QString& key) = 0;
    // Refreshes the screen of `key` if it was created; never creates it.
    virtual void refresh_frame(const QString& key) = 0;
    // Sets the window title from a PTA name ("🏫 Kestrova" when empty).
    virtual void set_title_from_pta_name(const QString& pta_name) = 0;
    // While held, a failed save is told by the screen that asked for it, and the
    // window shows no box of its own for it: one failure, one box. Holds nest.
    virtual void hold_save_error_box(bool hold) = 0;
};

// Holds the window's save-error box for the life of the scope.
class SaveErrorBoxHold {
public:
    explicit SaveErrorBoxHold(ScreenHost& host) : host_(host) { host_.hold_save_error_box(true); }
    ~SaveErrorBoxHold() { host_.hold_save_error_box(false); }
    SaveErrorBoxHold(const SaveErrorBoxHold&) = delete;
    SaveErrorBoxHold& operator=(const SaveErrorBoxHold&) = delete;

private:
    ScreenHost& host_;
};

}  // namespace kestrova
