#pragma once
// Two labels for texts that must fit and spots that act on a click.
//
// ElidedLabel cuts a long one-line text with "…" to the width it is given and
// then shows the whole text as its tool tip; a screen reader always gets the
// whole text. ClickLabel reports presses of the mouse buttons and double clicks,
// for the parts of a screen that act on a click without looking like buttons
// (calendar days and chips, thumbnails, file names). A press it reports is not
// passed on to the widget below, so a click on a chip is not also a click on its day.

#include <QLabel>

namespace kestrova {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // Qt::ElideNone shows the text as QLabel does (for several lines).
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideRight);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    // True while the shown text is cut.
    bool elided() const { return elided_; }
    // A name that stands for more than the text shown (a chip's whole title): the
    // tool tip and the screen reader's name from now on, cut or not.
    void set_fixed_name(const QString& name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void _fit();

    QString full_;
    QString fixed_name_;
    Qt::TextElideMode mode_;
    bool elided_ = false;
};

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
