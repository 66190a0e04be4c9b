#pragma once
// Light read-only views over the records of the data document.
//
// A view points at the stored JSON object itself, so the document stays the one
// source of truth and keys this program does not know survive. A view is valid
// until the next changing operation of the DataManager (which may move records
// in memory); screens re-read after every change.
//
// Every reader is forgiving: a missing key or a value of the wrong type reads as
// the default (empty text, empty list, `active` true), and never throws.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kestrova {

using Json = nlohmann::ordered_json;

struct Child {
    QString name;
    QString grade;
    QString kana;  // the name's reading in hiragana; stored (`kana`) only when not empty
    bool operator==(const Child&) const = default;
};

// An element of `photos`, `pdfs` or `attachments`.
struct Attachment {
    QString path;
    QString caption;
    // The name the file had when the user chose it (kept in `original_name`); the
    // copy itself has a fresh name. Empty for entries stored without it.
    QString original_name;
    bool operator==(const Attachment&) const = default;
    // The name to show for the file: its own name, else the last part of `path`.
    QString shown_name() const;
};

// Where the file a stored path names lies now: the data folder may have moved
// since the path was written (see DataManager::resolve_path). Empty: "nowhere".
using PathResolver = std::function<QString(const QString& stored)>;

// One school year of a family's service: the office and department it held, as the
// school-year advance recorded it or the user entered it from paper records.
// `id`, `created_at` and `updated_at` let a merge tell the entries apart.
struct ServiceEntry {
    QString id;
    int year = 0;
    QString position;
    QString department_id;
    QString note;
    QString created_at;
    QString updated_at;
    bool operator==(const ServiceEntry&) const = default;
};

struct AttendanceEntry {
    QString member_id;
    QString status;
};

class RecordView {
public:
    RecordView() = default;
    explicit RecordView(const Json* j) : j_(j) {}
    bool valid() const { return j_ != nullptr; }
    explicit operator bool() const { return valid(); }
    const Json& json() const { return *j_; }
    const Json* ptr() const { return j_; }
    bool operator==(const RecordView& o) const { return j_ == o.j_; }

    QString id() const;
    QString created_at() const;
    // True when the record holds `key` as a text (possibly empty); lets a reader tell
    // a missing field, which takes a default, from one left empty on purpose.
    bool has_text(const char* key) const;

protected:
    QString text(const char* key) const;
    const Json* j_ = nullptr;
};

class Member : public RecordView {
public:
    using RecordView::RecordView;
    QString parent_name() const;
    QString parent_kana() const;  // the parent name's reading (ふりがな); "" when none
    std::vector<Child> children() const;
    // True when `children` is a non-empty list; otherwise the earlier single-child
    // form (`child_name`, `grade`) is what a screen shows.
    bool has_children() const;
    // The children, or for the earlier form its single child (`child_name`, `grade`).
    std::vector<Child> children_or_single() const;
    QString position() const;
    QString department_id() const;
    QString note() const;
    bool active() const;
    QString retired_at() const;
    // `service_history` in stored order; entries that are no objects are left out.
    std::vector<ServiceEntry> service_history() const;
    // The earlier single-child form.
    QString child_name() const;
    QString grade() const;
};

class Department : public RecordView {
public:
    using RecordView::RecordView;
    QString name() const;
    QString description() const;
};

class Event : public RecordView {
public:
    using RecordView::RecordView;
    QString title() const;
    QString date() const;
    QString description() const;
    QStringList assignee_ids() const;
    QString location() const;
    std::vector<Attachment> photos() const;
    std::vector<Attachment> pdfs() const;
    QString activity_log() const;
    std::vector<AttendanceEntry> attendance() const;
};

class Minutes : public RecordView {
public:
    using RecordView::RecordView;
    QString title() const;
    QString date() const;
    std::optional<int> year() const;
    QString content() const;
    QString event_id() const;
    std::vector<Attachment> attachments() const;
};

class Settings : public RecordView {
public:
    using RecordView::RecordView;
    QString pta_name() const;
    QString school_name() const;
    QString password_hash() const;
    bool password_enabled() const;
    // Nothing when the key is missing or not a whole number.
    std::optional<int> current_year() const;
    // The month the school year begins in, 1 to 12: April unless the document says
    // otherwise (`school_year_start_month`, absent from most documents).
    int school_year_start_month() const;
    // When the school year was last advanced; "" for a document never advanced here.
    QString last_advance_at() const;
};

}  // namespace kestrova
