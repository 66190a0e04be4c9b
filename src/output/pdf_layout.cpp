#include "output/pdf_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kestrova::pdf {

namespace {

// Device units: 10 per point keeps positions exact enough without huge numbers.
constexpr qreal kDpi = 720.0;
constexpr qreal kEps = 0.01;
constexpr qreal kRuleSpace = 1.0;  // pt above and below a rule
constexpr qreal kCellLeading = 1.2;  // a table cell's line height, times its font size

qreal pt(qreal v) { return v * kDpi / 72.0; }
qreal mm(qreal v) { return v * kDpi / 25.4; }

// Pictographs beyond the BMP: Qt's PDF output embeds colour emoji fonts as empty
// outlines, so these are drawn over their (invisible, still extractable) glyphs as
// small pictures.
bool is_pictograph(char32_t c) { return c >= 0x1F000 && c <= 0x1FAFF; }

const QImage& emoji_image(const QString& emoji) {
    static QHash<QString, QImage> cache;
    auto it = cache.find(emoji);
    if (it != cache.end()) return *it;
    constexpr int px = 96;
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        QFont f(QStringLiteral("Noto Color Emoji"));
        f.setPixelSize(px * 7 / 8);
        p.setFont(f);
        p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, emoji);
    }
    return *cache.insert(emoji, img);
}

QFont font_for(const QString& family, qreal size_pt) {
    QFont f(family);
    f.setPointSizeF(size_pt);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString fmt(qreal v) { return QString::number(v, 'g', 6); }

class Renderer {
public:
    Renderer(QPdfWriter& writer, const PageSetup& setup) : w_(writer), setup_(setup) {
        const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        const qreal m = mm(setup.margin_mm);
        frame_ = QRectF(m, m, mm(page.width()) - 2 * m, mm(page.height()) - 2 * m);
        y_ = frame_.top();
    }

    bool begin() { return p_.begin(&w_); }
    bool end() { return p_.end(); }

    void add(const Block& b) {
        std::visit([this](const auto& x) { draw(x); }, b);
    }

private:
    bool at_top() const { return y_ <= frame_.top() + kEps; }
    bool fits(qreal h) const { return y_ + h <= frame_.bottom() + kEps; }
    void new_page() {
        w_.newPage();
        y_ = frame_.top();
    }
    // Moves to a new page unless `h` fits below the cursor (or the page is still empty).
    void make_room(qreal h) {
        if (!fits(h) && !at_top()) new_page();
    }

    void draw(const Paragraph& para) {
        const ParagraphStyle& st = para.style;
        const QFont font = font_for(setup_.font_family, st.size);
        const QFontMetricsF fm(font, &w_);
        const qreal leading = pt(st.leading);

        // A line feed inside a paragraph (a hand-edited title, say) starts a new line.
        QString text = para.text;
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);

        QTextLayout layout(text, font, &w_);
        QTextOption opt(st.align);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(frame_.width());
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();

        p_.setPen(st.color);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            make_room(leading);
            // Half the spare leading above the text, as in CSS line boxes.
            const qreal baseline = y_ + (leading - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
            line.draw(&p_, QPointF(frame_.left(), baseline - line.ascent()));
            draw_pictographs(text, line, baseline, fm, st.size);
            y_ += leading;
        }
        y_ += pt(st.space_after);
    }

    void draw_pictographs(const QString& text, const QTextLine& line, qreal baseline, const QFontMetricsF& fm,
                          qreal size_pt) {
        const int start = line.textStart();
        const int stop = start + line.textLength();
        for (int i = start; i < stop;) {
            char32_t c = text.at(i).unicode();
            int len = 1;
            if (text.at(i).isHighSurrogate() && i + 1 < stop) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                len = 2;
            }
            if (is_pictograph(c)) {
                int end = i + len;
                if (end < stop && text.at(end).unicode() == 0xFE0F) ++end;  // emoji presentation selector
                const qreal x0 = line.cursorToX(i), x1 = line.cursorToX(end);
                const qreal size = pt(size_pt);
                const qreal cx = frame_.left() + (x0 + x1) / 2;
                const qreal cy = baseline - (fm.ascent() - fm.descent()) / 2;
                p_.drawImage(QRectF(cx - size / 2, cy - size / 2, size, size), emoji_image(text.mid(i, len)));
                i = end;
            } else {
                i += len;
            }
        }
    }

    void draw(const Spacer& s) {
        const qreal h = mm(s.height_mm);
        if (!fits(h)) {
            new_page();  // a space that does not fit ends the page and is not carried over
            return;
        }
        y_ += h;
    }

    void draw(const Rule& r) {
        const qreal t = pt(r.thickness_pt);
        const qreal h = t + 2 * pt(kRuleSpace);
        make_room(h);
        p_.fillRect(QRectF(frame_.left(), y_ + pt(kRuleSpace), frame_.width(), t), r.color);
        y_ += h;
    }

    void draw(const Picture& pic) {
        const qreal w = mm(pic.size_mm.width()), h = mm(pic.size_mm.height());
        make_room(h);
        const QRectF target(frame_.left() + (frame_.width() - w) / 2, y_, w, h);
        p_.save();
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
        p_.drawImage(target, pic.image);
        p_.restore();
        y_ += h;
    }

    void draw(const Table& t) {
        if (t.rows.empty()) return;
        const QFont font = font_for(setup_.font_family, t.font_size);
        const QFontMetricsF fm(font, &w_);
        const qreal row_h = pt(t.pad_top + kCellLeading * t.font_size + t.pad_bottom);
        qreal width = 0;
        for (qreal c : t.col_widths_mm) width += mm(c);
        const qreal left = frame_.left() + (frame_.width() - width) / 2;
        const int headers = std::clamp(t.header_rows, 0, int(t.rows.size()));

        auto draw_row = [&](const QStringList& cells, const QColor& bg, const QColor& fg) {
            qreal x = left;
            const qreal text_top = y_ + pt(t.pad_top);
            const qreal line_h = pt(kCellLeading * t.font_size);
            const qreal baseline = text_top + (line_h - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
            for (size_t c = 0; c < t.col_widths_mm.size(); ++c) {
                const QRectF cell(x, y_, mm(t.col_widths_mm[c]), row_h);
                if (bg.isValid()) p_.fillRect(cell, bg);
                QString text = c < size_t(cells.size()) ? cells.at(int(c)) : QString();
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                p_.save();
                // Cells do not wrap; a long text is cut at the cell's edge rather
                // than printed over its neighbour.
                p_.setClipRect(cell.adjusted(pt(1), 0, -pt(1), 0));
                p_.setFont(font);
                p_.setPen(fg);
                p_.drawText(QPointF(x + pt(t.pad_left), baseline), text);
                p_.restore();
                x += cell.width();
            }
            p_.save();
            p_.setPen(QPen(t.grid_color, pt(t.grid_pt)));
            p_.setBrush(Qt::NoBrush);
            x = left;
            for (qreal c : t.col_widths_mm) {
                p_.drawRect(QRectF(x, y_, mm(c), row_h));
                x += mm(c);
            }
            p_.restore();
            y_ += row_h;
        };
        auto draw_headers = [&] {
            for (int r = 0; r < headers; ++r) draw_row(t.rows[r], t.header_background, t.header_text);
        };

        // The heading stays with at least the first member row.
        make_room(row_h * std::min<qreal>(headers + 1, qreal(t.rows.size())));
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

    QPdfWriter& w_;
    const PageSetup& setup_;
    QPainter p_;
    QRectF frame_;
    qreal y_ = 0;
};

}  // namespace

QByteArray render(const Story& story, const PageSetup& setup, QString* error) {
    auto fail = [&](const QString& e) {
        if (error) *error = e;
        return QByteArray();
    };
    if (!qGuiApp) return fail(QStringLiteral("PDFの作成には画面の初期化が必要です"));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(int(kDpi));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Kestrova"));
        Renderer r(writer, setup);
        if (!r.begin()) return fail(QStringLiteral("PDFを作成できませんでした"));
        for (const Block& b : story) r.add(b);
        if (!r.end()) return fail(QStringLiteral("PDFを作成できませんでした"));
    }
    if (buffer.data().isEmpty()) return fail(QStringLiteral("PDFを作成できませんでした"));
    return buffer.data();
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
