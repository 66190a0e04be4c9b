#pragma once
// Files of every kind as fixed-size cards side by side: a picture fitted into a
// square (its shape kept), or the kind icon (📄 📊 📝 📎). The minutes dialog gives each card a
// caption box and a "✕" over its top right corner; the minutes screen's preview
// shows small cards with the file's shortened name under the icon. A click on a
// card, its picture or its icon opens the file through the policy.

#include <QSize>
#include <QString>
#include <vector>

#include "frames/widgets/attachment_view.h"

class QLabel;

namespace kestrova {

class ClickLabel;

// A file's name as a small card shows it: whole up to 8 characters (code points),
// else its first 7 and "…".
QString shortened_name(const QString& name);

class CardStrip : public AttachmentView {
    Q_OBJECT
public:
    struct Look {
        QSize card;
        int picture = 0;      // pictures fitted into this square, centred, shape kept
        int picture_top = 0;  // space above the picture; < 0: centred in the card
        int broken_px = 0;    // "🖼️" in place of a picture that cannot be read
        int icon_px = 0;      // the kind icon of other files
        int icon_top = 0;
        bool caption = false;        // a caption box under the picture or icon
        bool remove_button = false;  // "✕" over the top right corner
        bool name = false;           // the shortened file name under the icon
        const char* border = "gray80";
        int height = 0;  // of the strip, at least a card and the scroll bar under it
        int notice_px = 10;
        int notice_margin = 28;
    };
    // The minutes dialog's cards: 120 x 158, pictures at 90 x 90, a caption and "✕".
    static Look dialog_look();
    // The minutes screen's preview: 80 x 80, pictures at 62 x 62, names under icons.
    static Look preview_look();

    CardStrip(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts, const Look& look);

    // Pictures of the present cards still being decoded.
    int thumbnails_loading() const { return loading_; }
    // The picture or icon of card `i`.
    ClickLabel* face(int i) const;

protected:
    QWidget* make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) override;
    int notice_margin() const override { return look_.notice_margin; }
    int notice_font_px() const override { return look_.notice_px; }
    void about_to_redraw() override;

private:
    Look look_;
    int loading_ = 0;
    int generation_ = 0;
    std::vector<ClickLabel*> faces_;
};

}  // namespace kestrova
