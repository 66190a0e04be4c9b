/*
 * Turns strings into Pango layouts and draws their lines with cairo so that the drawn text can be
 * copied out of the PDF again. A string goes through paragraph or cell into a layout, and
 * draw_line later takes one line of it, splits it into clusters and draws ordinary ones as glyphs
 * with their text. Colour emoji and characters without a font are drawn without text, and
 * carry_text then lays a nearly clear glyph with that text over them. The font map is shared by
 * the whole run, so a file must be registered before text naming its family is laid out. Emoji
 * pictures and carrier glyphs are cached per TextSetter.
 */
#include "output/pdf_text.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangofc-fontmap.h>

#include <QFile>
#include <QRectF>
#include <cmath>

#include "output/pdf_layout.h"

namespace kestrova::pdf {

namespace {

// In points; carry_text treats a cluster no wider than this as having no width to cover.
constexpr double kEps = 0.01;
constexpr double kEmojiScale = 8.0;  // emoji pictures at 8 pixels per point (576 dpi)
// The carriers are white and all but clear: cairo leaves out what is clear.
constexpr double kCarrierAlpha = 1.0 / 128;

// Pango counts 1024 units to the point here, so 11264 units are 11 pt.
double units(int pango_units) { return double(pango_units) / PANGO_SCALE; }

void set_colour(cairo_t* cr, const QColor& c) { cairo_set_source_rgb(cr, c.redF(), c.greenF(), c.blueF()); }

// Created on first use and kept for the run. The FreeType kind is asked for by name because
// register_font_file casts the map to the fontconfig type and adds font files through fontconfig.
PangoFontMap* font_map() {
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72);  // sizes in points
        return m;
    }();
    return map;
}

// Colour emoji fonts (bitmap, layered or SVG glyphs), which cairo's PDF output
// draws as pictures without their text.
bool has_colour_glyphs(PangoFont* font) {
    // The answer is kept per font, not per glyph: an ordinary digit taken from a colour font is
    // drawn as a picture too.
    static QHash<PangoFont*, bool> known;
    auto it = known.find(font);
    if (it != known.end()) return *it;
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
    const bool colour = hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
    g_object_ref(font);  // the key stays valid for the run
    known.insert(font, colour);
    return colour;
}

// One cluster of a drawn line: the bytes of the text it stands for and what is drawn for them.
struct Cluster {
    // Decides the path in draw_line: text is written with its glyphs, while picture and missing
    // are drawn first and get their text from carry_text.
    enum Kind { text, picture, missing } kind = text;
    PangoFont* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;  // the visible glyphs, at their places on the page
    std::vector<QRectF> boxes;          // characters that no font has
    int start = 0, end = 0;             // bytes of the layout's text
    double x0 = 0, x1 = 0;              // the advance it takes
    bool drawn() const { return !glyphs.empty() || !boxes.empty(); }
};

// The clusters of `line`, set from `x` on `baseline`, in the order of the text.
std::vector<Cluster> clusters(PangoLayoutLine* line, const char* text, double x, double baseline, double size) {
    std::vector<Cluster> out;
    for (GSList* r = line->runs; r; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        PangoGlyphString* gs = run->glyphs;
        // Left edges of the glyphs plus the right edge of the last, hence one entry more than
        // there are glyphs. From x = 100 with widths of 10240 and 5120 units the entries are 100,
        // 110 and 115.
        std::vector<double> gx(size_t(gs->num_glyphs) + 1);
        gx[0] = x;
        for (int i = 0; i < gs->num_glyphs; ++i) gx[i + 1] = gx[i] + units(gs->glyphs[i].geometry.width);
        const bool colour = has_colour_glyphs(run->item->analysis.font);

        PangoGlyphItemIter it;
        for (gboolean ok = pango_glyph_item_iter_init_start(&it, run, text); ok;
             ok = pango_glyph_item_iter_next_cluster(&it)) {
            // Right-to-left runs count their glyphs backwards.
            const int lo = it.start_glyph <= it.end_glyph ? it.start_glyph : it.end_glyph + 1;
            // Either way [lo, hi) is a half-open range in ascending order. A right-to-left cluster
            // with start_glyph 4 and end_glyph 2 consists of glyphs 4 and 3, which gives lo = 3
            // and hi = 5.
            const int hi = it.start_glyph <= it.end_glyph ? it.end_glyph : it.start_glyph + 1;
            Cluster c;
            c.font = run->item->analysis.font;
            c.start = it.start_index;
            c.end = it.end_index;
            c.x0 = gx[lo];
            c.x1 = gx[hi];
            for (int i = lo; i < hi; ++i) {
                const PangoGlyphInfo& g = gs->glyphs[i];
                // Nothing is drawn for it, but its width is already counted in gx, so the glyphs
                // after it keep their places.
                if (g.glyph == PANGO_GLYPH_EMPTY) continue;
                // The flagged value is a character code and not a glyph index, so it must not
                // reach cairo. At size 10 and width 10 the box starts 1 pt in, is 8 pt wide and
                // runs from 8 pt above the baseline to 1 pt below it.
                if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                    const double w = units(g.geometry.width);
                    c.boxes.push_back(QRectF(gx[i] + w * 0.1, baseline - size * 0.8, w * 0.8, size * 0.9));
                    continue;
                }
                c.glyphs.push_back(
                    {g.glyph, gx[i] + units(g.geometry.x_offset), baseline + units(g.geometry.y_offset)});
            }
            // One character without a font makes the whole cluster missing, even in a colour font,
            // so that it is reported as unshown.
            if (!c.boxes.empty())
                c.kind = Cluster::missing;
            else if (colour && !c.glyphs.empty())
                c.kind = Cluster::picture;
            out.push_back(std::move(c));
        }
        // The next run starts where this one ended.
        x = gx.back();
    }
    // A character that draws nothing (a variation selector, a joiner) joins the
    // cluster before it, or the one after, so that its text is not lost.
    for (size_t i = 0; i < out.size();) {
        if (out[i].drawn()) {
            ++i;
            continue;
        }
        // Only clusters whose bytes touch may join, because start and end must enclose exactly
        // their own text. An emoji at bytes 0 to 4 followed by a selector at 4 to 7 becomes one
        // cluster from 0 to 7.
        if (i > 0 && out[i - 1].end == out[i].start) {
            out[i - 1].end = out[i].end;
        } else if (i + 1 < out.size() && out[i + 1].start == out[i].end) {
            out[i + 1].start = out[i].start;
        } else {
            ++i;  // alone on its line: nothing drawn, nothing to carry it
            continue;
        }
        // The index stays put, so the cluster that moves into this place is examined next and
        // several undrawn ones in a row are all absorbed.
        out.erase(out.begin() + qsizetype(i));
    }
    return out;
}

}  // namespace

// Reads the family of the file's first face, then adds the file to fontconfig's application fonts.
// The result is remembered by path, failures included: a file that could not be read once gives ""
// for the rest of the run.
QString register_font_file(const QString& path) {
    static QHash<QString, QString> registered;
    auto it = registered.find(path);
    if (it != registered.end()) return *it;
    QString family;
    const QByteArray file = QFile::encodeName(path);
    const auto* name = reinterpret_cast<const FcChar8*>(file.constData());
    int count = 0;
    if (FcPattern* face = FcFreeTypeQuery(name, 0, nullptr, &count)) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(face, FC_FAMILY, 0, &f) == FcResultMatch && FcConfigAppFontAddFile(nullptr, name)) {
            // The string belongs to the pattern, so it is copied before the pattern is destroyed.
            family = QString::fromUtf8(reinterpret_cast<const char*>(f));
            // The map caches what it found earlier; without this call, layouts could miss the new
            // family.
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(font_map()));
        }
        FcPatternDestroy(face);
    }
    registered.insert(path, family);
    return family;
}

TextSetter::TextSetter(cairo_t* cr, const QString& family, QStringList* unshown)
    : cr_(cr), family_(family.toUtf8()), unshown_(unshown), ctx_(pango_font_map_create_context(font_map())) {
    // Han characters that a font lacks are taken in their Japanese forms.
    pango_context_set_language(ctx_.get(), pango_language_from_string("ja"));
    // Fractional advances and, below, no hinting keep the measured widths independent of any pixel
    // grid, so lines break and glyphs stand by the font's own proportions.
    pango_context_set_round_glyph_positions(ctx_.get(), FALSE);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx_.get(), opts);
    cairo_font_options_destroy(opts);
}

// Leaves cr_ alone: it is only borrowed, and render has already destroyed it when the Renderer
// goes out of scope.
TextSetter::~TextSetter() {
    for (cairo_surface_t* s : std::as_const(emoji_)) cairo_surface_destroy(s);
    for (const Carrier& c : std::as_const(carriers_))
        if (c.face) cairo_font_face_destroy(c.face);
}

LayoutPtr TextSetter::layout(const QString& text, double size) const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_.constData());
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    LayoutPtr l(pango_layout_new(ctx_.get()));
    pango_layout_set_font_description(l.get(), d);
    pango_font_description_free(d);
    pango_layout_set_text(l.get(), text.toUtf8().constData(), -1);
    return l;
}

// Carriage returns go first because Pango would end a line at them as well; "A\r\nB" gives two
// lines. The alignment is relative to the width set here and shows up in the line's x extent,
// which the caller adds to its left edge.
LayoutPtr TextSetter::paragraph(const QString& text, double size, double width, Qt::Alignment align) const {
    QString t = text;
    t.remove(QLatin1Char('\r'));
    LayoutPtr l = layout(t, size);
    pango_layout_set_width(l.get(), int(width * PANGO_SCALE));
    // Breaks between words where possible and inside a word only when it is wider than the line.
    pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    pango_layout_set_alignment(l.get(), h & Qt::AlignHCenter ? PANGO_ALIGN_CENTER
                                        : h & Qt::AlignRight ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
    return l;
}

// Line feeds become spaces, so more than one line in the result always means that the text was too
// wide. The renderer relies on this to decide whether joined items fit.
LayoutPtr TextSetter::cell(const QString& text, double size, double width) const {
    QString t = text;
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return paragraph(t, size, width, Qt::AlignLeft);
}

// The empty layout only supplies the font description. The figures depend on family and size, not
// on a line's text, so baselines stay evenly spaced when a line borrows glyphs from other fonts.
std::pair<double, double> TextSetter::metrics(double size) const {
    LayoutPtr l = layout(QString(), size);
    PangoFontMetrics* m =
        pango_context_get_metrics(ctx_.get(), pango_layout_get_font_description(l.get()), nullptr);
    const std::pair<double, double> r{units(pango_font_metrics_get_ascent(m)),
                                      units(pango_font_metrics_get_descent(m))};
    pango_font_metrics_unref(m);
    return r;
}

// `line` must belong to `layout`, since the clusters hold byte offsets into that layout's whole
// text.
void TextSetter::draw_line(PangoLayout* layout, PangoLayoutLine* line, double x, double baseline, double size,
                           const QColor& colour) {
    const char* text = pango_layout_get_text(layout);
    const std::vector<Cluster> cs = clusters(line, text, x, baseline, size);
    for (size_t i = 0; i < cs.size();) {
        const Cluster& c = cs[i];
        if (c.kind != Cluster::text) {
            if (c.kind == Cluster::picture) {
                draw_emoji(c.font, c.glyphs, c.x0, baseline);
            } else {
                // One entry per occurrence; repeated characters are not filtered out here.
                if (unshown_) *unshown_ << QString::fromUtf8(text + c.start, c.end - c.start);
                set_colour(cr_, colour);
                cairo_set_scaled_font(cr_, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(c.font)));
                // Drawn without text on purpose: carry_text below supplies it, and it would
                // otherwise be copied twice.
                cairo_show_glyphs(cr_, c.glyphs.data(), int(c.glyphs.size()));
                cairo_set_line_width(cr_, size / 20);
                for (const QRectF& b : c.boxes) cairo_rectangle(cr_, b.x(), b.y(), b.width(), b.height());
                cairo_stroke(cr_);
            }
            carry_text(text + c.start, c.end - c.start, c.x0, c.x1, baseline, size);
            ++i;
            continue;
        }
        if (!c.drawn()) {
            ++i;
            continue;
        }
        // A stretch of clusters in one font whose bytes follow each other: one call,
        // which writes the text of each cluster with its glyphs.
        size_t j = i + 1;
        while (j < cs.size() && cs[j].kind == Cluster::text && cs[j].drawn() && cs[j].font == c.font &&
               cs[j].start == cs[j - 1].end)
            ++j;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> tc;
        for (size_t k = i; k < j; ++k) {
            glyphs.insert(glyphs.end(), cs[k].glyphs.begin(), cs[k].glyphs.end());
            // Bytes and glyphs of each cluster. For "山田" these are {3, 1} and {3, 1}; the sums
            // must equal the 6 bytes and 2 glyphs passed below, or cairo sets an error on the
            // context and render fails.
            tc.push_back({cs[k].end - cs[k].start, int(cs[k].glyphs.size())});
        }
        set_colour(cr_, colour);
        cairo_set_scaled_font(cr_, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(c.font)));
        cairo_show_text_glyphs(cr_, text + c.start, cs[j - 1].end - c.start, glyphs.data(), int(glyphs.size()),
                               tc.data(), int(tc.size()), cairo_text_cluster_flags_t(0));
        i = j;
    }
}

// A colour emoji cluster as a picture of enough pixels for paper. The same emoji
// is embedded once.
void TextSetter::draw_emoji(PangoFont* font, std::vector<cairo_glyph_t> glyphs, double x, double baseline) {
    cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    // Glyph places enter the key relative to the cluster's origin, so the same emoji elsewhere on
    // the page finds the same picture. The font's address can serve as a key because
    // has_colour_glyphs holds a reference to the font.
    QByteArray key = QByteArray::number(quintptr(font));
    for (cairo_glyph_t& g : glyphs) {
        g.x -= x;
        g.y -= baseline;
        key += ',' + QByteArray::number(qulonglong(g.index)) + ':' + QByteArray::number(g.x, 'f', 2) + ':' +
               QByteArray::number(g.y, 'f', 2);
    }
    cairo_text_extents_t ink;
    cairo_scaled_font_glyph_extents(sf, glyphs.data(), int(glyphs.size()), &ink);
    if (ink.width <= 0 || ink.height <= 0) return;
    // One picture pixel on each side for soft edges: ink 10 pt wide gives (10 + 0.25) * 8 = 82
    // pixels.
    const double pad = 1 / kEmojiScale;
    cairo_surface_t*& img = emoji_[key];
    if (!img) {
        img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil((ink.width + 2 * pad) * kEmojiScale)),
                                         int(std::ceil((ink.height + 2 * pad) * kEmojiScale)));
        cairo_t* icr = cairo_create(img);
        cairo_scale(icr, kEmojiScale, kEmojiScale);
        cairo_translate(icr, pad - ink.x_bearing, pad - ink.y_bearing);
        cairo_set_scaled_font(icr, sf);
        cairo_show_glyphs(icr, glyphs.data(), int(glyphs.size()));
        cairo_destroy(icr);
    }
    cairo_save(cr_);
    // Undoes the shift used when the picture was painted, so the ink lands where the glyphs would
    // have stood.
    cairo_translate(cr_, x + ink.x_bearing - pad, baseline + ink.y_bearing - pad);
    cairo_scale(cr_, 1 / kEmojiScale, 1 / kEmojiScale);
    cairo_set_source_surface(cr_, img, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// Picks the first probe character the family has, glyph 0 being the font's missing glyph. A
// failure is cached as well, with no face. The reference points into carriers_, so it should be
// used before another size is asked for.
const TextSetter::Carrier& TextSetter::carrier(double size) {
    auto it = carriers_.find(size);
    if (it != carriers_.end()) return *it;
    Carrier c;
    LayoutPtr l = layout(QString(), size);
    if (PangoFont* f = pango_context_load_font(ctx_.get(), pango_layout_get_font_description(l.get()))) {
        cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f));
        for (const char* probe : {"\xE3\x80\x93", "\xE2\x96\xA0", "M"}) {  // 〓 ■ M
            cairo_glyph_t* gl = nullptr;
            int n = 0;
            if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, probe, -1, &gl, &n, nullptr, nullptr, nullptr) ==
                    CAIRO_STATUS_SUCCESS &&
                n == 1 && gl[0].index != 0)
                c.glyph.index = gl[0].index;
            cairo_glyph_free(gl);
            if (c.glyph.index) break;
        }
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(sf, &c.glyph, 1, &ext);
        if (c.glyph.index && ext.x_advance > 0) {
            // Takes its own reference, because the font that supplied the face is released below.
            c.face = cairo_font_face_reference(cairo_scaled_font_get_font_face(sf));
            c.advance = ext.x_advance / size;
        }
        g_object_unref(f);
    }
    return *carriers_.insert(size, c);
}

// Lays one invisible glyph over [x0, x1], stretched to that width, whose text is
// `utf8`: a reader copies or finds the cluster there.
void TextSetter::carry_text(const char* utf8, int len, double x0, double x1, double baseline, double size) {
    const Carrier& c = carrier(size);
    if (len <= 0 || x1 - x0 <= kEps || !c.face) return;
    cairo_save(cr_);
    cairo_set_font_face(cr_, c.face);
    cairo_matrix_t m;
    // The advance is stored per point of size, so this scale makes the glyph exactly x1 - x0 wide:
    // for 15 pt and an advance of 1.0 the horizontal scale is 15, while the height stays at
    // `size`.
    cairo_matrix_init_scale(&m, (x1 - x0) / c.advance, size);
    cairo_set_font_matrix(cr_, &m);
    cairo_set_source_rgba(cr_, 1, 1, 1, kCarrierAlpha);
    cairo_glyph_t g = c.glyph;
    g.x = x0;
    g.y = baseline;
    // All `len` bytes belong to the single glyph, so an emoji of several characters is copied as a
    // whole.
    const cairo_text_cluster_t tc{len, 1};
    cairo_show_text_glyphs(cr_, utf8, len, &g, 1, &tc, 1, cairo_text_cluster_flags_t(0));
    cairo_restore(cr_);
}

}  // namespace kestrova::pdf
