#pragma once
// The keys every screen shares: a screen's own shortcuts (Ctrl+N, Ctrl+F) live
// while that screen is in view, wherever the focus is in the window; a list's Enter and Delete act on
// its selected row only while the list has the keys, so typing in a field next
// to it never deletes a record. Also the one "save now", for the settings button
// and Ctrl+S.

#include <QKeySequence>
#include <functional>

class QAbstractItemView;
class QShortcut;
class QWidget;

namespace kestrova {

class DataManager;
class ScreenHost;

namespace shortcuts {

// `keys` runs `action` while `screen` is in view and its window active.
QShortcut* on_screen(QWidget* screen, const QKeySequence& keys, std::function<void()> action);

// Enter/Return runs `open` and Delete runs `remove` (either may be empty) when
// pressed in `view`; both act on what the view has selected.
void on_rows(QAbstractItemView* view, std::function<void()> open, std::function<void()> remove);

// Writes the document now and says how it went in a box over `parent`.
void save_now(QWidget* parent, DataManager& dm, ScreenHost& host);

}  // namespace shortcuts
}  // namespace kestrova
