#pragma once
// Shared helpers for free-text fields.

class QWidget;

namespace kestrova {

// Gives a free-text field the Japanese interface font and its right-click menu.
void attach_text_context_menu(QWidget* widget);

}  // namespace kestrova
