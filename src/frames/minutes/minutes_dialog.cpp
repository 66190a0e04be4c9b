/*
 * Shows the form for one record of minutes, checks what was entered and stores it as a new or a
 * changed record. The constructor builds the widgets, fills them from a stored record and then
 * takes a snapshot of every field, which reject() compares with the fields at closing to decide
 * whether to ask. _save() stores the record, lets attachments_ delete what is no longer listed,
 * sets saved_ and closes. Every way of closing passes through _clean_up(), where saved_ decides
 * whether the copied files stay and cleaned_ keeps the work from being done twice.
 */
#include "frames/minutes/minutes_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/minutes_store.h"

namespace kestrova {

using theme::label;

namespace {

// The label at index 0 of the event menu, paired with the empty identifier at index 0 of
// event_ids_.
const QString kNoEvent = QStringLiteral("(なし)");
// Qt's file dialog takes each part between ";;" as a filter of its own, so a new file type belongs
// both in the combined first filter and in the one for its kind.
const QString kFilter = QStringLiteral(
    "対応ファイル (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.pdf *.xlsx *.xls *.xlsm *.docx *.doc *.docm);;"
    "画像ファイル (*.jpg *.jpeg *.png *.gif *.bmp *.webp);;"
    "PDFファイル (*.pdf);;"
    "Excelファイル (*.xlsx *.xls *.xlsm);;"
    "Wordファイル (*.docx *.doc *.docm);;"
    "すべてのファイル (*)");

}  // namespace

// attachments_ is built from minutes_id_, so minutes_id_ must stay declared before it. The minutes
// reference is read only while the constructor runs.
MinutesDialog::MinutesDialog(QWidget* owner, DataManager& dm, const Minutes& minutes, std::function<void()> callback)
    : QDialog(owner),
      dm_(dm),
      minutes_id_(minutes ? minutes.id() : new_identifier()),
      is_new_(!minutes),
      callback_(std::move(callback)),
      attachments_(dm, minutes_id_, minutes ? minutes.attachments() : std::vector<Attachment>{}) {
    setObjectName(QStringLiteral("minutes_dialog"));
    // The dialog deletes itself once closed; whoever creates it with new must not delete it or
    // keep the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(minutes ? QStringLiteral("議事録編集") : QStringLiteral("議事録追加"));
    // 660 x 750; on a lower screen no higher than the screen, and its top edge on
    // it, so that the buttons stay within reach.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 660, 750);
    // With 700 pixels available the dialog is 700 high; with 1000 it is 750.
    theme::center_window(this, 660, std::min(750, avail.height()));
    if (screen && y() < avail.y()) move(x(), avail.y());

    _build();
    strip_->redraw();
    if (minutes) _fill(minutes);
    // Taken after _fill() and the first redraw. Any earlier, the loaded values would count as
    // changes, and closing an untouched record would ask about discarding them.
    opened_with_ = _entered();
    title_->setFocus(Qt::OtherFocusReason);  // typing starts in the first field
}

// The date goes in as the text typed, valid or not, so a half-written date counts as a change too.
// The event goes in by its index, and the strip adds its own strings at the end.
QStringList MinutesDialog::_entered() const {
    return QStringList{title_->text(), date_->entry()->text(), QString::number(event_->currentIndex()),
                       content_->toPlainText()}
           << strip_->entered();
}

void MinutesDialog::reject() {
    // QDialog's close event calls reject(), so the close() in _save() comes through here as well,
    // and saved_ then skips the question. Returning without the base call leaves the dialog open
    // with everything typed still in it.
    if (!saved_ && _entered() != opened_with_ && !confirm_discard(this)) return;
    QDialog::reject();  // through done(): the copies made in this opening go
}

// Covers a dialog destroyed without done(), as when its owner is deleted. After done() this does
// nothing.
MinutesDialog::~MinutesDialog() { _clean_up(); }

void MinutesDialog::done(int result) {
    _clean_up();
    QDialog::done(result);
}

void MinutesDialog::_clean_up() {
    if (cleaned_) return;
    cleaned_ = true;
    // A new record that was never stored leaves no folder behind.
    if (!saved_) attachments_.discard(!is_new_);
}

void MinutesDialog::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 20, 0, 12);
    col->setSpacing(0);
    col->addWidget(label(this, QStringLiteral("議事録入力"), 16, true, nullptr, Qt::AlignHCenter));
    col->addSpacing(8);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(32, 0, 32, 0);
    form->setSpacing(0);
    form->addWidget(label(this, QStringLiteral("タイトル *"), 13));
    form->addSpacing(2);
    title_ = text_entry(this, QStringLiteral("title_entry"), QStringLiteral("例: 令和7年度 第1回定例会議事録"));
    title_->setAccessibleName(QStringLiteral("タイトル"));
    form->addWidget(title_);
    form->addSpacing(8);

    auto* date_row = new QHBoxLayout;
    date_row->setSpacing(0);
    QLabel* date_label = label(this, QStringLiteral("日付 *"), 13);
    date_label->setFixedWidth(60);
    date_row->addWidget(date_label);
    date_ = new DateEntry(this);
    date_->setObjectName(QStringLiteral("date_entry"));
    date_row->addWidget(date_);
    date_row->addSpacing(16);
    QLabel* event_label = label(this, QStringLiteral("関連イベント:"), 13);
    event_label->setFixedWidth(90);
    date_row->addWidget(event_label);
    event_ = new QComboBox(this);
    event_->setObjectName(QStringLiteral("event_choice"));
    event_->setFixedWidth(200);
    event_->setFont(theme::font(13));
    event_->addItem(kNoEvent);
    event_ids_ << QString();
    // Each label is added together with its identifier, so index i of the menu means
    // event_ids_[i]. With two events there are three of each, the first standing for no event.
    // _fill() and _save() both rely on this, so the menu must not be sorted or added to on its
    // own.
    for (const Event& e : dm_.events().get_events()) {
        event_->addItem(e.date() + QLatin1Char(' ') + e.title());
        event_ids_ << e.id();
    }
    elide_combo(event_);
    date_row->addWidget(event_);
    date_row->addStretch(1);
    form->addLayout(date_row);

    form->addSpacing(12);
    form->addWidget(label(this, QStringLiteral("議事録内容"), 13));
    QLabel* hint = label(this, QStringLiteral("（議題・決定事項・次回予定などを自由に入力してください）"), 10, false,
                         theme::SECONDARY_TEXT);
    hint->setWordWrap(true);
    form->addWidget(hint);
    col->addLayout(form);
    col->addSpacing(4);

    // The content box takes every spare pixel of the window; the rest keep their height.
    auto* area = new QVBoxLayout;
    area->setContentsMargins(32, 0, 32, 0);
    area->setSpacing(0);
    content_ = new QPlainTextEdit(this);
    content_->setAccessibleName(QStringLiteral("議事録内容"));
    content_->setObjectName(QStringLiteral("content_box"));
    // Tab moves on to the next field instead of putting a tab character into the text.
    content_->setTabChangesFocus(true);
    attach_text_context_menu(content_);
    content_->setFont(theme::font(11));
    content_->setMinimumHeight(60);
    area->addWidget(content_, 1);
    area->addSpacing(4);

    QFrame* panel = look::panel(this, QStringLiteral("attachment_panel"), "gray92", 8);
    auto* pc = new QVBoxLayout(panel);
    pc->setContentsMargins(10, 6, 10, 8);
    pc->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(label(panel, QStringLiteral("📎 添付ファイル"), 12, true));
    head->addSpacing(8);
    auto* panel_hint = new ElidedLabel(QStringLiteral("画像・PDF・Excel・Word対応\u3000クリックで開く"), panel);
    panel_hint->setFont(theme::font(10));
    theme::set_text_colour(panel_hint, theme::SECONDARY_TEXT);
    head->addWidget(panel_hint, 1);
    auto* add = look::button(panel, QStringLiteral("＋ ファイル追加"), QStringLiteral("add_file_button"),
                             QSize(110, 28), look::ButtonKind::Primary, 12);
    connect(add, &QPushButton::clicked, this, &MinutesDialog::_add_files);
    head->addWidget(add);
    pc->addLayout(head);
    pc->addSpacing(2);
    strip_ = new CardStrip(panel, attachments_,
                           {QStringLiteral("添付ファイルを選択"), kFilter,
                            QStringLiteral("ファイルを追加するとここに表示されます（画像・PDF）")},
                           CardStrip::dialog_look());
    strip_->setObjectName(QStringLiteral("attachment_strip"));
    pc->addWidget(strip_);
    area->addWidget(panel);
    col->addLayout(area, 1);

    col->addSpacing(12);
    QPushButton* save = look::dialog_buttons(this, col, 32).save;
    connect(save, &QPushButton::clicked, this, &MinutesDialog::_save);
    look::return_saves(this, save);
}

void MinutesDialog::_fill(const Minutes& m) {
    title_->setText(m.title());
    date_->set(m.date());
    // A linked event that no longer exists leaves "(なし)".
    const QString linked = m.event_id();
    // An empty link is not searched for, since it would match the empty identifier at index 0.
    // With identifiers "", e1, e2 a link to e2 gives 2, and an unknown one gives -1 and leaves the
    // menu at its first choice.
    const qsizetype at = linked.isEmpty() ? -1 : event_ids_.indexOf(linked);
    if (at > 0) event_->setCurrentIndex(int(at));
    content_->setPlainText(m.content());
}

void MinutesDialog::_add_files() { strip_->add_files(); }

// Checks the title and the date before anything is stored; if either fails, the dialog stays open
// and no file is touched.
void MinutesDialog::_save() {
    // Trimmed before the test, so a title of nothing but spaces counts as missing.
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("タイトルを入力してください"));
        return;
    }
    // A date that does not exist is never saved as some other day.
    if (!date_->accept_or_warn()) return;
    const QString date = date_->get();
    // By place, not by label: two events of the same date and title are two choices.
    const int chosen = event_->currentIndex();
    const QString event_id = chosen >= 0 && chosen < event_ids_.size() ? event_ids_[chosen] : QString();
    std::vector<Attachment> files;
    for (const Attachment& a : attachments_.current()) {
        // An attachment without a caption box keeps its stored caption, so saving does not wipe a
        // text the user had no way to see here. The path and the original name pass through
        // unchanged.
        files.push_back({a.path, strip_->has_caption_box(a.path) ? strip_->caption_text(a.path) : a.caption.trimmed(),
                         a.original_name});
    }
    const QString content = content_->toPlainText().trimmed();

    if (is_new_) {
        // Stored under the identifier drawn at opening, because the files already copied lie in
        // the folder that belongs to it.
        dm_.minutes().add_minutes(title, date, content, event_id, files, minutes_id_);
    } else {
        MinutesFields f;
        f.title = title;
        f.date = date;
        f.content = content;
        f.event_id = event_id;
        f.attachments = files;
        dm_.minutes().update_minutes(minutes_id_, f);
    }
    // The record no longer names them: the files taken off the list go now.
    attachments_.saved();
    // Must be set before close(), since reject() and _clean_up() read it on the way out.
    saved_ = true;

    // Copied out because the dialog deletes itself on closing; the call after close() must not
    // depend on a member. An empty callback is skipped, as calling one would throw.
    const std::function<void()> callback = callback_;
    close();
    if (callback) callback();
}

}  // namespace kestrova
