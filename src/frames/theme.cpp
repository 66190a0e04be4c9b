/*
 * Turns colour names into QColor and CSS text, and builds the fonts, labels and button styles from
 * them. The styling functions send their colours through css(), which relies on color(), so a name
 * means the same in each.
 */
#include "frames/theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace kestrova::theme {

QColor color(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n.startsWith(QLatin1Char('#'))) return QColor(n);
    // Plain "gray" has no number to parse, so it is settled before the percentage branch.
    if (n == QLatin1String("gray") || n == QLatin1String("grey")) return QColor(0xBE, 0xBE, 0xBE);
    if (n.startsWith(QLatin1String("gray")) || n.startsWith(QLatin1String("grey"))) {
        bool ok = false;
        // Both spellings have four letters, so the number starts at index 4: "gray35" gives 35 *
        // 2.55 = 89.25, rounded to 89, or #595959. A number outside 0 to 100 falls through to the
        // lookup below.
        const int pct = n.mid(4).toInt(&ok);
        if (ok && pct >= 0 && pct <= 100) {
            const int v = int(std::lround(pct * 2.55));
            return QColor(v, v, v);
        }
    }
    if (n == QLatin1String("transparent")) return QColor(0, 0, 0, 0);
    QColor c = QColor::fromString(n);
    // A name that Qt does not know becomes black instead of an invalid colour.
    return c.isValid() ? c : QColor(Qt::black);
}

QString css(const QString& name) {
    const QColor c = color(name);
    // HexRgb carries no alpha, so a fully clear colour has to be written as a word or it would
    // turn into solid black.
    if (c.alpha() == 0) return QStringLiteral("transparent");
    return c.name(QColor::HexRgb);
}

QStringList families() {
    return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")};
}

QFont font(int pixel_size, bool bold) {
    QFont f;
    f.setFamilies(families());
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

QFont table_font() { return font(11); }
QFont jp_font() { return font(12); }

QLabel* label(QWidget* parent, const QString& text, int pixel_size, bool bold, const char* colour,
              Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(pixel_size, bold));
    l->setAlignment(align);
    // With no colour given, no style sheet is set and the label keeps the colour it inherits.
    if (colour) set_text_colour(l, colour);
    return l;
}

void set_text_colour(QLabel* l, const char* colour) {
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
}

void style_button(QPushButton* b, const QString& bg, const QString& hover, const QString& fg, int radius) {
    // The arguments fill the placeholders in number order: background and text, then radius, then
    // hover and the two disabled greys. The disabled look is the same for each button style.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: %3px;"
                                    " padding: 2px 8px; }"
                                    "QPushButton:hover { background-color: %4; }"
                                    "QPushButton:disabled { background-color: %5; color: %6; }")
                         .arg(css(bg), css(fg))
                         .arg(radius)
                         .arg(css(hover), css("gray75"), css("gray90")));
    b->setCursor(Qt::PointingHandCursor);
}

void style_secondary_button(QPushButton* b) {
    style_button(b, QStringLiteral("gray40"), QStringLiteral("gray30"));
}

void style_primary_button(QPushButton* b) {
    style_button(b, QString::fromLatin1(THEME_BLUE), QString::fromLatin1(THEME_BLUE_HOVER));
}

void center_window(QWidget* w, int width, int height) {
    w->resize(width, height);
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    // Adding the screen's origin keeps the window on its own monitor: on a 1920 px wide screen
    // starting at x = 1920, an 800 px window goes to 1920 + 560 = 2480.
    const QRect g = s->geometry();
    w->move(g.x() + (g.width() - width) / 2, g.y() + (g.height() - height) / 2);
}

}  // namespace kestrova::theme
