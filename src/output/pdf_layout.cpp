// Drawn with Pango and cairo: Pango picks a font for every character (the chosen
// Japanese font first, then whatever installed font has the character), and
// cairo's PDF output records the text behind every glyph it draws, so what is
// copied out of the document is what was typed, supplementary-plane kanji and
// kanji that share a glyph with a radical included.
//
// Two kinds of character cairo draws without their text: colour emoji (cairo
// embeds them as small pictures) and characters no installed font has. For
// those the layout draws the picture (or a box) itself and lays an invisible
// glyph carrying the cluster's text over the same place.

// glib's headers must come before Qt's keyword macros.
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "output/pdf_layout.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QPageSize>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kestrova::pdf {

namespace {

// Cairo's PDF user space is in points.
constexpr double kEps = 0.01;
constexpr double kRuleSpace = 1.0;     // pt above and below a rule
constexpr double kCellLeading = 1.2;   // a table cell's line height, times its font size
constexpr double kEmojiScale = 8.0;    // emoji pictures at 8 pixels per point (576 dpi)
constexpr double kCarrierAlpha = 1.0 / 128;  // the text carriers: white, all but clear (cairo drops what is clear)
constexpr int kEllipsis = 0x2026;

double mm(double v) { return v * 72.0 / 25.4; }
double units(int pango_units) { return double(pango_units) / PANGO_SCALE; }

void set_colour(cairo_t* cr, const QColor& c) { cairo_set_source_rgb(cr, c.redF(), c.greenF(), c.blueF()); }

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
    static QHash<PangoFont*, bool> known;
    auto it = known.find(font);
    if (it != known.end()) return *it;
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
    const bool colour = hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
    g_object_ref(font);  // the key stays valid for the run
    known.insert(font, colour);
    return colour;
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using ContextPtr = std::unique_ptr<PangoContext, Deleter<void, g_object_unref>>;
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<void, g_object_unref>>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;

// One cluster of a drawn line: the bytes of the text it stands for and what is drawn for them.
struct Cluster {
    enum Kind { text, picture, missing } kind = text;
    PangoFont* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;  // the visible glyphs, at their places on the page
    std::vector<QRectF> boxes;          // characters that no font has
    int start = 0, end = 0;             // bytes of the layout's text
    double x0 = 0, x1 = 0;              // the advance it takes
    bool drawn() const { return !glyphs.empty() || !boxes.empty(); }
};

class Renderer {
public:
    Renderer(cairo_t* cr, const PageSetup& setup, QStringList* unshown)
        : cr_(cr), setup_(setup), unshown_(unshown) {
        const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Point);
        const double m = mm(setup.margin_mm);
        frame_ = QRectF(m, m, page.width() - 2 * m, page.height() - 2 * m);
        y_ = frame_.top();
        ctx_.reset(pango_font_map_create_context(font_map()));
        pango_context_set_language(ctx_.get(), pango_language_from_string("ja"));
        pango_context_set_round_glyph_positions(ctx_.get(), FALSE);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(ctx_.get(), opts);
        cairo_font_options_destroy(opts);
    }
    ~Renderer() {
        for (cairo_surface_t* s : emoji_) cairo_surface_destroy(s);
    }

    void add(const Block& b) {
        std::visit([this](const auto& x) { draw(x); }, b);
    }

private:
    bool at_top() const { return y_ <= frame_.top() + kEps; }
    bool fits(double h) const { return y_ + h <= frame_.bottom() + kEps; }
    void new_page() {
        cairo_show_page(cr_);
        y_ = frame_.top();
    }
    // Moves to a new page unless `h` fits below the cursor (or the page is still empty).
    void make_room(double h) {
        if (!fits(h) && !at_top()) new_page();
    }

    FontDescPtr font(double size) const {
        FontDescPtr d(pango_font_description_new());
        pango_font_description_set_family(d.get(), setup_.font_family.toUtf8().constData());
        pango_font_description_set_absolute_size(d.get(), size * PANGO_SCALE);
        return d;
    }
    LayoutPtr layout(const QString& text, double size) const {
        LayoutPtr l(pango_layout_new(ctx_.get()));
        pango_layout_set_font_description(l.get(), font(size).get());
        pango_layout_set_text(l.get(), text.toUtf8().constData(), -1);
        return l;
    }
    // Ascent and descent of the document's font at `size`.
    std::pair<double, double> metrics(double size) const {
        PangoFontMetrics* m = pango_context_get_metrics(ctx_.get(), font(size).get(), nullptr);
        const std::pair<double, double> r{units(pango_font_metrics_get_ascent(m)),
                                          units(pango_font_metrics_get_descent(m))};
        pango_font_metrics_unref(m);
        return r;
    }

    // ---- drawing one line of text ----

    // The clusters of `line`, set from `x` on `baseline`, in the order of the text.
    std::vector<Cluster> clusters(PangoLayoutLine* line, const char* text, double x, double baseline,
                                  double size) const {
        std::vector<Cluster> out;
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            PangoGlyphString* gs = run->glyphs;
            std::vector<double> gx(size_t(gs->num_glyphs) + 1);
            gx[0] = x;
            for (int i = 0; i < gs->num_glyphs; ++i) gx[i + 1] = gx[i] + units(gs->glyphs[i].geometry.width);
            const bool colour = has_colour_glyphs(run->item->analysis.font);

            PangoGlyphItemIter it;
            for (gboolean ok = pango_glyph_item_iter_init_start(&it, run, text); ok;
                 ok = pango_glyph_item_iter_next_cluster(&it)) {
                // Right-to-left runs count their glyphs backwards.
                const int lo = it.start_glyph <= it.end_glyph ? it.start_glyph : it.end_glyph + 1;
                const int hi = it.start_glyph <= it.end_glyph ? it.end_glyph : it.start_glyph + 1;
                Cluster c;
                c.font = run->item->analysis.font;
                c.start = it.start_index;
                c.end = it.end_index;
                c.x0 = gx[lo];
                c.x1 = gx[hi];
                for (int i = lo; i < hi; ++i) {
                    const PangoGlyphInfo& g = gs->glyphs[i];
                    if (g.glyph == PANGO_GLYPH_EMPTY) continue;
                    if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                        const double w = units(g.geometry.width);
                        c.boxes.push_back(QRectF(gx[i] + w * 0.1, baseline - size * 0.8, w * 0.8, size * 0.9));
                        continue;
                    }
                    c.glyphs.push_back({g.glyph, gx[i] + units(g.geometry.x_offset),
                                        baseline + units(g.geometry.y_offset)});
                }
                if (!c.boxes.empty())
                    c.kind = Cluster::missing;
                else if (colour && !c.glyphs.empty())
                    c.kind = Cluster::picture;
                out.push_back(std::move(c));
            }
            x = gx.back();
        }
        // A character that draws nothing (a variation selector, a joiner) joins the
        // cluster before it, or the one after, so that its text is not lost.
        for (size_t i = 0; i < out.size();) {
            if (out[i].drawn()) {
                ++i;
                continue;
            }
            if (i > 0 && out[i - 1].end == out[i].start) {
                out[i - 1].end = out[i].end;
            } else if (i + 1 < out.size() && out[i + 1].start == out[i].end) {
                out[i + 1].start = out[i].start;
            } else {
                ++i;  // alone on its line: nothing drawn, nothing to carry it
                continue;
            }
            out.erase(out.begin() + qsizetype(i));
        }
        return out;
    }

    void draw_line(PangoLayoutLine* line, const char* text, double x, double baseline, double size,
                   const QColor& colour) {
        const std::vector<Cluster> cs = clusters(line, text, x, baseline, size);
        for (size_t i = 0; i < cs.size();) {
            const Cluster& c = cs[i];
            if (c.kind != Cluster::text) {
                if (c.kind == Cluster::picture) {
                    draw_emoji(c, baseline);
                } else {
                    if (unshown_) *unshown_ << QString::fromUtf8(text + c.start, c.end - c.start);
                    set_colour(cr_, colour);
                    cairo_set_scaled_font(cr_, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(c.font)));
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
                tc.push_back({cs[k].end - cs[k].start, int(cs[k].glyphs.size())});
            }
            set_colour(cr_, colour);
            cairo_set_scaled_font(cr_, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(c.font)));
            cairo_show_text_glyphs(cr_, text + c.start, cs[j - 1].end - c.start, glyphs.data(), int(glyphs.size()),
                                   tc.data(), int(tc.size()), cairo_text_cluster_flags_t(0));
            i = j;
        }
    }

    // A colour emoji cluster as a picture of enough pixels for paper (cairo's own
    // would have one pixel per point). The same emoji is embedded once.
    void draw_emoji(const Cluster& c, double baseline) {
        cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(c.font));
        std::vector<cairo_glyph_t> rel = c.glyphs;
        QByteArray key = QByteArray::number(quintptr(c.font));
        for (cairo_glyph_t& g : rel) {
            g.x -= c.x0;
            g.y -= baseline;
            key += ',' + QByteArray::number(qulonglong(g.index)) + ':' + QByteArray::number(g.x, 'f', 2) + ':' +
                   QByteArray::number(g.y, 'f', 2);
        }
        cairo_text_extents_t ink;
        cairo_scaled_font_glyph_extents(sf, rel.data(), int(rel.size()), &ink);
        if (ink.width <= 0 || ink.height <= 0) return;
        const double pad = 1 / kEmojiScale;
        cairo_surface_t*& img = emoji_[key];
        if (!img) {
            img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil((ink.width + 2 * pad) * kEmojiScale)),
                                             int(std::ceil((ink.height + 2 * pad) * kEmojiScale)));
            cairo_t* icr = cairo_create(img);
            cairo_scale(icr, kEmojiScale, kEmojiScale);
            cairo_translate(icr, pad - ink.x_bearing, pad - ink.y_bearing);
            cairo_set_scaled_font(icr, sf);
            cairo_show_glyphs(icr, rel.data(), int(rel.size()));
            cairo_destroy(icr);
        }
        cairo_save(cr_);
        cairo_translate(cr_, c.x0 + ink.x_bearing - pad, baseline + ink.y_bearing - pad);
        cairo_scale(cr_, 1 / kEmojiScale, 1 / kEmojiScale);
        cairo_set_source_surface(cr_, img, 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    // Lays one invisible glyph of the document's font over [x0, x1], stretched to
    // that width, whose text is `utf8`: a reader copies or finds the cluster there.
    void carry_text(const char* utf8, int len, double x0, double x1, double baseline, double size) {
        if (len <= 0 || x1 - x0 <= kEps) return;
        PangoFont* f = pango_context_load_font(ctx_.get(), font(size).get());
        if (!f) return;
        cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f));
        // A glyph with ink: cairo leaves out glyphs that cover nothing.
        cairo_glyph_t g{0, x0, baseline};
        for (const char* probe : {"\xE3\x80\x93", "\xE2\x96\xA0", "M"}) {  // 〓 ■ M
            cairo_glyph_t* gl = nullptr;
            int n = 0;
            if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, probe, -1, &gl, &n, nullptr, nullptr, nullptr) ==
                    CAIRO_STATUS_SUCCESS &&
                n == 1 && gl[0].index != 0)
                g.index = gl[0].index;
            cairo_glyph_free(gl);
            if (g.index) break;
        }
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(sf, &g, 1, &ext);
        if (g.index == 0 || ext.x_advance <= 0) {
            g_object_unref(f);
            return;
        }
        cairo_save(cr_);
        cairo_set_font_face(cr_, cairo_scaled_font_get_font_face(sf));
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, size * (x1 - x0) / ext.x_advance, size);
        cairo_set_font_matrix(cr_, &m);
        cairo_set_source_rgba(cr_, 1, 1, 1, kCarrierAlpha);
        const cairo_text_cluster_t tc{len, 1};
        cairo_show_text_glyphs(cr_, utf8, len, &g, 1, &tc, 1, cairo_text_cluster_flags_t(0));
        cairo_restore(cr_);
        g_object_unref(f);
    }

    // ---- blocks ----

    void draw(const Paragraph& para) {
        const ParagraphStyle& st = para.style;
        const double leading = st.leading;
        const auto [ascent, descent] = metrics(st.size);

        // A line feed inside a paragraph (a hand-edited title, say) starts a new line.
        QString text = para.text;
        text.remove(QLatin1Char('\r'));
        LayoutPtr l = layout(text, st.size);
        pango_layout_set_width(l.get(), int(frame_.width() * PANGO_SCALE));
        pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
        const Qt::Alignment h = st.align & Qt::AlignHorizontal_Mask;
        pango_layout_set_alignment(l.get(), h & Qt::AlignHCenter ? PANGO_ALIGN_CENTER
                                            : h & Qt::AlignRight ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
        const char* utf8 = pango_layout_get_text(l.get());

        PangoLayoutIter* it = pango_layout_get_iter(l.get());
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            make_room(leading);
            // Half the spare leading above the text, as in CSS line boxes.
            const double baseline = y_ + (leading - (ascent + descent)) / 2 + ascent;
            draw_line(pango_layout_iter_get_line_readonly(it), utf8, frame_.left() + units(logical.x), baseline,
                      st.size, st.color);
            y_ += leading;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        y_ += st.space_after;
    }

    void draw(const Spacer& s) {
        const double h = mm(s.height_mm);
        if (!fits(h)) {
            new_page();  // a space that does not fit ends the page and is not carried over
            return;
        }
        y_ += h;
    }

    void draw(const Rule& r) {
        const double h = r.thickness_pt + 2 * kRuleSpace;
        make_room(h);
        set_colour(cr_, r.color);
        cairo_rectangle(cr_, frame_.left(), y_ + kRuleSpace, frame_.width(), r.thickness_pt);
        cairo_fill(cr_);
        y_ += h;
    }

    void draw(const Picture& pic) {
        const double w = mm(pic.size_mm.width()), h = mm(pic.size_mm.height());
        make_room(h);
        if (!pic.image.isNull()) {
            cairo_surface_t* s = image_surface(pic.image);
            cairo_save(cr_);
            cairo_translate(cr_, frame_.left() + (frame_.width() - w) / 2, y_);
            cairo_scale(cr_, w / pic.image.width(), h / pic.image.height());
            cairo_set_source_surface(cr_, s, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
            cairo_paint(cr_);
            cairo_restore(cr_);
            cairo_surface_destroy(s);
        }
        y_ += h;
    }

    // The picture for cairo; an opaque one goes into the file as JPEG, as photos do.
    cairo_surface_t* image_surface(const QImage& source) {
        const bool opaque = !source.hasAlphaChannel();
        const QImage img =
            source.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        kept_.push_back(img);  // cairo reads the pixels until the page is written
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(const_cast<uchar*>(img.constBits()),
                                                opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, img.width(),
                                                img.height(), int(img.bytesPerLine()));
        if (opaque) {
            QByteArray jpeg;
            QBuffer buf(&jpeg);
            buf.open(QIODevice::WriteOnly);
            QImageWriter w(&buf, "jpeg");
            w.setQuality(90);
            if (w.write(img)) {
                void* data = std::malloc(size_t(jpeg.size()));
                if (data) {
                    std::memcpy(data, jpeg.constData(), size_t(jpeg.size()));
                    if (cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, static_cast<unsigned char*>(data),
                                                    (unsigned long)jpeg.size(), std::free,
                                                    data) != CAIRO_STATUS_SUCCESS)
                        std::free(data);
                }
            }
        }
        return s;
    }

    // A cell's text on one line, cut at a whole character (grapheme cluster) and
    // ended with "…" when it is wider than `width`.
    LayoutPtr cell_layout(QString text, double size, double width) const {
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        LayoutPtr l = layout(text, size);
        auto width_of = [&](PangoLayout* lay) {
            PangoRectangle r;
            pango_layout_get_extents(lay, nullptr, &r);
            return units(r.width);
        };
        if (width_of(l.get()) <= width + kEps) return l;

        std::vector<qsizetype> cuts;  // grapheme boundaries, the whole text left out
        QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype p = bf.toNextBoundary(); p > 0 && p < text.size(); p = bf.toNextBoundary()) cuts.push_back(p);
        auto cut = [&](qsizetype at) { return text.left(at).trimmed() + QChar(kEllipsis); };
        // The longest head that fits with the ellipsis; widths grow with the head.
        size_t lo = 0, hi = cuts.size();
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            pango_layout_set_text(l.get(), cut(cuts[mid - 1]).toUtf8().constData(), -1);
            if (width_of(l.get()) <= width + kEps)
                lo = mid;
            else
                hi = mid - 1;
        }
        pango_layout_set_text(l.get(), (lo == 0 ? QString(QChar(kEllipsis)) : cut(cuts[lo - 1])).toUtf8().constData(),
                              -1);
        return l;
    }

    void draw(const Table& t) {
        if (t.rows.empty()) return;
        const double row_h = t.pad_top + kCellLeading * t.font_size + t.pad_bottom;
        const auto [ascent, descent] = metrics(t.font_size);
        double width = 0;
        for (qreal c : t.col_widths_mm) width += mm(c);
        const double left = frame_.left() + (frame_.width() - width) / 2;
        const int headers = std::clamp(t.header_rows, 0, int(t.rows.size()));

        auto draw_row = [&](const QStringList& cells, const QColor& bg, const QColor& fg) {
            double x = left;
            const double line_h = kCellLeading * t.font_size;
            const double baseline = y_ + t.pad_top + (line_h - (ascent + descent)) / 2 + ascent;
            for (size_t c = 0; c < t.col_widths_mm.size(); ++c) {
                const double w = mm(t.col_widths_mm[c]);
                if (bg.isValid()) {
                    set_colour(cr_, bg);
                    cairo_rectangle(cr_, x, y_, w, row_h);
                    cairo_fill(cr_);
                }
                const QString text = c < size_t(cells.size()) ? cells.at(int(c)) : QString();
                if (!text.isEmpty()) {
                    LayoutPtr l = cell_layout(text, t.font_size, w - t.pad_left - t.pad_right);
                    draw_line(pango_layout_get_line_readonly(l.get(), 0), pango_layout_get_text(l.get()),
                              x + t.pad_left, baseline, t.font_size, fg);
                }
                x += w;
            }
            set_colour(cr_, t.grid_color);
            cairo_set_line_width(cr_, t.grid_pt);
            x = left;
            for (qreal c : t.col_widths_mm) {
                cairo_rectangle(cr_, x, y_, mm(c), row_h);
                x += mm(c);
            }
            cairo_stroke(cr_);
            y_ += row_h;
        };
        auto draw_headers = [&] {
            for (int r = 0; r < headers; ++r) draw_row(t.rows[r], t.header_background, t.header_text);
        };

        // The heading stays with at least the first member row.
        make_room(row_h * std::min<double>(headers + 1, double(t.rows.size())));
        draw_headers();
        for (size_t r = headers; r < t.rows.size(); ++r) {
            if (!fits(row_h)) {
                new_page();
                draw_headers();
            }
            const size_t body = r - headers;
            const QColor bg = t.row_backgrounds.empty() ? QColor() : t.row_backgrounds[body % t.row_backgrounds.size()];
            draw_row(t.rows[r], bg, black());
        }
    }

    cairo_t* cr_;
    const PageSetup& setup_;
    QStringList* unshown_;
    ContextPtr ctx_;
    QRectF frame_;
    double y_ = 0;
    QHash<QByteArray, cairo_surface_t*> emoji_;
    std::vector<QImage> kept_;
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

QString fmt(qreal v) { return QString::number(v, 'g', 6); }

}  // namespace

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
            family = QString::fromUtf8(reinterpret_cast<const char*>(f));
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(font_map()));
        }
        FcPatternDestroy(face);
    }
    registered.insert(path, family);
    return family;
}

QByteArray render(const Story& story, const PageSetup& setup, QString* error, QStringList* unshown) {
    const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Point);
    QByteArray out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, page.width(), page.height());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, setup.title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Kestrova");
    cairo_t* cr = cairo_create(surface);
    {
        Renderer r(cr, setup, unshown);
        for (const Block& b : story) r.add(b);
        cairo_show_page(cr);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS || out.isEmpty()) {
            if (error)
                *error = QStringLiteral("PDFを作成できませんでした\n%1").arg(QString::fromUtf8(cairo_status_to_string(status)));
            return {};
        }
    }
    return out;
}

QString describe(const Block& b) {
    struct V {
        QString operator()(const Paragraph& p) const { return QStringLiteral("P %1 %2").arg(p.style.name, p.text); }
        QString operator()(const Spacer& s) const { return QStringLiteral("S %1").arg(fmt(s.height_mm)); }
        QString operator()(const Rule& r) const {
            return QStringLiteral("R %1 %2").arg(fmt(r.thickness_pt), r.color.name());
        }
        QString operator()(const Picture& p) const {
            return QStringLiteral("I %1x%2").arg(fmt(std::round(p.size_mm.width() * 10) / 10),
                                                 fmt(std::round(p.size_mm.height() * 10) / 10));
        }
        QString operator()(const Table& t) const {
            return QStringLiteral("T %1x%2").arg(t.rows.size()).arg(t.col_widths_mm.size());
        }
    };
    return std::visit(V{}, b);
}

QStringList describe(const Story& s) {
    QStringList out;
    for (const Block& b : s) out << describe(b);
    return out;
}

}  // namespace kestrova::pdf
