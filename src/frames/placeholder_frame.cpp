/*
 * Lays out one heading from `title`; `refresh` and `add_new` stay the empty ones of the base
 * class.
 */
#include "frames/placeholder_frame.h"

#include <QLabel>
#include <QVBoxLayout>

#include "frames/theme.h"

namespace kestrova {

PlaceholderFrame::PlaceholderFrame(QWidget* parent, DataManager& dm, ScreenHost& app, const QString& title)
    : Screen(parent, dm, app) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    auto* header = new QLabel(title, this);
    header->setFont(theme::font(20, true));
    col->addWidget(header);
    // The stretch takes the spare height and holds the heading at the top.
    col->addStretch(1);
}

}  // namespace kestrova
