#include "frames/widgets/attachment_cards.h"

#include <QFrame>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "frames/theme.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/thumbnail_loader.h"
#include "frames/widgets/ui_helpers.h"
#include "media/file_kinds.h"

namespace kestrova {

namespace {

// A card answers a left click on its free space; what lies on it keeps its own clicks.
class CardFrame : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> on_click;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && on_click) {
            e->accept();
            on_click();
            return;
        }
        QFrame::mousePressEvent(e);
    }
};

// Whether pictures can be decoded at all; without it they are shown as other files.
bool pictures_decodable() {
    static const bool yes = !QImageReader::supportedImageFormats().isEmpty();
    return yes;
}

constexpr int kCaptionHeight = 52;
constexpr int kRemoveSide = 20;

}  // namespace

QString shortened_name(const QString& name) {
    const QList<uint> points = name.toUcs4();
    if (points.size() <= 8) return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 7) + QStringLiteral("…");
}

CardStrip::Look CardStrip::dialog_look() {
    Look l;
    l.card = QSize(120, 158);
    l.picture = 90;
    l.picture_top = 4;
    l.broken_px = 28;
    l.icon_px = 32;
    l.icon_top = 16;
    l.caption = true;
    l.remove_button = true;
    l.border = "gray80";
    l.height = 175;
    return l;
}

CardStrip::Look CardStrip::preview_look() {
    Look l;
    l.card = QSize(80, 80);
    l.picture = 62;
    l.picture_top = -1;
    l.broken_px = 22;
    l.icon_px = 26;
    l.icon_top = 10;
    l.name = true;
    l.border = "gray75";
    l.height = 90;
    return l;
}

CardStrip::CardStrip(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts, const Look& look)
    : AttachmentView(parent, policy, std::move(texts), Qt::Horizontal), look_(look) {
    setObjectName(QStringLiteral("card_strip"));
    // Transparent: the panel it stands on shows between the cards.
    viewport()->setAutoFillBackground(false);
    widget()->setAutoFillBackground(false);
    // A whole card (and the 2 px around the cards) above the sideways scroll bar.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setFixedHeight(std::max(look_.height, look_.card.height() + 4 + bar));
}

ClickLabel* CardStrip::face(int i) const { return i >= 0 && i < int(faces_.size()) ? faces_[size_t(i)] : nullptr; }

void CardStrip::about_to_redraw() {
    // Decodes still under way for the old cards no longer count.
    ++generation_;
    loading_ = 0;
    faces_.clear();
}

QWidget* CardStrip::make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) {
    auto* card = new CardFrame(host);
    card->setObjectName(QStringLiteral("attachment_card"));
    card->setFixedSize(look_.card);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#attachment_card { background-color: white; border: 1px solid %1;"
                                       " border-radius: 8px; }")
                            .arg(theme::css(look_.border)));
    // Read and opened where the file lies now; named as the user knows it.
    const QString path = item.file;
    const QString& name = item.name;
    card->setAccessibleName(name);
    card->setToolTip(name);
    const auto open = [this, item] { policy_.open(item, window()); };
    card->on_click = open;

    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(4, 0, 4, 4);
    col->setSpacing(0);

    auto* face = new ClickLabel(QString(), card);
    face->setAlignment(Qt::AlignCenter);
    face->setCursor(Qt::PointingHandCursor);
    face->setAccessibleName(name);
    face->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(face, &ClickLabel::pressed, this, [open](Qt::MouseButton b) {
        if (b == Qt::LeftButton) open();
    });
    faces_.push_back(face);

    if (media::is_picture(item.path) && pictures_decodable()) {
        face->setObjectName(QStringLiteral("picture"));
        face->setFixedSize(look_.picture, look_.picture);
        if (look_.picture_top < 0) {
            col->addStretch(1);
        } else {
            col->addSpacing(look_.picture_top);
        }
        col->addWidget(face, 0, Qt::AlignHCenter);
        col->addSpacing(2);
        // Decoded once, fitted into the square by the one picture reader (on a worker)
        // and drawn centred in it, so a wide or tall picture keeps its shape with the
        // card showing around it; a card dropped by a redraw since is skipped.
        ++loading_;
        const int generation = generation_;
        const int side = look_.picture;
        const int broken_px = look_.broken_px;
        QPointer<ClickLabel> guard(face);
        ThumbnailLoader::instance().request(
            path, QSize(side, side), this, [this, guard, generation, side, broken_px](const QImage& img) {
                if (generation != generation_ || !guard) return;
                --loading_;
                if (img.isNull()) {
                    guard->setObjectName(QStringLiteral("broken_picture"));
                    guard->setFont(theme::font(broken_px));
                    guard->set_full_text(QStringLiteral("🖼️"));
                } else {
                    // The reader only reduces: a small picture is enlarged to the square's
                    // edge too, as every card's picture fills the same width or height.
                    const QSize fitted = img.size().scaled(side, side, Qt::KeepAspectRatio);
                    guard->setPixmap(QPixmap::fromImage(
                        fitted == img.size() ? img : img.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
                }
            });
    } else {
        face->setObjectName(QStringLiteral("kind_icon"));
        face->setFont(theme::font(look_.icon_px));
        face->set_full_text(media::kind_icon(item.path));
        col->addSpacing(look_.icon_top);
        col->addWidget(face, 0, Qt::AlignHCenter);
        col->addSpacing(2);
        if (look_.name) {
            auto* under = new ClickLabel(shortened_name(name), card);
            under->setObjectName(QStringLiteral("file_name"));
            under->setFont(theme::font(8));
            under->setAlignment(Qt::AlignCenter);
            under->setCursor(Qt::PointingHandCursor);
            under->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                     .arg(theme::css(theme::SECONDARY_TEXT)));
            under->setAccessibleName(name);
            connect(under, &ClickLabel::pressed, this, [open](Qt::MouseButton b) {
                if (b == Qt::LeftButton) open();
            });
            col->addWidget(under, 0, Qt::AlignHCenter);
        }
    }

    if (look_.caption) {
        col->addStretch(1);
        auto* text = new QPlainTextEdit(card);
        text->setObjectName(QStringLiteral("caption_box"));
        text->setFixedSize(look_.card.width() - 8, kCaptionHeight);
        text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text->setTabChangesFocus(true);
        text->setPlainText(caption);
        text->setAccessibleName(QStringLiteral("キャプション: ") + name);
        attach_text_context_menu(text);
        text->setFont(theme::font(11));
        col->addWidget(text, 0, Qt::AlignHCenter);
        *box = text;
    } else {
        col->addStretch(1);
    }

    if (look_.remove_button) {
        auto* remove = new QPushButton(QStringLiteral("✕"), card);
        remove->setObjectName(QStringLiteral("remove_button"));
        remove->setAccessibleName(QStringLiteral("削除: ") + name);
        remove->setToolTip(QStringLiteral("削除"));
        remove->setAutoDefault(false);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFont(theme::font(9));
        // White on gray40 and on the darker red reads at 4.5:1 and more.
        remove->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                             " border-radius: %2px; padding: 0px; }"
                                             "QPushButton:hover { background-color: %3; }")
                                  .arg(theme::css("gray40"))
                                  .arg(kRemoveSide / 2)
                                  .arg(theme::css(accent::ERROR_RED)));
        remove->setGeometry(look_.card.width() - 2 - kRemoveSide, 2, kRemoveSide, kRemoveSide);
        remove->raise();
        connect(remove, &QPushButton::clicked, this, [this, item] { remove_item(item); });
    }
    return card;
}

}  // namespace kestrova
