/*
 * Draws the items an AttachmentPolicy supplies as cards in a scroll area, and carries clicks and
 * typed captions back out. Adding and removing go to the policy first and then to redraw(), which
 * saves the typed text, drops the old cards, reads the items afresh and has the subclass build the
 * new ones through make_card(). The caption boxes this returns are kept by path, and that map
 * feeds both the next redraw and entered(). Photo thumbnails can arrive later through a callback,
 * which a generation number ties to the drawing that asked for them. A section stays blank until
 * the first redraw().
 */
#include "frames/widgets/attachment_view.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "frames/theme.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/look.h"
#include "frames/widgets/thumbnail_loader.h"
#include "frames/widgets/ui_helpers.h"
#include "media/file_kinds.h"
#include "platform/desktop.h"
#include "platform/private_open.h"

namespace kestrova {

namespace {

// Takes a widget off the screen at once but deletes it later. A right click on a card reaches
// redraw() from inside that card's own signal, so an immediate delete would destroy the sender,
// and the item its handler captured, while both are still in use.
void discard(QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Photo card, top to bottom: 6 + thumbnail 130 + 2, 2 + caption 62 + 6, badge 14 + 4.
constexpr int kCaptionHeight = 62;
constexpr int kBadgeHeight = 14;
// Adds up to 226. The badge's 14 are counted for stored photos too, so cards with and without a
// badge are equally high.
constexpr int kPhotoCardHeight = 6 + 130 + 2 + 2 + kCaptionHeight + 6 + kBadgeHeight + 4;
// A new event's strip, blank until its first "＋ 追加".
constexpr int kBlankHeight = 24;

}  // namespace

// ---------------------------------------------------------------- AttachmentPolicy

void AttachmentPolicy::open(const AttachmentItem& item, QWidget* parent) {
    // A stored path that leads nowhere (out of the data folder) is named as stored.
    const QString& path = item.file.isEmpty() ? item.path : item.file;
    // Doubles as the result: still empty at the end means nothing to report. When path_to_open()
    // yields no path, the user sees what it wrote here.
    QString error;
    if (item.file.isEmpty() || !QFileInfo::exists(path)) {
        error = QStringLiteral("ファイルが見つかりません: %1").arg(QDir::toNativeSeparators(path));
    } else if (const auto openable = platform::private_open::path_to_open(path, item.name, &error)) {
        // The path opened is the one path_to_open() returned, which need not be the item's own;
        // the message names the item's.
        if (!platform::desktop().open_path(*openable))
            error = QStringLiteral("既定のアプリケーションで開けませんでした: %1").arg(QDir::toNativeSeparators(path));
    }
    if (!error.isEmpty())
        platform::show_error(parent, QStringLiteral("エラー"), QStringLiteral("ファイルを開けませんでした:\n") + error);
}

// ---------------------------------------------------------------- AttachmentView

AttachmentView::AttachmentView(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts,
                               Qt::Orientation flow)
    : QScrollArea(parent), policy_(policy), texts_(std::move(texts)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    if (flow == Qt::Horizontal) {
        // A row of cards is meant to scroll sideways (the window checks know it).
        setProperty("scrolls_sideways", true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it,
    // after its layout is in place.
    host_ = new QWidget;
    host_->setObjectName(QStringLiteral("attachment_host"));
    layout_ = new QBoxLayout(flow == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, host_);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(flow == Qt::Horizontal ? 4 : 3);
    layout_->addStretch(1);
    setWidget(host_);
}

// Knows the two box types the cards here use; anything else, nullptr included, reads as empty. A
// card with another kind of box would lose its typed text on redraw unless it is added here.
QString AttachmentView::box_text(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(box)) return text->toPlainText();
    return {};
}

QWidget* AttachmentView::caption_box(const QString& path) const {
    const auto it = boxes_.find(path);
    return it == boxes_.end() ? nullptr : it->second;
}

// Asks the policy rather than shown_, so it also works before the first drawing, when the stored
// captions stand in for the boxes. Both sources are trimmed, so drawing alone changes no entry: a
// stored " sea " for a.jpg gives "a.jpg", a line break and "sea" before and after.
QStringList AttachmentView::entered() const {
    QStringList out;
    for (const AttachmentItem& item : policy_.items())
        out << item.path + QLatin1Char('\n') + (has_caption_box(item.path) ? caption_text(item.path) : item.caption.trimmed());
    return out;
}

QString AttachmentView::caption_text(const QString& path) const {
    const QWidget* box = caption_box(path);
    return box ? box_text(box).trimmed() : QString();
}

// The redraw is unconditional so that a cancelled first choice still turns the blank section into
// its notice.
void AttachmentView::add_files() {
    const QStringList chosen = platform::desktop().open_file_names(window(), texts_.dialog_title, texts_.filter);
    policy_.add(chosen, window());
    redraw();
}

// `item` must not be used after redraw(): it may refer into shown_, which is cleared there.
void AttachmentView::remove_item(const AttachmentItem& item) {
    if (policy_.remove(item, window())) redraw();
}

void AttachmentView::redraw() {
    drawn_ = true;
    // What was typed, by path; the box drawn last for a path wins.
    std::map<QString, QString> typed;
    // Must run before the boxes are dropped. Text is carried over from one drawing to the next, so
    // an item that is missing from a drawing loses what was typed for it and comes back with its
    // stored caption.
    for (const auto& [path, box] : boxes_) typed[path] = box_text(box).trimmed();

    // Subclasses forget their pointers into the old cards here, before those are discarded.
    about_to_redraw();
    boxes_.clear();
    for (QWidget* c : cards_) discard(c);
    cards_.clear();
    shown_.clear();
    if (notice_) {
        discard(notice_);
        notice_ = nullptr;
    }
    while (layout_->count() > 0) delete layout_->takeAt(0);

    shown_ = policy_.items();
    if (shown_.empty() && texts_.empty_notice.isEmpty()) {
        redrawn();
        return;
    }
    if (shown_.empty()) {
        notice_ = theme::label(host_, texts_.empty_notice, notice_font_px(), false, theme::SECONDARY_TEXT);
        notice_->setObjectName(QStringLiteral("empty_notice"));
        notice_->setWordWrap(true);
        notice_->setContentsMargins(0, notice_margin(), 0, notice_margin());
        layout_->addWidget(notice_, 1);
        redrawn();
        return;
    }
    for (const AttachmentItem& item : shown_) {
        // Looked up by presence, not by content: a caption the user emptied stays empty instead of
        // falling back to the stored one.
        const auto remembered = typed.find(item.path);
        const QString caption = remembered != typed.end() ? remembered->second : item.caption;
        QWidget* box = nullptr;
        QWidget* card = make_card(host_, item, caption, &box);
        layout_->addWidget(card);
        cards_.push_back(card);
        // A card may leave `box` null when it has no caption; entered() then uses the stored
        // caption for that path.
        if (box) boxes_[item.path] = box;
    }
    // Takes up the spare room behind the last card, so that the cards stay together at the start.
    layout_->addStretch(1);
    redrawn();
}

QLabel* AttachmentView::new_badge(QWidget* parent) {
    QLabel* badge = theme::label(parent, QStringLiteral("新規"), 8, true, nullptr, Qt::AlignCenter);
    badge->setObjectName(QStringLiteral("new_badge"));
    badge->setStyleSheet(QStringLiteral("color: white; background-color: %1; border-radius: 4px; padding: 0px 6px;")
                             .arg(theme::css(accent::GREEN)));
    // Fixed to the height that kPhotoCardHeight counts on.
    badge->setFixedHeight(kBadgeHeight);
    return badge;
}

// ---------------------------------------------------------------- PhotoStrip

PhotoStrip::PhotoStrip(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts)
    : AttachmentView(parent, policy, std::move(texts), Qt::Horizontal) {
    setObjectName(QStringLiteral("photo_strip"));
    setFixedHeight(kBlankHeight);
}

// The 4 added to the card height is the host layout's margin, 2 above and 2 below. Room for the
// scroll bar is kept even while it is hidden, so the strip does not change height when it appears.
void PhotoStrip::redrawn() {
    // A whole card and the scroll bar under it; only the notice needs less.
    setFixedHeight(cards().empty() ? notice()->sizeHint().height() + 4
                                   : kPhotoCardHeight + 4 + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// Index `i` matches cards(), since make_card() adds one label per card; out of range gives
// nullptr.
ClickLabel* PhotoStrip::thumbnail(int i) const {
    return i >= 0 && i < int(thumbs_.size()) ? thumbs_[size_t(i)] : nullptr;
}

void PhotoStrip::about_to_redraw() {
    // Decodes still under way for the old cards no longer count.
    ++generation_;
    // Starts again from zero because callbacks of an older generation return before they count
    // down.
    loading_ = 0;
    thumbs_.clear();
}

// The pixmap is emptied before the text is set: a QLabel holds one or the other, and the reverse
// order would wipe the text.
void PhotoStrip::_show_unreadable(ClickLabel* thumb) {
    thumb->setObjectName(QStringLiteral("thumbnail_error"));
    thumb->setPixmap(QPixmap());
    thumb->set_full_text(QStringLiteral("⚠️\n読込\nエラー"));
    thumb->setFont(theme::font(10));
    thumb->setStyleSheet(
        QStringLiteral("color: %1; background-color: #f0f0f0; padding: 20px 0px;").arg(theme::css(accent::ERROR_RED)));
    // Nothing to view, but a broken or missing photo must still be removable.
    thumb->setProperty("unreadable", true);
}

QWidget* PhotoStrip::make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) {
    QFrame* card = look::panel(host, QStringLiteral("photo_card"), "white", 8);
    card->setFixedSize(CARD_WIDTH, kPhotoCardHeight);
    const QString& name = item.name;
    card->setAccessibleName(name);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(4, 6, 4, 4);
    col->setSpacing(0);

    auto* thumb = new ClickLabel(QString(), card);
    thumb->setObjectName(QStringLiteral("thumbnail"));
    thumb->setFixedSize(THUMB_SIZE);
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setStyleSheet(QStringLiteral("background-color: #f0f0f0; border: none;"));
    thumb->setAccessibleName(name);
    thumb->setToolTip(name);
    col->addWidget(thumb, 0, Qt::AlignHCenter);
    thumbs_.push_back(thumb);
    // `item` is captured by copy, as the reference points into shown_, which the next redraw
    // clears.
    connect(thumb, &ClickLabel::pressed, this, [this, thumb, item](Qt::MouseButton b) {
        if (b == Qt::LeftButton && !thumb->property("unreadable").toBool()) emit view_requested(item.file);
        if (b == Qt::RightButton) remove_item(item);
    });

    // Answered at once when the file was decoded before (or found unreadable), else
    // from a worker; only while this strip lives, and a card dropped by a redraw since
    // is skipped. Even the header is read on the worker: with EXIF it costs
    // milliseconds a file.
    ++loading_;
    // The count went up before the request because the answer can come while request() is still
    // running.
    const int generation = generation_;
    QPointer<ClickLabel> guard(thumb);
    ThumbnailLoader::instance().request(item.file, THUMB_SIZE, this, [this, guard, generation](const QImage& img) {
        // Both tests are needed. A label dropped by redraw() lives on until its deferred deletion,
        // so `guard` alone would let a late answer through; the generation already differs by
        // then.
        if (generation != generation_ || !guard) return;
        --loading_;
        if (img.isNull()) {
            _show_unreadable(guard.data());
        } else {
            guard->setPixmap(QPixmap::fromImage(img));
        }
    });
    col->addSpacing(2 + 2);

    auto* text = new QPlainTextEdit(card);
    text->setObjectName(QStringLiteral("caption_box"));
    // The card's width less its side margins of 4 each: 160 - 8 = 152.
    text->setFixedSize(CARD_WIDTH - 8, kCaptionHeight);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setPlainText(caption);
    text->setAccessibleName(QStringLiteral("キャプション: ") + name);
    attach_text_context_menu(text);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    *box = text;

    if (item.pending) col->addWidget(new_badge(card), 0, Qt::AlignHCenter);
    // Absorbs the badge's space when there is no badge, keeping the rest at the top.
    col->addStretch(1);
    return card;
}

// ---------------------------------------------------------------- FileList

FileList::FileList(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts)
    : AttachmentView(parent, policy, std::move(texts), Qt::Vertical) {
    setObjectName(QStringLiteral("file_list"));
    // Stays at this height however many files there are; longer lists scroll.
    setFixedHeight(110);
}

// Builds a row with the name, and a badge under it if pending, on the left and the memo box on the
// right. A left click goes to the policy's open(), where a photo card emits a signal instead.
QWidget* FileList::make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) {
    QFrame* card = look::panel(host, QStringLiteral("file_card"), "white", 8);
    const QString& name = item.name;
    card->setAccessibleName(name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    // Cut in the middle, so that the extension stays in sight.
    auto* line = new ClickLabel(media::kind_icon(item.path) + QStringLiteral("  ") + name, card, Qt::ElideMiddle);
    line->setObjectName(QStringLiteral("file_name"));
    line->setFont(theme::font(12));
    line->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css("gray10")));
    connect(line, &ClickLabel::pressed, this, [this, item](Qt::MouseButton b) {
        if (b == Qt::LeftButton) policy_.open(item, window());
        if (b == Qt::RightButton) remove_item(item);
    });
    left->addWidget(line);
    if (item.pending) left->addWidget(new_badge(card), 0, Qt::AlignLeft);
    // The name column takes the width that the fixed memo box leaves, and a longer name is elided.
    row->addLayout(left, 1);

    auto* memo = new QLineEdit(caption, card);
    memo->setObjectName(QStringLiteral("memo_box"));
    memo->setFixedWidth(200);
    memo->setPlaceholderText(QStringLiteral("メモ（任意）"));
    memo->setAccessibleName(QStringLiteral("メモ: ") + name);
    attach_text_context_menu(memo);
    row->addWidget(memo, 0, Qt::AlignVCenter);
    *box = memo;
    return card;
}

}  // namespace kestrova
