#pragma once
// The shared look of screens and dialogs: buttons of each kind, panels, the
// screen header, table set-up and the dialog's キャンセル/保存 row, and the
// attendance status colours. Screens build from these instead of styling widgets
// one by one, so that a new screen looks like the others from its first commit.

#include <QColor>
#include <QSize>
#include <QString>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeView;
class QWidget;

namespace kestrova {
struct OutputResult;
}

namespace kestrova::look {

enum class ButtonKind {
    Primary,    // the theme's blue
    Secondary,  // "gray50", hover "gray40" (キャンセル, 🗑️ 削除, CSV出力)
};

// A fixed-size push button in the UI font that never reacts to Enter in a field.
QPushButton* button(QWidget* parent, const QString& text, const QString& object_name, QSize size,
                    ButtonKind kind = ButtonKind::Primary, int font_px = 13);
// Buttons in dialogs must not react to Enter in a field.
void no_default(QPushButton* b);

// A flat rounded panel in a named colour; the object name scopes its style.
QFrame* panel(QWidget* parent, const QString& object_name, const char* colour = "gray86", int radius = 8);

// The row that opens a screen: its emoji and name at size 20, bold, then a stretch;
// buttons added after it stand at the right. The title label is `*title` if asked.
QHBoxLayout* header_row(QWidget* parent, const QString& text, QLabel** title = nullptr);

// A list view of rows: heading row only, rows in the table font, whole rows
// selected, no editing, the vertical scroll bar always shown, the given column
// widths (scaled down together when the view is narrower than their sum), and
// long cells cut with "…" and their whole text as tool tip.
void setup_table(QTreeView* view, std::initializer_list<int> widths, int min_section = 60, bool single = true);

// The right-aligned キャンセル and 保存 row of a dialog (110 x 32 each);
// キャンセル closes the dialog. Added to `into`; the buttons are returned.
struct DialogButtons {
    QPushButton* cancel;
    QPushButton* save;
};
DialogButtons dialog_buttons(QDialog* dialog, QBoxLayout* into, int side_margin = 0);
// Return and Enter in `dialog` press `save` (its checks, its closing), except in a
// multi-line text, which takes them as a new line, and on another push button,
// which they press as Space does. For dialogs whose natural ending is 保存.
void return_saves(QDialog* dialog, QPushButton* save);

// Attendance status colours: the button colour ("#RRGGBB", empty for an unknown
// text) and the row background (invalid for "未入力" and unknown texts).
// The error box for a PDF that could not be written (no box when it was written
// or the save dialog was cancelled).
void show_pdf_failure(QWidget* parent, const OutputResult& result);

QString status_color(const QString& status);
QColor status_row_color(const QString& status);

}  // namespace kestrova::look
