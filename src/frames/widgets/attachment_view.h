#pragma once
// The attachment sections of the event and minutes dialogs: a sideways strip of
// photo cards (thumbnail, caption box, "新規" badge), a column of file cards
// (kind icon and name, memo box, "新規" badge), and the minutes' cards of every
// kind side by side (attachment_cards.h).
//
// The widgets draw and keep what the user typed; what an item is, when its file
// is copied and what removing it means belong to the dialog, which passes them in
// as an AttachmentPolicy:
//  - the event dialog holds chosen files as source paths until "保存" and removes
//    stored ones at once after a "削除確認" question;
//  - the minutes dialog copies each chosen file at once, drops items without a
//    question and cleans up its copies when it is cancelled.
//
// Every redraw reads the items afresh from the policy. Caption and memo boxes are
// kept by path: the text typed into a box survives every redraw of its section.

#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QBoxLayout;
class QLabel;

namespace kestrova {

class ClickLabel;

struct AttachmentItem {
    QString path;          // as stored (or as chosen): the item's key for captions and removal
    bool pending = false;  // chosen in this dialog and not yet stored: shown with "新規"
    QString caption;       // the stored caption
    QString file;          // where the file lies now, to read and open; "" when nowhere
    QString name;          // the file's name as the user knows it
};

class AttachmentPolicy {
public:
    virtual ~AttachmentPolicy() = default;
    // What the section shows, in order.
    virtual std::vector<AttachmentItem> items() const = 0;
    // Takes the files chosen in the open dialog (possibly none), in the order given.
    virtual void add(const QStringList& chosen, QWidget* parent) = 0;
    // The user asked to remove `item`; true when the items changed.
    virtual bool remove(const AttachmentItem& item, QWidget* parent) = 0;
    // Opens an item's file with its default application. This one reports a failure
    // in an "エラー" box ("ファイルを開けませんでした:\n…").
    virtual void open(const AttachmentItem& item, QWidget* parent);
};

// The texts of one section.
struct AttachmentTexts {
    QString dialog_title;  // the open dialog's title
    QString filter;        // its named file types in Qt's form
    QString empty_notice;  // shown in place of cards when there are none; "" shows nothing
};

class AttachmentView : public QScrollArea {
    Q_OBJECT
public:
    // Asks for files, hands them to the policy and redraws (also when none were chosen).
    void add_files();
    // Draws every card again from the policy's items.
    void redraw();
    // Asks the policy to remove `item` and redraws when it did.
    void remove_item(const AttachmentItem& item);

    // Whether the section has been drawn at all (a new event's strip waits for its first "＋ 追加").
    bool drawn() const { return drawn_; }
    // The items on screen, card by card.
    const std::vector<AttachmentItem>& shown_items() const { return shown_; }
    const std::vector<QWidget*>& cards() const { return cards_; }
    // The caption box drawn last for `path`, or nullptr.
    QWidget* caption_box(const QString& path) const;
    bool has_caption_box(const QString& path) const { return caption_box(path) != nullptr; }
    // The text of that box without surrounding white space; "" when there is none.
    QString caption_text(const QString& path) const;
    // The items and their captions as they stand (typed text included), one entry
    // per item: to tell whether anything changed since the dialog opened.
    QStringList entered() const;
    // The notice shown when there are no items, or nullptr.
    QLabel* notice() const { return notice_; }

protected:
    AttachmentView(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts, Qt::Orientation flow);

    // Makes one card showing `item` with `caption` in its box, and returns the box in `*box`.
    virtual QWidget* make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) = 0;
    // Space around the notice, above and below, and its text size.
    virtual int notice_margin() const = 0;
    virtual int notice_font_px() const { return 12; }
    // Called before the cards are dropped, and after the new ones are in.
    virtual void about_to_redraw() {}
    virtual void redrawn() {}

    // A green "新規" badge.
    static QLabel* new_badge(QWidget* parent);
    // The text of a caption box (line or multi-line).
    static QString box_text(const QWidget* box);

    AttachmentPolicy& policy_;

private:
    AttachmentTexts texts_;
    QWidget* host_ = nullptr;
    QBoxLayout* layout_ = nullptr;
    QLabel* notice_ = nullptr;
    std::vector<AttachmentItem> shown_;
    std::vector<QWidget*> cards_;
    std::map<QString, QWidget*> boxes_;
    bool drawn_ = false;
};

// Photo cards side by side: a thumbnail fitted into 130 x 130 (left click: view,
// right click: remove), the caption box and, for a pending photo, "新規". A file
// that cannot be decoded (or is gone) shows a red placeholder, which can still be
// removed with a right click.
class PhotoStrip : public AttachmentView {
    Q_OBJECT
public:
    static constexpr QSize THUMB_SIZE{130, 130};
    static constexpr int CARD_WIDTH = 160;

    PhotoStrip(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts);

    // Thumbnails of the present cards still being decoded.
    int thumbnails_loading() const { return loading_; }
    // The thumbnail label of card `i` (its pixmap once decoded).
    ClickLabel* thumbnail(int i) const;

signals:
    // With the item's file (AttachmentItem::file).
    void view_requested(const QString& file);

protected:
    QWidget* make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) override;
    int notice_margin() const override { return 20; }
    void about_to_redraw() override;
    void redrawn() override;

private:
    void _show_unreadable(ClickLabel* thumb);

    int loading_ = 0;
    int generation_ = 0;
    std::vector<ClickLabel*> thumbs_;
};

// File cards one under the other: the kind icon and the file's name (left click:
// open, right click: remove), "新規" for a pending file, and the memo box.
class FileList : public AttachmentView {
    Q_OBJECT
public:
    FileList(QWidget* parent, AttachmentPolicy& policy, AttachmentTexts texts);

protected:
    QWidget* make_card(QWidget* host, const AttachmentItem& item, const QString& caption, QWidget** box) override;
    int notice_margin() const override { return 10; }
};

}  // namespace kestrova
