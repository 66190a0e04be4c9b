#pragma once
// ClickLabel: a label (a text cut to fit, several lines or a picture; see
// ElidedLabel) that acts on a click. It reports presses of the mouse buttons and double clicks,
// for the parts of a screen that act on a click without looking like buttons
// (calendar days and chips, thumbnails, file names). A press it reports is not
// passed on to the widget below, so a click on a chip is not also a click on its day.

#include "frames/widgets/elided_text.h"

namespace kestrova {

class ClickLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text = QString(), QWidget* parent = nullptr,
                        Qt::TextElideMode mode = Qt::ElideNone);

    // Whether presses are reported (and taken); a label that is not clickable lets them through.
    void set_clickable(bool on);
    bool clickable() const { return clickable_; }

signals:
    // The first press of a double click is reported here too.
    void pressed(Qt::MouseButton button);
    void double_clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool clickable_ = true;
};

}  // namespace kestrova
