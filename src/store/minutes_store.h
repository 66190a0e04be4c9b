#pragma once
// Meeting minutes with their attachments, a face over the store (DataManager).

#include <QString>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

// Only the set fields are merged.
struct MinutesFields {
    std::optional<QString> title;
    std::optional<QString> date;
    std::optional<QString> content;
    std::optional<QString> event_id;
    std::optional<std::vector<Attachment>> attachments;
};

class MinutesStore {
public:
    explicit MinutesStore(DataManager& dm) : dm_(dm) {}

    std::vector<Minutes> get_minutes(std::optional<int> year = std::nullopt) const;
    Minutes add_minutes(const QString& title, const QString& date, const QString& content = QString(),
                        const QString& event_id = QString(), const std::vector<Attachment>& attachments = {},
                        const QString& minutes_id = QString());
    bool update_minutes(const QString& id, const MinutesFields& fields);
    // Removes the record and its attachments' folder.
    void delete_minutes(const QString& id);
    Minutes get_minutes_by_id(const QString& id) const;
    QString minutes_attachments_dir(const QString& minutes_id, bool create = true) const;

private:
    DataManager& dm_;
};

}  // namespace kestrova
