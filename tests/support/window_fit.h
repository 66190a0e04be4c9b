#pragma once
// Whether a window is whole as drawn: every shown widget inside the window,
// nothing wider than the scroll area it sits in, no horizontal scroll bar, no
// list row past its list's edge, and no text cut without "…". Used by the
// screen tests at the smallest window and by the screenshot tool.

#include <QAbstractScrollArea>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "frames/widgets/elided_text.h"

namespace kestrova::testing {

namespace window_fit_detail {

inline QString describe(const QWidget* w) {
    QString name = w->objectName();
    for (const QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty()) name = QStringLiteral("(in %1)").arg(p->objectName());
    }
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (const auto* b = qobject_cast<const QPushButton*>(w)) text = b->text();
    return QStringLiteral("%1 %2%3").arg(QString::fromLatin1(w->metaObject()->className()), name,
                                         text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text.left(30)));
}

// The viewport of the nearest scroll area that `w` sits in (the scroll area's own
// frame, bars and viewport are not inside it), or nullptr.
inline const QWidget* scrolled_in(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p) return p;
    }
    return nullptr;
}

inline QRect rect_in(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

}  // namespace window_fit_detail

// The problems found in `window` as shown now; empty when it is whole.
inline QStringList window_fit_problems(QWidget* window) {
    using namespace window_fit_detail;
    QStringList problems;
    const QRect whole(QPoint(0, 0), window->size());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Popups and dialogs over the window are windows of their own.
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        const QRect r = rect_in(w, window);
        if (const QWidget* viewport = scrolled_in(w)) {
            // Scrolled contents may run on downwards, never sideways (but in a row
            // of cards made to scroll sideways).
            const QRect v = rect_in(viewport, window);
            const bool sideways = viewport->parentWidget()->property("scrolls_sideways").toBool();
            if (!sideways && (r.left() < v.left() || r.right() > v.right()))
                problems << QStringLiteral("%1 runs past the side of its scroll area (%2 px wide in %3)")
                                .arg(describe(w))
                                .arg(r.width())
                                .arg(v.width());
        } else if (!whole.contains(r)) {
            problems << QStringLiteral("%1 reaches past the window: %2,%3 %4x%5 in %6x%7")
                            .arg(describe(w))
                            .arg(r.x())
                            .arg(r.y())
                            .arg(r.width())
                            .arg(r.height())
                            .arg(whole.width())
                            .arg(whole.height());
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // A row of cards made to scroll sideways may; anything else may not.
            if (area->horizontalScrollBar()->isVisibleTo(window) && !area->property("scrolls_sideways").toBool())
                problems << QStringLiteral("%1 shows a horizontal scroll bar (%2 of %3 px)")
                                .arg(describe(w))
                                .arg(area->horizontalScrollBar()->maximum() + area->viewport()->width())
                                .arg(area->viewport()->width());
        }
        if (auto* list = qobject_cast<QListView*>(w)) {
            const int room = list->viewport()->width();
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                if (list->visualRect(index).right() >= room)
                    problems << QStringLiteral("%1 row %2 is wider than the list").arg(describe(w)).arg(row);
            }
        }
        // A label that is neither cut with "…" nor wrapped shows its text cut off.
        if (auto* l = qobject_cast<QLabel*>(w); l && !qobject_cast<ElidedLabel*>(l) && !l->wordWrap() &&
                                                !l->text().isEmpty() && l->width() < l->sizeHint().width()) {
            problems << QStringLiteral("%1 is cut: %2 px for %3")
                            .arg(describe(w))
                            .arg(l->width())
                            .arg(l->sizeHint().width());
        }
        if (auto* b = qobject_cast<QPushButton*>(w);
            b && b->fontMetrics().horizontalAdvance(b->text()) > b->contentsRect().width()) {
            problems << QStringLiteral("%1 is too narrow for its text").arg(describe(w));
        }
    }
    return problems;
}

}  // namespace kestrova::testing
