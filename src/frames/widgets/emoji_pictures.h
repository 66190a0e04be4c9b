#pragma once
// The colour emoji of the sidebar and the home screen, each drawn once into a
// picture per size and device pixel ratio and reused. The colour emoji are PNG
// pictures inside their font, and Qt decodes one again every time a text holding
// it is measured or drawn: most of the start-up's work was those decodes. The
// pictures are kept between runs too, so a start draws none of them.

#include <QString>

class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

namespace kestrova::emoji {

// `text` (one emoji, with its variation selector if any) drawn in the UI's font
// at `pixel_size`, for a screen of `ratio` device pixels per pixel: a picture of
// the glyph's advance by the font's line height. The same arguments give the same
// (shared) picture.
QPixmap picture(const QString& text, int pixel_size, qreal ratio);

// A label showing `emoji` as its cached picture; its accessible name is the emoji.
QLabel* label(QWidget* parent, const QString& emoji, int pixel_size);

// Puts "{emoji}  {name}" on `button` as the emoji's picture and the name, so the
// button is measured without the emoji; its accessible name stays the whole text.
void set_button_text(QPushButton* button, const QString& emoji, const QString& name, int pixel_size);

// How many pictures were drawn (not taken from a cache) in this run.
int drawn_count();

// The pictures are also kept between runs, in the user's cache folder (emoji/);
// "" keeps them in memory only. Tests choose their own folder.
void set_kept_folder(const QString& folder);
// Forgets this run's pictures, as a new run starts without them.
void forget_drawn_pictures();

}  // namespace kestrova::emoji
