#pragma once
// EventDialog: one event's title, date, place, description, activity log,
// assignees, photos and files. Photos and files chosen here stay source paths
// until "保存"; the save then stores the event and hands them to the store, all
// in one write of the document.

#include <QDialog>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "frames/events/event_attachments.h"
#include "store/records.h"

class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrova {

class DataManager;
class DateEntry;
class FileList;
class PhotoStrip;

class EventDialog : public QDialog {
    Q_OBJECT
public:
    // `event` invalid for a new event; `initial_date` ("YYYY-MM-DD") only for a new one.
    EventDialog(QWidget* owner, DataManager& dm, const Event& event, std::function<void()> callback,
                const QString& initial_date = QString());

    void _save();
    void _print();
    void _export_pdf();
    void _add_photos();
    void _add_pdfs();
    void _view_photo(const QString& file);

    // キャンセル, Escape and the close button: asks first when anything was changed.
    void reject() override;

    const QString& event_id() const { return event_id_; }
    PhotoStrip* photo_strip() const { return photos_; }
    FileList* file_list() const { return files_; }
    const EventAttachments& photo_policy() const { return photo_policy_; }
    const EventAttachments& pdf_policy() const { return pdf_policy_; }
    // The assignees: active members, 五十音順, each a checkable row whose
    // Qt::UserRole is the member id; the search above it hides rows.
    QListWidget* assignee_list() const { return assignees_; }
    QLineEdit* assignee_search() const { return assignee_search_; }

private:
    void _build();
    void _fill(const Event& e);
    // Every field as it stands, to compare with what the dialog opened with.
    QStringList _entered() const;

    DataManager& dm_;
    QString event_id_;
    std::function<void()> callback_;
    EventAttachments photo_policy_;
    EventAttachments pdf_policy_;
    // Assignees stored on the event who have no check box (retired or deleted
    // members): a save keeps them.
    QStringList unlisted_assignees_;

    QLineEdit* title_ = nullptr;
    DateEntry* date_ = nullptr;
    QLineEdit* location_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPlainTextEdit* activity_log_ = nullptr;
    PhotoStrip* photos_ = nullptr;
    FileList* files_ = nullptr;
    QLineEdit* assignee_search_ = nullptr;
    QListWidget* assignees_ = nullptr;
    QStringList opened_with_;
};

}  // namespace kestrova
