/*
 * Lays items out from left to right and starts a new line when the next one does not fit. One
 * routine, arrange(), does the line breaking both for measuring and for placing, so the height
 * reported for a width matches the lines then laid out at it.
 */
#include "frames/widgets/flow_row.h"

#include <QWidget>
#include <algorithm>

namespace kestrova {

FlowRow::FlowRow(QWidget* parent, int h_spacing, int v_spacing)
    : QLayout(parent), h_spacing_(h_spacing), v_spacing_(v_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }

// The item passes to the caller, who must delete it. The null for an index out of range is what
// ends the destructor's loop.
QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

int FlowRow::lines_at(int width) const {
    int lines = 0;
    arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

QSize FlowRow::minimumSize() const {
    // The widest item; the others go onto further lines.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::sizeHint() const {
    // Everything on one line.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // Spacing goes only between shown items: widths 40, 50 and 30 with a spacing of 10 give
        // 140.
        width += s.width() + (shown++ > 0 ? h_spacing_ : 0);
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height needed, margins included, and moves items only when `apply` is set. Hidden
// items take neither room nor spacing.
int FlowRow::arrange(const QRect& rect, bool apply, int* lines) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Items by line, each line as high as its tallest item; items centred on it.
    std::vector<std::vector<QLayoutItem*>> rows(1);
    int x = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
        // In an area of 100 with a spacing of 10, items of 40 and 50 fill the line exactly (40 +
        // 10 + 50) and a third starts the next. The first item of a line is taken however wide, so
        // no line stays empty.
        if (!rows.back().empty() && x + h_spacing_ + w > area.width()) {
            rows.emplace_back();
            x = 0;
        }
        x += (rows.back().empty() ? 0 : h_spacing_) + w;
        rows.back().push_back(item);
    }
    if (rows.back().empty()) rows.pop_back();
    int y = area.top();
    for (const auto& row : rows) {
        int height = 0;
        for (const QLayoutItem* item : row) height = std::max(height, item->sizeHint().height());
        if (apply) {
            int left = area.left();
            for (QLayoutItem* item : row) {
                const QSize s = item->sizeHint();
                // An item wider than the whole area (never at the sizes in use) is narrowed to it.
                const int w = std::min(s.width(), area.width());
                item->setGeometry(QRect(left, y + (height - s.height()) / 2, w, s.height()));
                left += w + h_spacing_;
            }
        }
        y += height + v_spacing_;
    }
    // The loop adds a spacing after each line, the last included. Lines of 20 and 30 with a
    // spacing of 5 reach 60, less 5 makes 55.
    if (!rows.empty()) y -= v_spacing_;
    if (lines) *lines = int(rows.size());
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

}  // namespace kestrova
