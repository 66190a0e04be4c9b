#pragma once
// How the event dialog treats its photos and files: chosen files stay source
// paths (pending) until "保存" hands them to the store; a stored one is removed at
// once, after a "削除確認" question, and its copy is deleted by the store.

#include <QString>
#include <QStringList>

#include "frames/widgets/attachment_view.h"
#include "store/records.h"

namespace kestrova {

class DataManager;

class EventAttachments : public AttachmentPolicy {
public:
    enum class Kind { photos, pdfs };

    // `event_id` empty for an event not stored yet.
    EventAttachments(DataManager& dm, Kind kind, const QString& event_id);

    // The event's stored entries in stored order, then the pending paths in the order chosen.
    std::vector<AttachmentItem> items() const override;
    void add(const QStringList& chosen, QWidget* parent) override;
    bool remove(const AttachmentItem& item, QWidget* parent) override;

    const QStringList& pending() const { return pending_; }
    // The stored entries as they are now.
    std::vector<Attachment> stored() const;

private:
    DataManager& dm_;
    Kind kind_;
    QString event_id_;
    QStringList pending_;
};

}  // namespace kestrova
