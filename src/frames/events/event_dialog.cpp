/*
 * Shows one event for adding or editing and writes it to the store. The constructor builds the
 * widgets, fills them and then takes a snapshot of the fields, in that order, because reject()
 * compares against the snapshot to decide whether to ask before closing. The photo strip and the
 * file list each work on an EventAttachments policy that joins stored entries with waiting paths.
 * _save() checks title and date, stores the event so that there is an id, adds captions and
 * waiting files under it, then closes and runs the callback. Printing and PDF output read the
 * stored record, not the fields.
 */
#include "frames/events/event_dialog.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/events/photo_viewer.h"
#include "frames/members/member_rows.h"
#include "frames/theme.h"
#include "frames/widgets/attachment_view.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

// The member id and the folded texts a search matches, on each row of the list.
constexpr int kIdRole = Qt::UserRole;
constexpr int kSearchRole = Qt::UserRole + 1;
constexpr int kReadingRole = Qt::UserRole + 2;

QString item_id(const QListWidgetItem* item) { return item->data(kIdRole).toString(); }
bool is_ticked(const QListWidgetItem* item) { return item->checkState() == Qt::Checked; }

const QString kPhotoFilter = QStringLiteral("画像ファイル (*.png *.jpg *.jpeg *.gif *.bmp *.webp)");
// Qt splits the filters at ";;" and preselects the first, so the dialog opens with the PDF, Excel
// and Word patterns together.
const QString kFileFilter = QStringLiteral(
    "対応ファイル (*.pdf *.xlsx *.xls *.xlsm *.docx *.doc *.docm);;"
    "PDFファイル (*.pdf);;"
    "Excelファイル (*.xlsx *.xls *.xlsm);;"
    "Wordファイル (*.docx *.doc *.docm);;"
    "すべてのファイル (*)");

}  // namespace

// event_id_ is declared before the two policies in the class, so it is initialised before they
// receive it; moving it below them in the header would hand them a string not yet constructed. An
// invalid event leaves the id empty, which is how the rest of the dialog tells a new event from a
// stored one.
EventDialog::EventDialog(QWidget* owner, DataManager& dm, const Event& event, std::function<void()> callback,
                         const QString& initial_date)
    : QDialog(owner),
      dm_(dm),
      event_id_(event ? event.id() : QString()),
      callback_(std::move(callback)),
      photo_policy_(dm, EventAttachments::Kind::photos, event_id_),
      pdf_policy_(dm, EventAttachments::Kind::pdfs, event_id_) {
    setObjectName(QStringLiteral("event_dialog"));
    // EventFrame creates the dialog with new and show() and keeps no pointer to it, so the dialog
    // has to delete itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(event ? QStringLiteral("イベント編集") : QStringLiteral("イベント追加"));
    setMinimumSize(500, 400);
    // 620 x 720, or as high as the screen allows so that the buttons stay on it.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 620, 720);
    // The height is kept between 400 and 720: with 1040 pixels available it is 720, with 680 it is
    // 680, and with 350 it is 400, the minimum set above.
    theme::center_window(this, 620, std::min(720, std::max(400, avail.height())));
    // If centring put the top edge above the usable area, the dialog moves down so that its title
    // bar can be reached.
    if (screen && y() < avail.y()) move(x(), avail.y());

    _build();
    if (event) {
        _fill(event);
    } else if (!initial_date.isEmpty()) {
        date_->set(initial_date);
    }
    // Taken after filling, so a stored event's values or a preset date do not count as changes. A
    // snapshot taken earlier would make reject() ask about a dialog nobody touched.
    opened_with_ = _entered();
    title_->setFocus(Qt::OtherFocusReason);  // typing starts in the first field
}

// Flattens the dialog's state into a list of strings, so that two states can be compared with one
// operator. What is put back as it was gives the same list again: a tick set and cleared, or a
// file chosen and then removed, leaves nothing to ask about.
QStringList EventDialog::_entered() const {
    QStringList out{title_->text(), date_->entry()->text(), location_->text(), description_->toPlainText(),
                    activity_log_->toPlainText()};
    for (int i = 0; i < assignees_->count(); ++i) {
        const QListWidgetItem* item = assignees_->item(i);
        // An unticked row adds an empty string instead of nothing, so each row keeps its place in
        // the list.
        out << (is_ticked(item) ? item_id(item) : QString());
    }
    // Photos and files: the chosen ones not stored yet and the captions edited. A
    // stored one removed here is gone from the store already: nothing to discard.
    auto unsaved = [&out](const AttachmentView* view, const EventAttachments& policy) {
        out << policy.pending();
        // A caption is listed when its box differs from the stored text, so an unedited entry adds
        // nothing. Entries without a caption box are skipped, as there is no edit to read.
        for (const Attachment& a : policy.stored())
            if (view->has_caption_box(a.path) && view->caption_text(a.path) != a.caption.trimmed())
                out << a.path + QLatin1Char('\n') + view->caption_text(a.path);
        // The marker ends each group, so the same path counts differently as a photo and as a
        // file: a waiting a.pdf among the photos gives "a.pdf", "--", "--", among the files "--",
        // "a.pdf", "--".
        out << QStringLiteral("--");
    };
    unsaved(photos_, photo_policy_);
    unsaved(files_, pdf_policy_);
    return out;
}

// Returning without calling QDialog::reject() leaves the dialog open with its contents. _save()
// closes through accept() instead, so a save does not meet this question.
void EventDialog::reject() {
    if (_entered() != opened_with_ && !confirm_discard(this)) return;
    QDialog::reject();
}

void EventDialog::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 10);
    col->setSpacing(0);
    QLabel* heading = label(this, QStringLiteral("イベント情報"), 16, true, nullptr, Qt::AlignHCenter);
    col->addWidget(heading);
    col->addSpacing(4 + 4);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("event_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("event_form"));
    auto* form = new QVBoxLayout(inner);
    form->setContentsMargins(20, 0, 20, 4);
    form->setSpacing(2);

    // This helper and the three after it append to `form` when called, so the order of the calls
    // below is the order on screen.
    auto field_label = [&](const QString& text) {
        form->addSpacing(8);
        form->addWidget(label(inner, text, 12));
    };
    auto text_box = [&](const char* name) {
        auto* box = new QPlainTextEdit(inner);
        box->setObjectName(QLatin1String(name));
        box->setFixedHeight(70);
        // Without this, Tab would type a tab character into the box and keep the keyboard focus in
        // it.
        box->setTabChangesFocus(true);
        attach_text_context_menu(box);
        form->addWidget(box);
        return box;
    };
    auto section_header = [&](const QString& text, const char* button_name, int above) {
        form->addSpacing(above);
        auto* row = new QHBoxLayout;
        row->addWidget(label(inner, text, 12));
        row->addStretch(1);
        auto* add = look::button(inner, QStringLiteral("＋ 追加"), QLatin1String(button_name), QSize(80, 28),
                                 look::ButtonKind::Primary, 12);
        row->addWidget(add);
        form->addLayout(row);
        return add;
    };
    auto hint = [&](const QString& text) {
        QLabel* l = label(inner, text, 10, false, "gray35");
        l->setWordWrap(true);
        form->addWidget(l);
    };

    field_label(QStringLiteral("タイトル *"));
    title_ = text_entry(inner, QStringLiteral("title_entry"), QStringLiteral("例: 第1回総会"));
    title_->setAccessibleName(QStringLiteral("タイトル"));
    form->addWidget(title_);
    field_label(QStringLiteral("日付 *"));
    date_ = new DateEntry(inner);
    date_->setObjectName(QStringLiteral("date_entry"));
    form->addWidget(date_, 0, Qt::AlignLeft);
    field_label(QStringLiteral("場所"));
    location_ = text_entry(inner, QStringLiteral("location_entry"), QStringLiteral("例: 体育館"));
    location_->setAccessibleName(QStringLiteral("場所"));
    form->addWidget(location_);
    field_label(QStringLiteral("内容・説明"));
    description_ = text_box("description_box");
    description_->setAccessibleName(QStringLiteral("内容・説明"));
    field_label(QStringLiteral("活動記録・メモ"));
    activity_log_ = text_box("activity_log_box");
    activity_log_->setAccessibleName(QStringLiteral("活動記録・メモ"));

    QPushButton* add_photo = section_header(QStringLiteral("📷 写真・画像"), "add_photo_button", 10);
    connect(add_photo, &QPushButton::clicked, this, &EventDialog::_add_photos);
    hint(QStringLiteral("クリックで拡大表示 ／ 右クリックで削除"));
    form->addSpacing(4);
    photos_ = new PhotoStrip(inner, photo_policy_,
                             {QStringLiteral("写真・画像を選択"), kPhotoFilter,
                              QStringLiteral("写真がありません。「＋ 追加」で追加してください。")});
    // The strip passes the file that was clicked; _view_photo() puts the other photos around it.
    connect(photos_, &PhotoStrip::view_requested, this, &EventDialog::_view_photo);
    form->addWidget(photos_);

    QPushButton* add_file = section_header(QStringLiteral("📎 添付ファイル"), "add_file_button", 12);
    connect(add_file, &QPushButton::clicked, this, &EventDialog::_add_pdfs);
    hint(QStringLiteral("PDF・Excel・Word対応\u3000クリックで開く ／ 右クリックで削除"));
    form->addSpacing(4);
    files_ = new FileList(inner, pdf_policy_,
                          {QStringLiteral("添付ファイルを選択"), kFileFilter,
                           QStringLiteral("PDFがありません。「＋ 追加」で追加してください。")});
    form->addWidget(files_);

    field_label(QStringLiteral("担当者（複数選択可）"));
    // One Tab stop for the whole list (Space ticks the row in focus), and a search
    // above it: a large school lists hundreds of families.
    assignee_search_ = new QLineEdit(inner);
    assignee_search_->setObjectName(QStringLiteral("assignee_search"));
    assignee_search_->setPlaceholderText(QStringLiteral("🔍 名前・ふりがなで絞り込み"));
    assignee_search_->setAccessibleName(QStringLiteral("担当者の検索"));
    assignee_search_->setClearButtonEnabled(true);
    assignee_search_->setFont(theme::font(12));
    form->addWidget(assignee_search_);
    form->addSpacing(2);
    assignees_ = new QListWidget(inner);
    assignees_->setObjectName(QStringLiteral("assignee_list"));
    assignees_->setAccessibleName(QStringLiteral("担当者"));
    assignees_->setFixedHeight(120);
    assignees_->setFont(theme::font(12));
    assignees_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    assignees_->setTextElideMode(Qt::ElideRight);
    assignees_->setUniformItemSizes(true);
    std::vector<Member> members = dm_.members().get_members(true);
    sort_by_reading(members);  // 五十音順 where readings exist, as the member list
    const auto department_name = [this](const Member& m) {
        return dm_.departments().get_department_name(m.department_id());
    };
    // A row shows the parent's name with the children in brackets. The tooltip repeats the text
    // because a long row is cut with an ellipsis and the horizontal scroll bar is off.
    for (const Member& m : members) {
        const QString text =
            m.parent_name() + QStringLiteral("（") + MemberStore::get_children_display(m) + QStringLiteral("）");
        auto* item = new QListWidgetItem(text, assignees_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box when the item has a check state as well as the checkable flag, so
        // the state is set even though it is the unticked one.
        item->setCheckState(Qt::Unchecked);
        item->setToolTip(text);
        item->setData(kIdRole, m.id());
        // The search texts are computed once here and kept on the row, so typing in the search box
        // needs no lookup in the stores.
        item->setData(kSearchRole, member_search_text(m, department_name(m)));
        item->setData(kReadingRole, member_reading_text(m));
    }
    // Filtering hides rows and never removes them, and it leaves their ticks alone. _entered() and
    // _save() walk through hidden rows too, so an assignee ticked before a search is still saved
    // while the search hides the row.
    connect(assignee_search_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        const QString query = fold_member_query(typed.trimmed());
        for (int i = 0; i < assignees_->count(); ++i) {
            QListWidgetItem* item = assignees_->item(i);
            item->setHidden(!member_search_matches(item->data(kSearchRole).toString(),
                                                   item->data(kReadingRole).toString(), query));
        }
    });
    form->addWidget(assignees_);
    form->addStretch(1);

    scroll->setWidget(inner);
    col->addWidget(scroll, 1);

    // Buttons: 印刷 and 共有用PDF at the left for a stored event; キャンセル and 保存 at the right.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 10, 20, 0);
    buttons->setSpacing(4);
    // Both outputs look the event up by its id, so a new event, which has none, does not get these
    // buttons.
    if (!event_id_.isEmpty()) {
        auto* print = look::button(this, QStringLiteral("🖨️ 印刷"), QStringLiteral("print_button"), QSize(90, 32));
        theme::style_button(print, QLatin1String(accent::PRINT), QLatin1String(accent::PRINT_HOVER));
        connect(print, &QPushButton::clicked, this, &EventDialog::_print);
        buttons->addWidget(print);
        auto* share = look::button(this, QStringLiteral("📤 共有用PDF"), QStringLiteral("pdf_button"), QSize(120, 32));
        theme::style_button(share, QLatin1String(accent::GREEN), QLatin1String(accent::GREEN_HOVER));
        connect(share, &QPushButton::clicked, this, &EventDialog::_export_pdf);
        buttons->addWidget(share);
    }
    QPushButton* save = look::dialog_buttons(this, buttons).save;
    connect(save, &QPushButton::clicked, this, &EventDialog::_save);
    look::return_saves(this, save);
    col->addLayout(buttons);

    // A new event shows the file list's notice at once; its photo strip stays
    // blank until "＋ 追加" is first used.
    files_->redraw();
}

// Needs the widgets and assignee rows made by _build(). Besides filling the fields, it sets aside
// the assignees that have no row, for _save() to add again.
void EventDialog::_fill(const Event& e) {
    title_->setText(e.title());
    date_->set(e.date());
    location_->setText(e.location());
    description_->setPlainText(e.description());
    activity_log_->setPlainText(e.activity_log());
    QSet<QString> listed;
    const QStringList ids = e.assignee_ids();
    for (int i = 0; i < assignees_->count(); ++i) {
        QListWidgetItem* item = assignees_->item(i);
        listed.insert(item_id(item));
        item->setCheckState(ids.contains(item_id(item)) ? Qt::Checked : Qt::Unchecked);
    }
    for (const QString& id : ids) {
        // With rows m1 and m2 and a stored event assigned to m1 and m9, m1 is ticked and m9 is
        // kept here. An id stored twice is kept once.
        if (!listed.contains(id) && !unlisted_assignees_.contains(id)) unlisted_assignees_ << id;
    }
    // Stored attachments are drawn here; their caption boxes must exist before the constructor
    // takes its snapshot of the fields.
    photos_->redraw();
    files_->redraw();
}

void EventDialog::_add_photos() { photos_->add_files(); }
void EventDialog::_add_pdfs() { files_->add_files(); }

// Builds two parallel lists, paths and names, in which the same index means the same photo. They
// hold the stored photos first and then the waiting ones, so a photo can be viewed before it is
// saved.
void EventDialog::_view_photo(const QString& file) {
    QStringList files, names;
    for (const AttachmentItem& item : photo_policy_.items()) {
        files << item.file;
        names << item.name;
    }
    // The viewer is a child of this dialog. The dialog is application modal, and a window that
    // does not descend from it would get no input while it is open.
    auto* viewer = new PhotoViewer(this, file, files, names);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    viewer->setFocus();
}

// Title and date are checked before the store is touched, so a rejected entry changes nothing and
// leaves the dialog open. After that the save runs to its end: a file that cannot be added is
// reported, but it stops neither the other files nor the closing of the dialog.
void EventDialog::_save() {
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("タイトルを入力してください"));
        return;
    }
    // A date that does not exist is never saved as some other day.
    if (!date_->accept_or_warn()) return;
    EventFields fields;
    fields.title = title;
    fields.date = date_->get();
    fields.description = description_->toPlainText().trimmed();
    fields.activity_log = activity_log_->toPlainText().trimmed();
    QStringList assignees;
    // Collects the ticked rows in list order, hidden ones included; the assignees without a row
    // follow. If the stored ids were m1 and m9, where m9 has no row, and the user unticks m1 and
    // ticks m2, the result is m2, m9.
    for (int i = 0; i < assignees_->count(); ++i) {
        if (is_ticked(assignees_->item(i))) assignees << item_id(assignees_->item(i));
    }
    // Members without a check box (retired, deleted) stay in charge of a past event.
    for (const QString& id : unlisted_assignees_) {
        if (!assignees.contains(id)) assignees << id;
    }
    fields.assignee_ids = assignees;
    fields.location = location_->text().trimmed();

    struct Failure {
        QString title;
        QString text;
    };
    // Failures are gathered during the save and shown after it, so no message box waits for an
    // answer in the middle of the store operations.
    std::vector<Failure> failures;
    auto failed = [&](const char* box_title, const QString& source, const QString& error) {
        // The two-argument arg() fills both places in one pass, so a file name that itself
        // contains "%2" is not replaced by the error text.
        failures.push_back({QString::fromUtf8(box_title),
                            QStringLiteral("%1 の保存に失敗:\n%2").arg(QFileInfo(source).fileName(), error)});
    };
    {
        // The event, its captions, photos and files: one write of the document.
        DataManager::DeferredSave once(dm_);
        // A new event gets its id from add_event(), and the attachments below are added under that
        // id. The member event_id_ stays empty, so later checks of it still tell that the event
        // was new.
        QString id = event_id_;
        if (id.isEmpty()) {
            id = dm_.events()
                     .add_event(title, *fields.date, *fields.description, assignees, *fields.location,
                                *fields.activity_log)
                     .id();
        } else {
            dm_.events().update_event(id, fields);
            // Runs before the waiting photos are added, so stored() lists just the older ones. It
            // returns a list of its own, which the store calls in the loop do not disturb. Photos
            // without a caption box keep their stored caption.
            for (const Attachment& a : photo_policy_.stored()) {
                if (photos_->has_caption_box(a.path))
                    dm_.events().update_photo_caption(id, a.path, photos_->caption_text(a.path));
            }
        }
        for (const QString& src : photo_policy_.pending()) {
            QString error;
            // The caption box of a waiting photo is found by its source path, since the photo has
            // no stored path yet.
            if (!dm_.events().add_photo_to_event(id, src, photos_->caption_text(src), &error))
                failed("写真保存エラー", src, error);
        }
        // A new event skips this, as it has no files from before; its waiting files get their
        // captions in the loop below.
        if (!event_id_.isEmpty()) {
            for (const Attachment& a : pdf_policy_.stored()) {
                if (files_->has_caption_box(a.path))
                    dm_.events().update_pdf_caption(id, a.path, files_->caption_text(a.path));
            }
        }
        for (const QString& src : pdf_policy_.pending()) {
            QString error;
            if (!dm_.events().add_pdf_to_event(id, src, files_->caption_text(src), &error))
                failed("PDF保存エラー", src, error);
        }
    }
    // `once` has gone out of scope by now, so the deferred write is not held back while the user
    // reads the warnings.
    for (const Failure& f : failures) platform::show_warning(this, f.title, f.text);

    // accept() starts the deletion of this dialog because of WA_DeleteOnClose, so the callback is
    // copied to a local first and does not depend on the member. It runs last, when the store
    // already holds the saved event and the caller can redraw from it.
    const std::function<void()> callback = callback_;
    accept();
    if (callback) callback();
}

// Prints the event as stored: edits in the fields that are not saved yet do not appear. If the
// event is no longer in the store, nothing happens.
void EventDialog::_print() {
    const Event e = dm_.events().get_event_by_id(event_id_);
    if (!e) return;
    const OutputResult r = print_generator::print_event_report(e, dm_.members().get_members(),
                                                               dm_.settings().get_settings(), dm_.path_resolver());
    if (r.status == OutputResult::Status::failed || r.status == OutputResult::Status::no_pdf_library)
        platform::show_error(this, QStringLiteral("印刷エラー"), r.error);
    tell_export_notice(this, dm_, r);
}

// Like _print(), this works from the stored record and does nothing when it is gone. A failed run
// and a lacking PDF library differ in the title of the error box, and the notice call at the end
// is made for every status.
void EventDialog::_export_pdf() {
    const Event e = dm_.events().get_event_by_id(event_id_);
    if (!e) return;
    const OutputResult r = pdf_generator::export_event_report_pdf(
        e, dm_.members().get_members(), dm_.settings().get_settings(), pdf_generator::Mode::share, this);
    if (r.status == OutputResult::Status::failed) {
        platform::show_error(this, QStringLiteral("PDF出力エラー"), r.error);
    } else if (r.status == OutputResult::Status::no_pdf_library) {
        platform::show_error(this, QStringLiteral("エラー"), r.error);
    }
    tell_export_notice(this, dm_, r);
}

}  // namespace kestrova
