#pragma once
// Text on the PDF pages, set by Pango and written by cairo. Used by the layout
// (pdf_layout.cpp) only: it brings in the Pango and cairo headers.
//
// Pango picks a font for every character (the document's family first, then
// whichever installed font has it, Japanese forms preferred), and cairo's PDF
// output records the text behind every glyph it draws, so that what is copied
// out of the document is what was typed: supplementary-plane kanji, and kanji
// that share a glyph with a Kangxi radical, included.
//
// Two kinds of character cairo draws without their text: colour emoji (it
// embeds them as pictures of one pixel per point) and characters that no
// installed font has. For those the setter draws a sharp picture (or a box)
// itself and lays an invisible glyph carrying the characters over the place.

// glib's headers must come before Qt's keyword macros.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace kestrova::pdf {

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

class TextSetter {
public:
    // Draws on `cr` in `family`; `unshown`, when given, receives the characters
    // that no installed font has.
    TextSetter(cairo_t* cr, const QString& family, QStringList* unshown);
    ~TextSetter();
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // `text` at `size` points, wrapped to `width`; a line feed starts a new line.
    LayoutPtr paragraph(const QString& text, double size, double width, Qt::Alignment align) const;
    // A table cell's `text`, wrapped to `width` and never cut; a line feed counts
    // as a space (a cell's lines are the layout's to choose).
    LayoutPtr cell(const QString& text, double size, double width) const;
    // Ascent and descent of the family at `size`.
    std::pair<double, double> metrics(double size) const;

    // One line of a layout made here, its left end at `x`, on `baseline`.
    void draw_line(PangoLayout* layout, PangoLayoutLine* line, double x, double baseline, double size,
                   const QColor& colour);

private:
    // The glyph that carries text: one with ink in the family (cairo leaves out
    // glyphs that cover nothing), and its advance at one point.
    struct Carrier {
        cairo_font_face_t* face = nullptr;
        cairo_glyph_t glyph{0, 0, 0};
        double advance = 0;
    };
    LayoutPtr layout(const QString& text, double size) const;
    void draw_emoji(PangoFont* font, std::vector<cairo_glyph_t> glyphs, double x, double baseline);
    const Carrier& carrier(double size);
    void carry_text(const char* utf8, int len, double x0, double x1, double baseline, double size);

    cairo_t* cr_;
    QByteArray family_;
    QStringList* unshown_;
    std::unique_ptr<PangoContext, GObjectUnref> ctx_;
    QHash<QByteArray, cairo_surface_t*> emoji_;  // one picture for each emoji drawn
    QHash<double, Carrier> carriers_;
};

}  // namespace kestrova::pdf
