/*
 * Turns mouse presses on a label into signals while it is clickable, and leaves them to QLabel
 * otherwise. The hand cursor follows the same switch.
 */
#include "frames/widgets/click_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace kestrova {

// ---------------------------------------------------------------- ClickLabel

ClickLabel::ClickLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : ElidedLabel(text, parent, mode) {
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::set_clickable(bool on) {
    clickable_ = on;
    if (on) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void ClickLabel::mousePressEvent(QMouseEvent* e) {
    if (!clickable_) {
        QLabel::mousePressEvent(e);
        return;
    }
    e->accept();
    emit pressed(e->button());
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!clickable_) {
        QLabel::mouseDoubleClickEvent(e);
        return;
    }
    e->accept();
    // A double click of another button is accepted too, so it ends here without a signal.
    if (e->button() == Qt::LeftButton) emit double_clicked();
}

}  // namespace kestrova
