#pragma once
// One place for the look: colour names, fonts and the shared sizes.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kestrova::theme {

// Colour names as the screens use them: X11 names ("gray50" is 50 % grey,
// "gray" alone #BEBEBE), "white", "black", "red", or "#RRGGBB".
QColor color(const QString& name);
inline QColor color(const char* name) { return color(QString::fromLatin1(name)); }
// The same as a CSS colour text for style sheets ("#7f7f7f").
QString css(const QString& name);
inline QString css(const char* name) { return css(QString::fromLatin1(name)); }

// Accent colours. They fill cards, badges and buttons that carry white text and
// colour status texts on white, so each is the shade of its hue that reads at
// 4.5:1 or better with white: the lighter "#4A90D9" (3.3:1), "#27AE60" (2.9:1),
// "#E67E22" (2.9:1) and "#E74C3C" (3.8:1) could not be read by many parents.
inline constexpr const char* BLUE = "#2F6DB5";    // 5.3:1
inline constexpr const char* GREEN = "#1E8449";   // 4.7:1
inline constexpr const char* ORANGE = "#AF5B12";  // 4.9:1
inline constexpr const char* PURPLE = "#8E44AD";  // 5.9:1
inline constexpr const char* RED = "#C0392B";     // 5.4:1
// Secondary text (dates, places, the school line, status lines): the darker grey
// that stays readable on every background of the program, white down to the
// sidebar's gray86 and the panels' gray85 (4.96:1 there, 7.0:1 on white).
inline constexpr const char* SECONDARY_TEXT = "gray35";
// Error text ("red" reads at 3.4:1 on the window grey; this at 5.5:1).
inline constexpr const char* ERROR_TEXT = "#B71C1C";
// The standard button blue and its hover colour ("#3B8ED0" read at 3.5:1 with white).
inline constexpr const char* THEME_BLUE = "#2F6DB5";
inline constexpr const char* THEME_BLUE_HOVER = "#245A96";

// The UI font family list: Japanese face first, then the colour emoji font.
QStringList families();
// A font at a pixel size (the sizes given for screens are pixels).
QFont font(int pixel_size, bool bold = false);
// The font of table rows: "Yu Gothic UI" size 11.
QFont table_font();
// JP_FONT: "Yu Gothic UI" size 12, for free-text fields.
QFont jp_font();

// A label in the UI font at a pixel size, optionally in a named colour, on a clear background.
QLabel* label(QWidget* parent, const QString& text, int pixel_size, bool bold = false, const char* colour = nullptr,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// Gives a label a named text colour on a clear background.
void set_text_colour(QLabel* l, const char* colour);

// A filled push button: background, hover colour, text colour, corner radius.
void style_button(QPushButton* b, const QString& bg, const QString& hover, const QString& fg = QStringLiteral("white"),
                  int radius = 6);
// The secondary look: "gray40" with hover "gray30" (white on "gray50" is 4.0:1).
void style_secondary_button(QPushButton* b);
// The standard theme-blue look.
void style_primary_button(QPushButton* b);

// Places a top-level window of the given size centred on its screen (integer division).
void center_window(QWidget* w, int width, int height);

}  // namespace kestrova::theme
