#pragma once
// HomeFrame: greeting, four counters, the next five events and quick buttons.

#include <QMap>

#include "frames/screen.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kestrova {

class ElidedLabel;

class HomeFrame : public Screen {
    Q_OBJECT
public:
    HomeFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    // Summary key -> the number label of its card.
    QMap<QString, QLabel*> cards;
    QWidget* card_frame = nullptr;
    QWidget* event_frame = nullptr;  // the inside of the scrollable event area

private:
    void _build();
    void _refresh_header();
    QVBoxLayout* events_layout_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* school_ = nullptr;
    QLabel* date_ = nullptr;
};

}  // namespace kestrova
