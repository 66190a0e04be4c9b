/*
 * Joins two sources of attachments for one event: the entries in the store and the source paths
 * chosen in the dialog but not saved yet. The stored part is looked up by event id at each call
 * and never cached here, while the waiting paths live in this object. Removing a stored entry goes
 * straight to the store, but adding just extends the waiting list until the dialog saves it.
 */
#include "frames/events/event_attachments.h"

#include <QFileInfo>
#include <algorithm>

#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"

namespace kestrova {

EventAttachments::EventAttachments(DataManager& dm, Kind kind, const QString& event_id)
    : dm_(dm), kind_(kind), event_id_(event_id) {}

std::vector<Attachment> EventAttachments::stored() const {
    if (event_id_.isEmpty()) return {};
    // Read again each time: a store operation may have moved the record.
    const Event e = dm_.events().get_event_by_id(event_id_);
    if (!e) return {};
    return kind_ == Kind::photos ? e.photos() : e.pdfs();
}

std::vector<AttachmentItem> EventAttachments::items() const {
    std::vector<AttachmentItem> out;
    // The second field is false for a stored entry and true for a waiting one, whose path serves
    // both as key and as file to show.
    for (const Attachment& a : stored())
        out.push_back({a.path, false, a.caption, dm_.resolve_path(a.path), a.shown_name()});
    for (const QString& p : pending_) out.push_back({p, true, QString(), p, QFileInfo(p).fileName()});
    return out;
}

void EventAttachments::add(const QStringList& chosen, QWidget*) { pending_ += chosen; }

bool EventAttachments::remove(const AttachmentItem& item, QWidget* parent) {
    if (!platform::ask_yes_no(parent, QStringLiteral("削除確認"),
                              QStringLiteral("「%1」を削除しますか？").arg(item.name)))
        return false;
    const std::vector<Attachment> entries = stored();
    const bool is_stored =
        std::any_of(entries.begin(), entries.end(), [&](const Attachment& a) { return a.path == item.path; });
    if (is_stored) {
        if (kind_ == Kind::photos) {
            dm_.events().remove_photo_from_event(event_id_, item.path);
        } else {
            dm_.events().remove_pdf_from_event(event_id_, item.path);
        }
    }
    // Drops the first match: a path chosen twice is still waiting once afterwards.
    const qsizetype at = pending_.indexOf(item.path);
    if (at >= 0) pending_.removeAt(at);
    return true;
}

}  // namespace kestrova
