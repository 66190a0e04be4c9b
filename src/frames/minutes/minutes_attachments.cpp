/*
 * Keeps a record's attachments in three lists: initial_ is the state to return to, current_ the
 * one shown and edited, copied_ the files this opening has made. Adding and removing work on
 * current_, while deletion waits for saved() or discard(), after which initial_ and current_ agree
 * again and copied_ is empty. The preview's class has no such bookkeeping: it lists the files it
 * was handed and tries one way after another to open them.
 */
#include "frames/minutes/minutes_attachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/desktop.h"
#include "platform/private_open.h"
#include "store/data_manager.h"
#include "store/minutes_store.h"

namespace kestrova {

// current_ copies from initial_, not from the parameter, which has been moved from by then. This
// needs initial_ to stay declared before current_, as members are initialised in the order of
// declaration.
MinutesAttachments::MinutesAttachments(const DataManager& dm, const QString& minutes_id,
                                       std::vector<Attachment> initial)
    : resolve_(dm.path_resolver()),
      folder_(dm.minutes().minutes_attachments_dir(minutes_id, false)),
      initial_(std::move(initial)),
      current_(initial_) {}

std::vector<AttachmentItem> MinutesAttachments::items() const {
    std::vector<AttachmentItem> out;
    out.reserve(current_.size());
    for (const Attachment& a : current_)
        out.push_back({a.path, copied_.contains(a.path), a.caption, resolve_(a.path), a.shown_name()});
    return out;
}

void MinutesAttachments::add(const QStringList& chosen, QWidget* parent) {
    for (const QString& src : chosen) {
        QString error;
        const std::optional<QString> copy = copy_into_folder(src, folder_, &error);
        if (!copy) {
            platform::show_error(parent, QStringLiteral("エラー"),
                                 QStringLiteral("ファイルの追加に失敗しました:\n") + error);
            continue;
        }
        copied_ << *copy;
        // The copy has a fresh name; the record keeps the one the user chose.
        current_.push_back({*copy, QString(), QFileInfo(src).fileName()});
    }
}

bool MinutesAttachments::remove(const AttachmentItem& item, QWidget*) {
    // The path stays in copied_, which is how saved() and discard() still find a copy that was
    // added and then removed.
    std::erase_if(current_, [&](const Attachment& a) { return a.path == item.path; });
    return true;
}

void MinutesAttachments::open(const AttachmentItem& item, QWidget* parent) {
    if (item.file.isEmpty()) return;
    QString error;
    if (const auto openable = platform::private_open::path_to_open(item.file, item.name, &error))
        platform::desktop().open_path(*openable);
    else
        platform::show_error(parent, QStringLiteral("エラー"), QStringLiteral("ファイルを開けませんでした:\n") + error);
}

bool MinutesAttachments::_listed(const QString& path) const {
    return std::any_of(current_.begin(), current_.end(), [&](const Attachment& a) { return a.path == path; });
}

void MinutesAttachments::_delete(const QString& path) const {
    // The copy where it lies now; a path the document names outside the record's
    // folder is not ours to delete.
    const QString file = resolve_(path);
    // A missing file or a directory fails isFile() and is left alone. A removal that fails is not
    // reported.
    if (is_own_folder(folder_) && is_inside_folder(file, folder_) && QFileInfo(file).isFile()) QFile::remove(file);
}

// With a and b stored, c and d copied in, and b and d taken off the list, this deletes b and d and
// makes a and c the new initial_.
void MinutesAttachments::saved() {
    for (const Attachment& a : initial_) {
        if (!_listed(a.path)) _delete(a.path);
    }
    for (const QString& p : copied_) {
        if (!_listed(p)) _delete(p);
    }
    copied_.clear();
    initial_ = current_;
}

void MinutesAttachments::discard(bool keep_folder) {
    // The copies go before the folder, which can only be removed once they are out of it.
    for (const QString& p : copied_) _delete(p);
    copied_.clear();
    current_ = initial_;
    // rmdir removes only an empty folder and never one behind a link.
    if (!keep_folder && is_own_folder(folder_) && !QFileInfo(folder_).isSymLink()) QDir().rmdir(folder_);
}

std::vector<AttachmentItem> MinutesPreviewFiles::items() const {
    std::vector<AttachmentItem> out;
    out.reserve(files_.size());
    // The path serves both as the key and as the file to open, since show() receives paths that
    // need no resolving.
    for (const Attachment& a : files_) out.push_back({a.path, false, a.caption, a.path, a.shown_name()});
    return out;
}

void MinutesPreviewFiles::open(const AttachmentItem& item, QWidget* parent) {
    QString error;
    const auto openable = platform::private_open::path_to_open(item.file, item.name, &error);
    if (!openable) {
        platform::show_error(parent, QStringLiteral("エラー"), QStringLiteral("ファイルを開けませんでした:\n") + error);
        return;
    }
    // From here on the path given by path_to_open() is used, in the last message too, and not
    // item.file.
    const QString& path = *openable;
    if (platform::desktop().open_path(path)) return;
    // The way a macOS desktop opens a file; no shell, not waited for.
    if (platform::desktop().start_program(QStringLiteral("open"), {path})) return;
    platform::show_info(parent, QStringLiteral("ファイルパス"), QDir::toNativeSeparators(path));
}

}  // namespace kestrova
