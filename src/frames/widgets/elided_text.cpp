/*
 * Keeps long texts inside their room and offers the whole text as a tool tip while it is cut. A
 * label recomputes the text it draws when its text, size, font or style changes, and painting uses
 * that stored result. Lists and tables get a delegate that caps row widths and measures a cell
 * when a tool tip is asked for. Combo boxes get a child object that watches them and refreshes
 * their tip.
 */
#include "frames/widgets/elided_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace kestrova {

namespace {

const QString kEllipsis = QStringLiteral("…");

// The room a label has for its text.
int text_room(const QLabel* l) { return l->contentsRect().width() - 2 * l->margin(); }

}  // namespace

// ---------------------------------------------------------------- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode) {
    // Typed text holding something like "<b>" must stay literal: the widths below are measured on
    // the raw characters, which rich text would not draw as such.
    setTextFormat(Qt::PlainText);
    if (mode_ != Qt::ElideNone) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    setText(text);
}

void ElidedLabel::set_fixed_name(const QString& name) {
    fixed_name_ = name;
    setAccessibleName(name);
    update_shown();
}

// With no head or tail the whole text is the middle, so all of it may be cut.
void ElidedLabel::setText(const QString& text) { set_parts(QString(), text, QString()); }

void ElidedLabel::set_parts(const QString& head, const QString& middle, const QString& tail) {
    head_ = head;
    middle_ = middle;
    tail_ = tail;
    QLabel::setText(head + middle + tail);
    update_shown();
    updateGeometry();
}

// Works out shown_, the tool tip and a repaint from text(), the parts and the present width.
// is_elided() compares shown_ with text(), so it is right only after this has run for the latest
// change.
void ElidedLabel::update_shown() {
    const QString full = text();
    // Set through QLabel::setText: the whole text is the part that may be cut.
    if (full != head_ + middle_ + tail_) {
        head_.clear();
        tail_.clear();
        middle_ = full;
    }
    const QFontMetrics fm = fontMetrics();
    const int room = text_room(this);
    if (mode_ == Qt::ElideNone || fm.horizontalAdvance(full) <= room) {
        shown_ = full;
    } else {
        // Head and tail take their width first and the middle gets the rest: in a room of 100 px
        // with a head of 30 and a tail of 20, the middle is cut to 50. The room is held at 0 when
        // the two alone are wider.
        QString cut = fm.elidedText(middle_, mode_, std::max(0, room - fm.horizontalAdvance(head_ + tail_)));
        // Too little room can leave no text at all; a bare "…" still shows that something was cut.
        if (cut.isEmpty() || !cut.contains(kEllipsis)) cut = kEllipsis;
        shown_ = head_ + cut + tail_;
    }
    // A fixed name wins over the cut text. With Qt::ElideNone and no fixed name the tool tip is
    // left alone, so one set by the caller stays.
    if (!fixed_name_.isEmpty()) {
        setToolTip(fixed_name_);
    } else if (mode_ != Qt::ElideNone) {
        setToolTip(is_elided() ? full : QString());
    }
    update();
}

QSize ElidedLabel::sizeHint() const { return QLabel::sizeHint(); }

// The narrowest useful width is the head, one "…" and the tail. Without this override a layout
// would hold the label at QLabel's own minimum and the text would not get cut.
QSize ElidedLabel::minimumSizeHint() const {
    if (mode_ == Qt::ElideNone) return QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int w = fontMetrics().horizontalAdvance(head_ + kEllipsis + tail_) + 2 * margin() + m.left() + m.right();
    return {w, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (mode_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel would paint text(), the whole text, so the frame and the cut text are drawn here
    // instead.
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine;
    style()->drawItemText(&p, r, flags, palette(), isEnabled(), shown_, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_shown();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Both can change the text's width, so the cut and the size hints are out of date.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        update_shown();
        updateGeometry();
    }
}

// ---------------------------------------------------------------- item views

namespace {

// Cuts cells with "…" (the view's elide mode), keeps list rows within the view's
// width, and gives a cut cell its whole text as tool tip.
class ElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A list lays its rows out at their own width; capped, a long row is cut
        // instead of widening the list.
        if (const auto* list = qobject_cast<const QListView*>(parent()))
            s.setWidth(std::min(s.width(), list->viewport()->width()));
        return s;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // A tool tip supplied by the model goes first; the whole text is offered only for a cell
        // without one.
        if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid() &&
            is_cut(view, index)) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                               view->visualRect(index));
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    // Rebuilds the option the view would paint with, since the cut is not stored anywhere. It must
    // use the view's font and the cell's present rectangle, or the answer would differ from what
    // is drawn. An empty text or a cell without a visible area counts as not cut.
    bool is_cut(const QAbstractItemView* view, const QModelIndex& index) const {
        QStyleOptionViewItem opt;
        opt.initFrom(view->viewport());
        opt.font = view->font();
        opt.fontMetrics = view->fontMetrics();
        opt.rect = view->visualRect(index);
        opt.textElideMode = view->textElideMode();
        initStyleOption(&opt, index);
        if (opt.text.isEmpty() || opt.rect.isEmpty()) return false;
        QStyle* style = view->style();
        // The style draws the text inside the text rectangle less a focus margin on each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // With a text rectangle of 100 px and a margin of 3, a text wider than 94 px is cut.
        return QFontMetrics(opt.font).horizontalAdvance(opt.text) > text.width() - 2 * margin;
    }
};

// Keeps a menu's tool tip on its whole text while the text is drawn cut.
class ComboTip : public QObject {
public:
    // The box is the parent, so it deletes this object and box_ stays valid for as long as the
    // object lives.
    explicit ComboTip(QComboBox* box) : QObject(box), box_(box) {
        box->installEventFilter(this);
        connect(box, &QComboBox::currentTextChanged, this, &ComboTip::update);
        update();
    }

    void update() {
        QStyleOptionComboBox opt;
        opt.initFrom(box_);
        opt.editable = box_->isEditable();
        // The style is asked for the text field alone, as the arrow and frame take part of the
        // box's width.
        const QRect field =
            box_->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box_);
        const QString text = box_->currentText();
        box_->setToolTip(box_->fontMetrics().horizontalAdvance(text) > field.width() - 2 ? text : QString());
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) update();
        // Only watches: the box must still handle its own resize and font change.
        return false;
    }

private:
    QComboBox* box_;
};

}  // namespace

void elide_combo(QComboBox* box) { new ComboTip(box); }

void elide_rows(QAbstractItemView* view) {
    view->setTextElideMode(Qt::ElideRight);
    // A view does not own its delegate, so the view is made its parent. sizeHint() also finds the
    // list through that parent.
    view->setItemDelegate(new ElidingDelegate(view));
    if (auto* list = qobject_cast<QListView*>(view)) {
        list->setWordWrap(false);
        // Rows are laid out again when the list is resized, so their capped widths follow the new
        // viewport.
        list->setResizeMode(QListView::Adjust);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

bool row_text_is_cut(const QAbstractItemView* view, const QModelIndex& index) {
    // A view that did not go through elide_rows() has another delegate and gives false.
    const auto* d = dynamic_cast<const ElidingDelegate*>(view->itemDelegate());
    return d && index.isValid() && d->is_cut(view, index);
}

}  // namespace kestrova
