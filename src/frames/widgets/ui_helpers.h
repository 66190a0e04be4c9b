#pragma once
// Helpers shared by the dialogs and screens: the font and right-click menu of
// free-text fields, and a PNG snapshot for the screenshot tool.

#include <QFont>
#include <QImage>
#include <QString>

class QLineEdit;
class QMenu;
class QWidget;

namespace kestrova {

// A font by family, pixel size and weight; the UI's CJK and emoji families follow
// the named one so that Japanese text and emoji never come out as boxes.
struct FontSpec {
    const char* family;
    int pixel_size;
    bool bold;
    QFont font() const;
};

// The font of free-text fields: "Yu Gothic UI" size 12, normal weight.
inline constexpr FontSpec JP_FONT{"Yu Gothic UI", 12, false};

// Gives a free-text field the JP_FONT (on its inner line edit or text box where it
// has one) and a right-click menu of cut, copy, paste and select all. Each entry
// runs the field's own editing slot of that name.
void attach_text_context_menu(QWidget* widget);
// A single-line free-text field with its object name and placeholder, already
// given the font and menu above.
QLineEdit* text_entry(QWidget* parent, const QString& object_name, const QString& placeholder);
// Asks whether typed input may be thrown away ("入力内容を破棄しますか？"); true for "はい".
bool confirm_discard(QWidget* parent);
// The menu attach_text_context_menu gave `widget`, or nullptr.
QMenu* text_context_menu(QWidget* widget);

// Renders `widget` (shown or not) for the screenshot tool, with the popups that are
// open over it (a calendar, a menu) drawn where they stand; the picture grows to
// take in popups that reach past the widget.
QImage render_with_popups(QWidget* widget);
// The same written to a PNG file. False on failure.
bool save_widget_png(QWidget* widget, const QString& path);

}  // namespace kestrova
