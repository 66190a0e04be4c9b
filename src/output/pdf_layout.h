#pragma once
// A small flowing layout for A4 PDF documents: a story of blocks (paragraphs,
// spaces, rules, pictures, one table) is laid out top to bottom inside one text
// frame per page and continues on new pages as needed.
//
// All text is plain text: nothing in it is read as mark-up. Lengths follow the
// documents' own units: page geometry and spaces in millimetres, font sizes,
// leading and rule thickness in points.

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

namespace kestrova::pdf {

struct ParagraphStyle {
    QString name;
    qreal size = 11;     // pt
    qreal leading = 18;  // pt, the height of each line
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
    qreal space_after = 0;  // pt
};

struct Paragraph {
    QString text;
    ParagraphStyle style;
};
struct Spacer {
    qreal height_mm = 0;
};
// A line across the full text width.
struct Rule {
    qreal thickness_pt = 1;
    QColor color = Qt::black;
};
// A picture centred in the frame, drawn at `size_mm`.
struct Picture {
    QImage image;
    QSizeF size_mm;
};
// Every cell wraps inside its column and is never cut; a row is as high as its
// tallest cell, and the other cells stand vertically centred in it. A row taller
// than a whole page goes on below the repeated heading of the next page.
struct Table {
    std::vector<qreal> col_widths_mm;
    std::vector<QStringList> rows;  // the heading row first
    int header_rows = 1;            // repeated at the top of every further page
    // Columns whose cells list items, one per line of the cell's text ("\n"); the
    // n-th items of these columns belong together (a child's name and grade). A
    // row whose item cells each fit on one line with their items joined by
    // `item_joiner` shows them so; otherwise each item starts a line of its own,
    // level with the item of the same number in the other columns, and the joiner
    // ends every item but the last.
    std::vector<int> item_columns;
    QString item_joiner = QStringLiteral("、");
    qreal font_size = 10;
    QColor header_background;
    QColor header_text = Qt::white;
    std::vector<QColor> row_backgrounds;  // cycled over the body rows
    qreal grid_pt = 0.5;
    QColor grid_color = Qt::gray;
    qreal pad_top = 5, pad_bottom = 5, pad_left = 6, pad_right = 6;  // pt
};

using Block = std::variant<Paragraph, Spacer, Rule, Picture, Table>;
using Story = std::vector<Block>;

// The CSS named colours the documents use.
inline QColor grey() { return QColor(0x80, 0x80, 0x80); }
inline QColor black() { return QColor(0, 0, 0); }
inline QColor white() { return QColor(0xFF, 0xFF, 0xFF); }

struct PageSetup {
    qreal margin_mm = 25;  // the same on all four sides
    QString font_family;   // the family every text is set in first
    QString title;         // the document title in the PDF's information
};

// Makes the fonts of a TrueType or OpenType file (a collection too) available to
// the layout, once per run. The family of its first font, or "" when the file is
// no font.
QString register_font_file(const QString& path);

// Lays out `story` on A4 pages and returns the PDF file's bytes. Empty with `error`
// set when the PDF could not be produced. `unshown` receives the characters that
// no installed font has, which are drawn as boxes.
//
// Every character is drawn: those the family lacks come from another installed
// font, colour emoji as pictures. Each one copies out of the file as the
// character it stands for; a table cell too wide for its column wraps onto
// further lines at whole characters.
QByteArray render(const Story& story, const PageSetup& setup, QString* error = nullptr,
                  QStringList* unshown = nullptr);

// A one-line description of a block, for tests and debugging:
// "P <style> <text>", "S <mm>", "R <pt> <#rrggbb>", "I <w>x<h>", "T <rows>x<cols>".
QString describe(const Block& b);
QStringList describe(const Story& s);

}  // namespace kestrova::pdf
