#include "frames/ui_helpers.h"

#include <QWidget>

#include "frames/theme.h"

namespace kestrova {

// Minimal stand-in until the shared text-field helpers land: sets the font only.
void attach_text_context_menu(QWidget* widget) {
    if (widget) widget->setFont(theme::jp_font());
}

}  // namespace kestrova
