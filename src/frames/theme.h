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

// Accent colours.
inline constexpr const char* BLUE = "#4A90D9";
inline constexpr const char* GREEN = "#27AE60";
inline constexpr const char* ORANGE = "#E67E22";
inline constexpr const char* PURPLE = "#8E44AD";
inline constexpr const char* RED = "#E74C3C";
// Secondary text (dates, places, the school line, status lines): the darker grey
// that stays readable on every background of the program, white down to the
// sidebar's gray86 and the panels' gray85 (4.96:1 there, 7.0:1 on white).
inline constexpr const char* SECONDARY_TEXT = "gray35";
// Error text ("red" reads at 3.4:1 on the window grey; this at 5.5:1).
inline constexpr const char* ERROR_TEXT = "#B71C1C";
// The theme's standard button blue and its hover colour.
inline constexpr const char* THEME_BLUE = "#3B8ED0";
inline constexpr const char* THEME_BLUE_HOVER = "#36719F";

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
// The secondary look: "gray50" with hover "gray40".
void style_secondary_button(QPushButton* b);
// The standard theme-blue look.
void style_primary_button(QPushButton* b);

// Places a top-level window of the given size centred on its screen (integer division).
void center_window(QWidget* w, int width, int height);

}  // namespace kestrova::theme
