#include "frames/widgets/click_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace kestrova {

// ---------------------------------------------------------------- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent), mode_(mode) {
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
    full_ = text;
    if (fixed_name_.isEmpty()) setAccessibleName(text);
    _fit();
    updateGeometry();
}

void ElidedLabel::set_fixed_name(const QString& name) {
    fixed_name_ = name;
    setAccessibleName(name.isEmpty() ? full_ : name);
    _fit();
}

QSize ElidedLabel::sizeHint() const {
    if (mode_ == Qt::ElideNone) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const int w = fontMetrics().horizontalAdvance(full_) + 2 * margin() + m.left() + m.right() + 2;
    return {w, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    if (mode_ == Qt::ElideNone) return QLabel::minimumSizeHint();
    // Room for "…" at least; the layout decides the rest.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 4, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    _fit();
}

void ElidedLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) _fit();
}

void ElidedLabel::_fit() {
    QString shown = full_;
    if (mode_ != Qt::ElideNone) {
        const QMargins m = contentsMargins();
        const int room = width() - 2 * margin() - m.left() - m.right();
        shown = fontMetrics().elidedText(full_, mode_, std::max(room, 0));
    }
    elided_ = shown != full_;
    if (!fixed_name_.isEmpty()) {
        setToolTip(fixed_name_);
    } else if (mode_ != Qt::ElideNone) {
        setToolTip(elided_ ? full_ : QString());
    }
    if (text() != shown) setText(shown);
}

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
    if (e->button() == Qt::LeftButton) emit double_clicked();
}

}  // namespace kestrova
