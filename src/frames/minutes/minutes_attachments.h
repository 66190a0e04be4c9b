#pragma once
// How the minutes dialog treats its attachments: each chosen file is copied into
// the record's own folder at once; removing one only takes it off the list. A save
// keeps what is listed and deletes the copies no longer listed; closing without a
// save deletes every copy made in this opening. Only files inside the record's
// folder are ever deleted.
//
// And how the minutes screen's preview opens a file.

#include <QString>
#include <QStringList>
#include <vector>

#include "frames/widgets/attachment_view.h"
#include "store/records.h"

namespace kestrova {

class DataManager;

class MinutesAttachments : public AttachmentPolicy {
public:
    // `initial`: the record's attachments as stored (none for a new record).
    MinutesAttachments(const DataManager& dm, const QString& minutes_id, std::vector<Attachment> initial);

    std::vector<AttachmentItem> items() const override;
    // Copies each file into the record's folder; a failure is told in an "エラー" box
    // and the other files still go in.
    void add(const QStringList& chosen, QWidget* parent) override;
    // Drops every entry of that path, without a question.
    bool remove(const AttachmentItem& item, QWidget* parent) override;
    // A file that does not open is passed over in silence.
    void open(const AttachmentItem& item, QWidget* parent) override;

    const std::vector<Attachment>& current() const { return current_; }
    // The record's folder; "" when its identifier names none (then nothing is copied).
    const QString& folder() const { return folder_; }

    // After the record was stored with current(): deletes the files of stored
    // attachments taken off the list and of copies made and removed in this opening.
    void saved();
    // Closing without a save: deletes every copy made in this opening, and for a
    // record never stored (`keep_folder` false) its folder as well once it is empty.
    void discard(bool keep_folder = true);

private:
    void _delete(const QString& path) const;
    bool _listed(const QString& path) const;

    PathResolver resolve_;
    QString folder_;
    std::vector<Attachment> initial_;
    std::vector<Attachment> current_;
    QStringList copied_;  // every copy made in this opening, listed or not
};

// The minutes screen's preview: the files of one record that exist, opened with
// their default application, else with the desktop's "open" command, else their
// path is shown in a "ファイルパス" box.
class MinutesPreviewFiles : public AttachmentPolicy {
public:
    // `files`: as existing_attachments gives them, each `path` where the file lies now.
    void show(std::vector<Attachment> files) { files_ = std::move(files); }
    std::vector<AttachmentItem> items() const override;
    void add(const QStringList&, QWidget*) override {}
    bool remove(const AttachmentItem&, QWidget*) override { return false; }
    void open(const AttachmentItem& item, QWidget* parent) override;

private:
    std::vector<Attachment> files_;
};

}  // namespace kestrova
