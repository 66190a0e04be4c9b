#pragma once
// Events with their photos, files and attendance, a face over the store (DataManager).

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

// Only the set fields are merged.
struct EventFields {
    std::optional<QString> title;
    std::optional<QString> date;
    std::optional<QString> description;
    std::optional<QString> activity_log;
    std::optional<QStringList> assignee_ids;
    std::optional<QString> location;
};

// What goes with an event when it is deleted.
struct EventDeletion {
    int photos = 0;                // entries of `photos`
    int files = 0;                 // entries of `pdfs`
    std::vector<Minutes> minutes;  // the linked minutes, in stored order
};

class EventStore {
public:
    explicit EventStore(DataManager& dm) : dm_(dm) {}

    std::vector<Event> get_events(std::optional<int> year = std::nullopt) const;
    Event add_event(const QString& title, const QString& date, const QString& description = QString(),
                    const QStringList& assignee_ids = {}, const QString& location = QString(),
                    const QString& activity_log = QString());
    bool update_event(const QString& id, const EventFields& fields);
    // Removes the event and its linked minutes, with the folders of both.
    void delete_event(const QString& id);
    EventDeletion preview_delete_event(const QString& id) const;
    Event get_event_by_id(const QString& id) const;

    // Copies the file into the event's folder. Nothing (and no error) when no event
    // has the id; nothing with `error` set when the copy failed.
    std::optional<QString> add_photo_to_event(const QString& event_id, const QString& src,
                                              const QString& caption = QString(), QString* error = nullptr);
    bool remove_photo_from_event(const QString& event_id, const QString& path);
    bool update_photo_caption(const QString& event_id, const QString& path, const QString& caption);
    std::optional<QString> add_pdf_to_event(const QString& event_id, const QString& src,
                                            const QString& caption = QString(), QString* error = nullptr);
    bool remove_pdf_from_event(const QString& event_id, const QString& path);
    bool update_pdf_caption(const QString& event_id, const QString& path, const QString& caption);

    // ---- attendance ----
    std::vector<AttendanceEntry> get_attendance(const QString& event_id) const;
    void set_attendance(const QString& event_id, const QString& member_id, const QString& status);
    // The same for many members at once, with one write: the event is found once and
    // its entries indexed once (the first entry of a member is the one changed, as above).
    void set_attendance_many(const QString& event_id, const QStringList& member_ids, const QString& status);

    // ---- the event's folders ----
    QString photos_dir(const QString& event_id) const;  // creates it
    QString event_attachments_dir(const QString& event_id, bool create = true) const;

private:
    std::optional<QString> add_file_to_event(const char* key, const QString& dir_kind, const QString& event_id,
                                             const QString& src, const QString& caption, QString* error);
    bool remove_file_from_event(const char* key, const QString& event_id, const QString& path);
    bool update_file_caption(const char* key, const QString& event_id, const QString& path, const QString& caption);

    DataManager& dm_;
};

}  // namespace kestrova
