#pragma once
// Texts longer than their room: a label that cuts its text with "…" and then
// shows the whole text as its tool tip, and item views whose rows do the same
// instead of growing a horizontal scroll bar. Screens use these for anything a
// user can type at length (titles, places, names), so that the screen stays
// whole at the smallest window.

#include <QLabel>
#include <QString>

class QAbstractItemView;
class QComboBox;
class QModelIndex;

namespace kestrova {

// A one-line label that may be narrower than its text. text() is always the whole
// text (and what a screen reader gets); what is drawn is cut with "…" (at the
// right, or in the middle for paths) when the room is short, and only then is the
// whole text the tool tip. It asks for its whole width but can be squeezed down
// to the parts it keeps. With Qt::ElideNone it is a plain label (several lines,
// a picture), which ClickLabel builds on.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideRight);

    // The whole text may be cut.
    void setText(const QString& text);
    void set_full_text(const QString& text) { setText(text); }
    QString full_text() const { return text(); }
    bool elided() const { return is_elided(); }
    // A name that stands for more than the text shown (a calendar chip's whole
    // title): from now on the tool tip and the screen reader's name, cut or not.
    void set_fixed_name(const QString& name);
    // `head` and `tail` are always drawn whole; only `middle` is cut. For a line
    // like "選択中: {name}　現在: 出席　→ 変更:" whose end must stay readable.
    void set_parts(const QString& head, const QString& middle, const QString& tail);

    // What is drawn now, and whether it is cut.
    QString shown_text() const { return shown_; }
    bool is_elided() const { return shown_ != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void update_shown();

    QString head_, middle_, tail_;
    QString shown_;
    QString fixed_name_;
    Qt::TextElideMode mode_;
};

// Rows of a list or table that are cut with "…" at their column's edge, never
// wider than the view (so no horizontal scroll bar for one long text), and that
// show the whole text of a cut cell as its tool tip.
void elide_rows(QAbstractItemView* view);

// A menu narrower than its chosen text: the look cuts the text with "…"; this
// gives the menu the whole text as tool tip while it is cut.
void elide_combo(QComboBox* box);

// True when the text of `index` is drawn cut in `view` (for tool tips and tests).
bool row_text_is_cut(const QAbstractItemView* view, const QModelIndex& index);

}  // namespace kestrova
