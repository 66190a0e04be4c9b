// The page flow: blocks go top to bottom in one frame per page and continue on
// new pages. Text is set by TextSetter (pdf_text.h).

#include "output/pdf_text.h"  // first: glib's headers before Qt's keyword macros

#include <cairo-pdf.h>

#include "output/pdf_layout.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrova::pdf {

namespace {

// Cairo's PDF user space is in points.
constexpr double kEps = 0.01;
constexpr double kRuleSpace = 1.0;    // pt above and below a rule
constexpr double kCellLeading = 1.2;  // a table cell's line height, times its font size

double mm(double v) { return v * 72.0 / 25.4; }
double units(int pango_units) { return double(pango_units) / PANGO_SCALE; }

void set_colour(cairo_t* cr, const QColor& c) { cairo_set_source_rgb(cr, c.redF(), c.greenF(), c.blueF()); }

class Renderer {
public:
    Renderer(cairo_t* cr, const PageSetup& setup, QStringList* unshown)
        : cr_(cr), text_(cr, setup.font_family, unshown) {
        const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Point);
        const double m = mm(setup.margin_mm);
        frame_ = QRectF(m, m, page.width() - 2 * m, page.height() - 2 * m);
        y_ = frame_.top();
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

    void draw(const Paragraph& para) {
        const ParagraphStyle& st = para.style;
        const double leading = st.leading;
        const auto [ascent, descent] = text_.metrics(st.size);
        // A line feed inside a paragraph (a hand-edited title, say) starts a new line.
        LayoutPtr l = text_.paragraph(para.text, st.size, frame_.width(), st.align);
        PangoLayoutIter* it = pango_layout_get_iter(l.get());
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            make_room(leading);
            // Half the spare leading above the text, as in CSS line boxes.
            const double baseline = y_ + (leading - (ascent + descent)) / 2 + ascent;
            text_.draw_line(l.get(), pango_layout_iter_get_line_readonly(it), frame_.left() + units(logical.x),
                            baseline, st.size, st.color);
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

    // One table row laid out: every line of every cell with its place, the tops
    // measured from the top of the row's text area.
    struct PlacedLine {
        PangoLayout* layout;
        PangoLayoutLine* line;
        double x;    // from the cell's left edge
        double top;  // from the top of the text area
    };
    struct RowLayout {
        std::vector<LayoutPtr> layouts;  // own what `lines` point into
        std::vector<PlacedLine> lines;
        double height = 0;  // of the text area
    };

    // Lays `text` out in a column of `width` points; its lines go into `cell`
    // below `top`. Returns the height the lines take.
    double lay_out_text(RowLayout& row, std::vector<PlacedLine>& cell, const QString& text, const Table& t,
                        double width, double top) {
        if (text.isEmpty()) return 0;
        const double line_h = kCellLeading * t.font_size;
        LayoutPtr l = text_.cell(text, t.font_size, width);
        PangoLayoutIter* it = pango_layout_get_iter(l.get());
        int n = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            cell.push_back({l.get(), pango_layout_iter_get_line_readonly(it), units(logical.x), top + n * line_h});
            ++n;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        row.layouts.push_back(std::move(l));
        return n * line_h;
    }

    int line_count(const QString& text, const Table& t, double width) {
        LayoutPtr l = text_.cell(text, t.font_size, width);
        return pango_layout_get_line_count(l.get());
    }

    // `centred`: the cells shorter than the row stand in its middle; otherwise at its top.
    RowLayout lay_out_row(const Table& t, const QStringList& cells, bool centred) {
        const double line_h = kCellLeading * t.font_size;
        const size_t columns = t.col_widths_mm.size();
        auto width = [&](size_t c) { return std::max(1.0, mm(t.col_widths_mm[c]) - t.pad_left - t.pad_right); };
        auto cell_text = [&](size_t c) { return c < size_t(cells.size()) ? cells.at(int(c)) : QString(); };
        auto is_item_column = [&](size_t c) {
            return std::find(t.item_columns.begin(), t.item_columns.end(), int(c)) != t.item_columns.end();
        };

        // The item columns show their items joined on one line when every one of them fits so.
        bool joined = true;
        size_t items = 0;
        std::vector<QStringList> item_texts(columns);
        for (size_t c = 0; c < columns; ++c) {
            if (!is_item_column(c)) continue;
            item_texts[c] = cell_text(c).split(QLatin1Char('\n'));
            if (cell_text(c).isEmpty()) item_texts[c].clear();
            items = std::max(items, size_t(item_texts[c].size()));
            if (joined && !item_texts[c].isEmpty() &&
                line_count(item_texts[c].join(t.item_joiner), t, width(c)) > 1)
                joined = false;
        }

        RowLayout row;
        std::vector<std::vector<PlacedLine>> placed(columns);
        std::vector<double> heights(columns, 0);
        for (size_t c = 0; c < columns; ++c) {
            if (!is_item_column(c) || joined) {
                const QString text = is_item_column(c) ? item_texts[c].join(t.item_joiner) : cell_text(c);
                heights[c] = lay_out_text(row, placed[c], text, t, width(c), 0);
            }
        }
        if (!joined) {
            // Item by item: the n-th items of all item columns start level.
            double top = 0;
            for (size_t k = 0; k < items; ++k) {
                double slot = line_h;
                for (size_t c = 0; c < columns; ++c) {
                    if (!is_item_column(c) || k >= size_t(item_texts[c].size())) continue;
                    const QString joiner = k + 1 < size_t(item_texts[c].size()) ? t.item_joiner : QString();
                    slot = std::max(slot, lay_out_text(row, placed[c], item_texts[c].at(int(k)) + joiner, t,
                                                       width(c), top));
                }
                top += slot;
            }
            for (size_t c = 0; c < columns; ++c)
                if (is_item_column(c)) heights[c] = top;
        }

        row.height = line_h;
        for (double h : heights) row.height = std::max(row.height, h);
        double x = 0;
        for (size_t c = 0; c < columns; ++c) {
            const double shift = centred ? (row.height - heights[c]) / 2 : 0;
            for (PlacedLine& p : placed[c]) {
                p.x += x + t.pad_left;
                p.top += shift;
                row.lines.push_back(p);
            }
            x += mm(t.col_widths_mm[c]);
        }
        return row;
    }

    // The part of `row` whose text lies between `from` and `to` (from the top of
    // its text area), drawn at the cursor with the cell padding around it.
    void draw_row_part(const Table& t, const RowLayout& row, double from, double to, double left, const QColor& bg,
                       const QColor& fg) {
        const double h = t.pad_top + (to - from) + t.pad_bottom;
        const double line_h = kCellLeading * t.font_size;
        const auto [ascent, descent] = text_.metrics(t.font_size);
        if (bg.isValid()) {
            double x = left;
            for (qreal c : t.col_widths_mm) {
                set_colour(cr_, bg);
                cairo_rectangle(cr_, x, y_, mm(c), h);
                cairo_fill(cr_);
                x += mm(c);
            }
        }
        for (const PlacedLine& p : row.lines) {
            if (p.top < from - kEps || p.top >= to - kEps) continue;
            const double baseline = y_ + t.pad_top + (p.top - from) + (line_h - (ascent + descent)) / 2 + ascent;
            text_.draw_line(p.layout, p.line, left + p.x, baseline, t.font_size, fg);
        }
        set_colour(cr_, t.grid_color);
        cairo_set_line_width(cr_, t.grid_pt);
        double x = left;
        for (qreal c : t.col_widths_mm) {
            cairo_rectangle(cr_, x, y_, mm(c), h);
            x += mm(c);
        }
        cairo_stroke(cr_);
        y_ += h;
    }

    void draw(const Table& t) {
        if (t.rows.empty()) return;
        const double pads = t.pad_top + t.pad_bottom;
        double width = 0;
        for (qreal c : t.col_widths_mm) width += mm(c);
        const double left = frame_.left() + (frame_.width() - width) / 2;
        const int headers = std::clamp(t.header_rows, 0, int(t.rows.size()));

        std::vector<RowLayout> heading;
        double heading_h = 0;
        for (int r = 0; r < headers; ++r) {
            heading.push_back(lay_out_row(t, t.rows[size_t(r)], true));
            heading_h += heading.back().height + pads;
        }
        auto draw_headers = [&] {
            for (const RowLayout& h : heading) draw_row_part(t, h, 0, h.height, left, t.header_background, t.header_text);
        };
        // The text height a row may have on a page of its own below the heading.
        const double page_room = frame_.height() - heading_h - pads;

        // The heading stays with at least the first member row (or its first page).
        double first = 0;
        if (size_t(headers) < t.rows.size())
            first = std::min(lay_out_row(t, t.rows[size_t(headers)], true).height, page_room) + pads;
        make_room(heading_h + first);
        draw_headers();
        for (size_t r = headers; r < t.rows.size(); ++r) {
            const size_t body = r - headers;
            const QColor bg = t.row_backgrounds.empty() ? QColor() : t.row_backgrounds[body % t.row_backgrounds.size()];
            // A row that fits on one page is never split; a taller one runs on over pages.
            RowLayout row = lay_out_row(t, t.rows[r], true);
            const bool splits = row.height > page_room + kEps;
            if (splits) row = lay_out_row(t, t.rows[r], false);
            double from = 0;
            while (from < row.height - kEps) {
                const double room = frame_.bottom() - y_ - pads;
                if (row.height - from <= room + kEps) {
                    draw_row_part(t, row, from, row.height, left, bg, black());
                    break;
                }
                if (!splits) {
                    new_page();
                    draw_headers();
                    continue;
                }
                // Up to the first line that does not fit whole.
                double to = row.height;
                for (const PlacedLine& p : row.lines)
                    if (p.top >= from - kEps && p.top + kCellLeading * t.font_size > from + room + kEps)
                        to = std::min(to, p.top);
                if (to <= from + kEps) {
                    if (room >= page_room - kEps) {
                        to = from + kCellLeading * t.font_size;  // a page cannot hold one line: never loop
                    } else {
                        new_page();
                        draw_headers();
                        continue;
                    }
                }
                draw_row_part(t, row, from, to, left, bg, black());
                from = to;
                if (from < row.height - kEps) {
                    new_page();
                    draw_headers();
                }
            }
        }
    }

    cairo_t* cr_;
    TextSetter text_;
    QRectF frame_;
    double y_ = 0;
    std::vector<QImage> kept_;
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

QString fmt(qreal v) { return QString::number(v, 'g', 6); }

}  // namespace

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
