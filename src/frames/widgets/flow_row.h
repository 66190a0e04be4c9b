#pragma once
// A row of widgets that goes on onto a further line when the width cannot hold
// them all: each item keeps its own width, so a field never shrinks below use and
// nothing runs past the window's edge at the smallest size.

#include <QLayout>
#include <QList>

namespace kestrova {

class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget* parent = nullptr, int h_spacing = 12, int v_spacing = 6);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The number of lines the items take at `width`.
    int lines_at(int width) const;

private:
    // Places the items in `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect& rect, bool apply, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int h_spacing_;
    int v_spacing_;
};

}  // namespace kestrova
