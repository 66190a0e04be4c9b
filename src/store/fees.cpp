/*
 * Builds a yearly ledger of what each family owes or has paid by joining the member list with the
 * document's `fees` records. For reading, fee_lines makes one sorted line per family, and
 * fee_totals and fee_children_display work from those lines alone. Records are changed by
 * FeeStore::set_fees for markings, by keep_for_deleted_member before a family is removed, and by
 * close_fee_year at the turn of the year. They share one signal: a `children` array in a record
 * means its year's facts are kept there, so the amount is no longer worked out from the current
 * settings.
 */
#include "store/fees.h"

#include <QDate>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "store/data_manager_impl.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// Only true integers count: a null pointer, a string or a float such as 3000.0 gives nullopt, so
// each caller picks its own fallback.
std::optional<long long> whole(const Json* v) {
    if (v && v->is_number_integer()) return v->get<long long>();
    return std::nullopt;
}

// Reads the two digits after the first dash: "2025-04-01" gives 4. Text that is too short or
// shaped differently gives 0, which matches no start month in active_in_school_year.
int month_of(const QString& date) {
    if (date.size() < 7 || date[4] != u'-') return 0;
    bool ok = false;
    const int m = date.mid(5, 2).toInt(&ok);
    return ok ? m : 0;
}

// The child list wins over the older single name when the member has one. set_fees turns this
// count into an amount due.
int children_of(const Member& m) {
    if (m.has_children()) return int(m.children().size());
    return m.child_name().isEmpty() ? 0 : 1;
}

// The number part of a receipt number "<year>-<n>"; 0 when there is none.
int receipt_number(const std::string& text) {
    // The last dash is the separator, so "2024-012" yields 12 whatever stands before it.
    const size_t dash = text.rfind('-');
    if (dash == std::string::npos || dash + 1 >= text.size()) return 0;
    int n = 0;
    for (size_t i = dash + 1; i < text.size(); ++i) {
        // The bound is tested before multiplying: the largest n let through is 214748363, and
        // 214748363 * 10 + 9 still fits an int. A stray character or too long a number makes the
        // whole result 0, so it cannot raise the highest number that set_fees looks for.
        if (text[i] < '0' || text[i] > '9' || n > INT_MAX / 10 - 1) return 0;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// The object test must come first because lists may hold other values. A missing or non-integer
// year is nullopt, which equals no year.
bool is_year(const Json& r, int year) { return r.is_object() && whole(member(r, "year")) == year; }

// The children a family has now, as a ledger keeps them: the earlier single-child
// form counts only with a name.
std::vector<Child> children_now(const Member& m) {
    if (m.has_children() || !m.child_name().isEmpty()) return m.children_or_single();
    return {};
}

Json ledger_children_json(const std::vector<Child>& children) {
    Json out = Json::array();
    for (const Child& c : children) {
        Json one = Json::object();
        one["name"] = utf8(c.name);
        one["grade"] = utf8(c.grade);
        out.push_back(std::move(one));
    }
    return out;
}

// A record the advance kept and no deletion wrote: the sign of a closed year.
bool closes_year(const Json& r) { return member(r, "children") && !member(r, "member_deleted_at"); }

// One closing record is enough to close the whole year. Records that carry a deletion mark do not
// count, because keep_for_deleted_member also writes `children`, even in a year that is still
// open.
bool year_closed(const Json& doc, int year) {
    const Json* fees = array(doc, "fees");
    if (!fees) return false;
    return std::any_of(fees->begin(), fees->end(), [&](const Json& r) { return is_year(r, year) && closes_year(r); });
}

// The record the advance makes for a family without one: the same id on every
// computer that makes it, so two copies of one advance are one record.
std::string closing_record_id(const std::string& member_id, int year) {
    // A version 5 UUID is a hash of namespace and name, here "<member id>|<year>", so equal input
    // gives an equal id. Changing the namespace, the separator or the order would give the same
    // family and year a different id on computers running different builds.
    return utf8(QUuid::createUuidV5(QUuid(QStringLiteral("b0d7f3e4-5a61-4c2e-8f09-3d4e6a7b8c91")),
                                    qstr(member_id) + QLatin1Char('|') + QString::number(year))
                    .toString(QUuid::WithoutBraces));
}

}  // namespace

std::optional<int> FeeRecord::year() const {
    const std::optional<long long> y = j_ ? whole(member(*j_, "year")) : std::nullopt;
    // The range is checked before narrowing, so an oversized number reads as no year instead of
    // wrapping into a plausible one.
    if (!y || *y < INT_MIN || *y > INT_MAX) return std::nullopt;
    return int(*y);
}
QString FeeRecord::member_id() const { return text("member_id"); }
long long FeeRecord::amount() const { return j_ ? whole(member(*j_, "amount")).value_or(0) : 0; }
QString FeeRecord::status() const {
    const QString s = text("status");
    return s == FEE_PAID || s == FEE_EXEMPT ? s : FEE_UNPAID;
}
QString FeeRecord::paid_on() const { return text("paid_on"); }
QString FeeRecord::method() const { return text("method"); }
QString FeeRecord::note() const { return text("note"); }
QString FeeRecord::receipt_no() const { return text("receipt_no"); }
QString FeeRecord::updated_at() const { return text("updated_at"); }
bool FeeRecord::has_children() const { return j_ && array(*j_, "children"); }
std::vector<Child> FeeRecord::children() const {
    std::vector<Child> out;
    const Json* arr = j_ ? array(*j_, "children") : nullptr;
    if (!arr) return out;
    for (const Json& c : *arr) {
        // Entries that are not objects are skipped, so the result can be shorter than the stored
        // array. Only name and grade are kept in a ledger; the rest of Child stays empty.
        if (c.is_object()) out.push_back(Child{qstr(c, "name"), qstr(c, "grade"), {}});
    }
    return out;
}
QString FeeRecord::parent_name() const { return text("parent_name"); }
QString FeeRecord::parent_kana() const { return text("parent_kana"); }
bool FeeRecord::member_deleted() const { return has_text("member_deleted_at"); }

// Invalid settings give the defaults, meaning fees are not used. A negative family fee becomes 0
// and so also turns fees off, while a negative per-child amount is treated as not set.
FeeSettings fee_settings(const Settings& s) {
    FeeSettings f;
    if (!s) return f;
    f.per_family = std::max(0LL, whole(member(s.json(), "fee_per_family")).value_or(0));
    if (const auto c = whole(member(s.json(), "fee_per_later_child")); c && *c >= 0) f.per_later_child = *c;
    return f;
}

// With 3000 per family and 500 per later child, three children give 3000 + 500 * 2 = 4000. One
// child or none gives 3000, so a family without listed children still owes the base fee.
long long fee_due(const FeeSettings& f, int children) {
    if (!f.used()) return 0;
    if (!f.per_later_child || children < 2) return f.per_family;
    return f.per_family + *f.per_later_child * (children - 1);
}

bool active_in_school_year(const Member& m, int year, int first_month) {
    // A creation date that gives no school year sets no lower bound.
    if (const auto added = school_year_of_date(m.created_at(), first_month); added && *added > year) return false;
    if (m.active()) return true;
    const QString left = m.retired_at();
    std::optional<int> last = school_year_of_date(left, first_month);
    if (!last) return false;  // retired at an unknown time: only years with a record show it
    // With a start month of 4, a family retired in April 2025 has 2024 as its last year, while one
    // retired in May 2025 still belongs to 2025. A start month outside 1 to 12 falls back to the
    // default.
    if (month_of(left) == (first_month >= 1 && first_month <= 12 ? first_month : kDefaultSchoolYearStartMonth))
        *last -= 1;
    return year <= *last;
}

// Takes members first, then paid or exempt records that no member claimed, and sorts the two
// together. The record pointers lead into the manager's document, so it must not change while the
// lines are being built.
std::vector<FeeLine> fee_lines(const DataManager& dm, int year) {
    const Settings settings = dm.settings().get_settings();
    const FeeSettings fs = fee_settings(settings);
    const int first_month = settings.school_year_start_month();
    std::unordered_map<std::string, const Json*> records;
    std::vector<const Json*> in_order;  // the first record of each family, as stored
    if (const Json* fees = array(dm.data(), "fees")) {
        for (const Json& r : *fees) {
            // When a family has two records for the year, emplace keeps the first and ignores the
            // rest. The vector is needed beside the map because an unordered_map has no stored
            // order to go through.
            if (is_year(r, year) && records.emplace(str(r, "member_id"), &r).second) in_order.push_back(&r);
        }
    }
    const bool closed = year_closed(dm.data(), year);
    auto line_of = [&](const Member& m, const FeeRecord& rec) {
        FeeLine line;
        line.member = m;
        line.record = rec;
        line.status = rec ? rec.status() : FEE_UNPAID;
        line.parent_name = m ? m.parent_name() : rec.parent_name();
        line.parent_kana = m ? m.parent_kana() : rec.parent_kana();
        // Children kept in the record come first, so a closed year shows the grades of that time
        // and not today's.
        line.year_children = rec.has_children() ? rec.children() : children_now(m);
        line.children = int(line.year_children.size());
        line.deleted = !m;
        // An open year's unpaid family owes what the settings say now; anything else
        // is the amount kept in its record.
        const bool kept = line.status != FEE_UNPAID || rec.has_children();
        // An unpaid record of a closed year has `children`, so its stored amount is used. In an
        // open year the amount is worked out on each call and follows a change of the fee or the
        // number of children.
        line.amount = kept ? rec.amount() : fee_due(fs, line.children);
        return line;
    };
    std::vector<FeeLine> out;
    std::unordered_set<std::string> listed;
    for (const Member& m : dm.members().get_members()) {
        const std::string& id = str(m.json(), "id");
        auto it = records.find(id);
        const FeeRecord rec(it == records.end() ? nullptr : it->second);
        // A record alone is enough to be listed. Without one, the year must still be open and the
        // family's dates must fall in it.
        if (!rec && (closed || !active_in_school_year(m, year, first_month))) continue;
        listed.insert(id);
        out.push_back(line_of(m, rec));
    }
    // Deleted families: what they paid or were let off stays in the year.
    for (const Json* r : in_order) {
        const FeeRecord rec(r);
        // Skips families already listed through their member, and unpaid records whose member is
        // gone, since nobody is left to owe them.
        if (listed.count(str(*r, "member_id")) || rec.status() == FEE_UNPAID) continue;
        out.push_back(line_of(Member(), rec));
    }
    struct Keyed {
        QByteArray reading;
        std::string name;
        size_t at;
    };
    // Small keys are sorted in place of the lines, so each reading key is computed once and not at
    // every comparison.
    std::vector<Keyed> keys;
    keys.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        keys.push_back({reading_sort_key(out[i].parent_kana), utf8(out[i].parent_name), i});
    // Stability matters for lines that compare equal: they keep the order of `out`, with members
    // before deleted families.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.reading.isEmpty() != b.reading.isEmpty()) return !a.reading.isEmpty();
        // Two empty readings must compare as equal both ways, otherwise the order would not be a
        // valid one for the sort.
        if (a.reading.isEmpty()) return false;  // without a reading: as the store orders them
        if (a.reading != b.reading) return a.reading < b.reading;
        return a.name < b.name;  // UTF-8 byte order is code point order
    });
    std::vector<FeeLine> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in the keys, so no line is moved from twice.
    for (const Keyed& k : keys) sorted.push_back(std::move(out[k.at]));
    return sorted;
}

QString fee_children_display(const FeeLine& line) {
    QStringList parts;
    for (const Child& c : line.year_children) parts << c.name + QLatin1Char('(') + c.grade + QLatin1Char(')');
    return parts.join(QStringLiteral("、"));
}

bool fee_year_closed(const DataManager& dm, int year) { return year_closed(dm.data(), year); }

// Counts over all years and picks the same records that keep_for_deleted_member keeps, so the
// number can be given before the deletion.
int fee_records_kept_on_delete(const DataManager& dm, const QString& member_id) {
    int n = 0;
    if (const Json* fees = array(dm.data(), "fees")) {
        const std::string id = utf8(member_id);
        for (const Json& r : *fees) {
            if (r.is_object() && str(r, "member_id") == id && FeeRecord(&r).status() != FEE_UNPAID) ++n;
        }
    }
    return n;
}

// Each line falls into exactly one of three groups, so `families` equals paid + exempt + unpaid.
FeeTotals fee_totals(const std::vector<FeeLine>& lines) {
    FeeTotals t;
    for (const FeeLine& l : lines) {
        ++t.families;
        if (l.status == FEE_PAID) {
            ++t.paid;
            t.collected += l.amount;
        } else if (l.status == FEE_EXEMPT) {
            ++t.exempt;
            t.exempted += l.amount;
        } else {
            ++t.unpaid;
            t.outstanding += l.amount;
        }
    }
    return t;
}

std::vector<int> fee_record_years(const DataManager& dm) {
    std::vector<int> years;
    if (const Json* fees = array(dm.data(), "fees")) {
        for (const Json& r : *fees) {
            const std::optional<int> y = FeeRecord(&r).year();
            if (y && std::find(years.begin(), years.end(), *y) == years.end()) years.push_back(*y);
        }
    }
    std::sort(years.begin(), years.end());
    return years;
}

QString yen_text(long long yen) {
    QString digits = QString::number(yen < 0 ? -yen : yen);
    // Commas go in from the right, so the positions still to come do not shift: "1234567" becomes
    // "1234,567" and then "1,234,567". Stopping at 0 avoids a leading comma for "123456", and the
    // sign is added afterwards so it never counts as a digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return (yen < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral("円");
}

QString fee_change_problem(const FeeChange& c) {
    if (c.status == FEE_PAID) {
        if (!QDate::fromString(c.paid_on, QStringLiteral("yyyy-MM-dd")).isValid())
            return QStringLiteral("納入日を正しく入力してください");
        if (!FEE_METHODS.contains(c.method)) return QStringLiteral("納入方法を選択してください");
        return {};
    }
    if (c.status == FEE_EXEMPT) return c.note.trimmed().isEmpty() ? QStringLiteral("免除の理由を入力してください") : QString();
    if (c.status == FEE_UNPAID) return {};
    // Refusing any other text here means set_fees stores only the three known states.
    return QStringLiteral("不明な状態です");
}

QString payment_date_question(const QString& paid_on, int year, int first_month, const QDate& today) {
    const QDate d = QDate::fromString(paid_on, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return {};
    // At most one question is returned, and a future date comes before a wrong school year. An
    // invalid `today` skips this check only.
    if (today.isValid() && d > today)
        return QStringLiteral("納入日（%1）が今日より後の日付です。\nこのまま記録しますか？").arg(paid_on);
    const std::optional<int> of = school_year_of_date(paid_on, first_month);
    if (of && *of != year)
        return QStringLiteral("納入日（%1）は%2年度ではなく%3年度の日付です。\nこのまま%2年度の会費として記録しますか？")
            .arg(paid_on)
            .arg(year)
            .arg(*of);
    return {};
}

// ---- the store's operations ----

int FeeStore::set_fees(int year, const QStringList& member_ids, const FeeChange& change, QString* error) {
    // The change is checked before anything is touched, so an invalid one leaves every family as
    // it was.
    if (const QString problem = fee_change_problem(change); !problem.isEmpty()) {
        if (error) *error = problem;
        return 0;
    }
    const FeeSettings fs = fee_settings(dm_.settings().get_settings());
    const Json* members = dm_.d_->arr("members");
    std::unordered_map<std::string, const Json*> member_by_id;
    if (members) {
        for (const Json& m : *members) {
            if (m.is_object()) member_by_id.emplace(str(m, "id"), &m);
        }
    }
    // Indexes, not pointers: appending to the list may move its records.
    Json* fees = dm_.d_->arr("fees");
    std::unordered_map<std::string, size_t> record_at;
    int last_receipt = 0;
    if (fees) {
        for (size_t i = 0; i < fees->size(); ++i) {
            const Json& r = (*fees)[i];
            if (!is_year(r, year)) continue;
            // The first record of a family wins, the same one that fee_lines shows.
            record_at.emplace(str(r, "member_id"), i);
            // Looks at every record of the year, including those of deleted families and those set
            // back to unpaid, so their numbers are not given out again.
            last_receipt = std::max(last_receipt, receipt_number(str(r, "receipt_no")));
        }
    }
    const std::string stamp = utf8(dm_.now_timestamp());
    int count = 0;
    for (const QString& qid : member_ids) {
        const std::string id = utf8(qid);
        auto m = member_by_id.find(id);
        if (m == member_by_id.end()) continue;
        auto at = record_at.find(id);
        const QString current = at == record_at.end() ? FEE_UNPAID : FeeRecord(&(*fees)[at->second]).status();
        // Paid and exempt cannot be swapped directly; the family must be set back first. An id
        // listed twice is marked once, because the second pass sees the new state. Setting back a
        // family without a record is refused here too, so no empty record is created for it.
        const bool allowed = change.status == FEE_UNPAID ? current != FEE_UNPAID : current == FEE_UNPAID;
        if (!allowed) continue;
        if (at == record_at.end()) {
            Json r = Json::object();
            r["id"] = utf8(new_identifier());
            r["year"] = year;
            r["member_id"] = id;
            r["amount"] = 0;
            r["status"] = "";
            r["paid_on"] = "";
            r["method"] = "";
            r["note"] = "";
            r["receipt_no"] = "";
            r["created_at"] = stamp;
            r["updated_at"] = stamp;
            Json& list = dm_.d_->collection("fees");
            list.push_back(std::move(r));
            // The list may not have existed until now, leaving `fees` null, so it is pointed at
            // the list just used.
            fees = &list;
            at = record_at.emplace(id, list.size() - 1).first;
        }
        // The reference is taken only after a possible append, which could have moved the records.
        Json& r = (*fees)[at->second];
        const bool paid = change.status == FEE_PAID;
        // A closed year keeps the amount due it was closed with.
        if (!FeeRecord(&r).has_children()) r["amount"] = fee_due(fs, children_of(Member(m->second)));
        r["status"] = utf8(change.status);
        r["paid_on"] = paid ? utf8(change.paid_on) : "";
        r["method"] = paid ? utf8(change.method) : "";
        r["note"] = change.status == FEE_UNPAID ? std::string() : utf8(change.note.trimmed());
        // A family that was set back and pays again keeps its number. Otherwise the counter rises
        // only here, so skipped families use none up: after 12 comes "2024-013". Three digits are
        // a minimum, and "2024-1000" is still read back correctly by receipt_number.
        if (paid && str(r, "receipt_no").empty()) {
            r["receipt_no"] = utf8(QStringLiteral("%1-%2").arg(year).arg(++last_receipt, 3, 10, QLatin1Char('0')));
        }
        r["updated_at"] = stamp;
        ++count;
    }
    // When no family changed, the store is not told of a change.
    if (count > 0) dm_.changed();
    return count;
}

void FeeStore::update_fee_settings(long long per_family, std::optional<long long> per_later_child) {
    Json& s = dm_.d_->doc["settings"];
    merge(s, "fee_per_family", std::max(0LL, per_family));
    // An amount of 0 is stored as a key of its own, unlike none, which removes the key. Both add
    // nothing in fee_due.
    if (per_later_child) {
        merge(s, "fee_per_later_child", std::max(0LL, *per_later_child));
    } else if (s.is_object()) {
        s.erase("fee_per_later_child");
    }
    dm_.d_->stamp_settings_if_shared(utf8(dm_.now_timestamp()));
    dm_.changed();
}

void FeeStore::keep_for_deleted_member(const QString& member_id, const QString& stamp) {
    Json* fees = dm_.d_->arr("fees");
    // The family must still be in the member list, since its name, reading and children are copied
    // from there; once it is gone this does nothing.
    const Json* m = find_by_id(dm_.d_->arr("members"), utf8(member_id));
    if (!fees || !m) return;
    const Member family(m);
    const std::string id = utf8(member_id);
    // Ids are collected first and removed after the loop, because removing records while going
    // through the same list would break the iteration.
    std::vector<std::string> unpaid;
    for (Json& r : *fees) {
        if (!r.is_object() || str(r, "member_id") != id) continue;
        if (FeeRecord(&r).status() == FEE_UNPAID) {
            unpaid.push_back(str(r, "id"));
            continue;
        }
        r["parent_name"] = utf8(family.parent_name());
        if (!family.parent_kana().isEmpty()) r["parent_kana"] = utf8(family.parent_kana());
        // A record from a closed year already holds the children of that year and keeps them;
        // others get the children the family has now.
        if (!FeeRecord(&r).has_children()) r["children"] = ledger_children_json(children_now(family));
        r["member_deleted_at"] = utf8(stamp);
        r["updated_at"] = utf8(stamp);  // a later version than any the deletion did not see
    }
    for (const std::string& rid : unpaid) dm_.d_->remove_record("fees", rid, utf8(stamp));
}

namespace detail {

void close_fee_year(Json& doc, int year) {
    const Json* settings_json = member(doc, "settings");
    const Settings settings(settings_json);
    const FeeSettings fs = fee_settings(settings);
    Json* fees = array(doc, "fees");
    const bool has_records =
        fees && std::any_of(fees->begin(), fees->end(), [&](const Json& r) { return is_year(r, year); });
    // Closing a year a second time stops here, so later changes to members or fees cannot rewrite
    // a closed ledger.
    if ((!fs.used() && !has_records) || year_closed(doc, year)) return;
    const Json* members = array(doc, "members");
    if (!members) return;
    const int first_month = settings.school_year_start_month();
    std::unordered_map<std::string, size_t> record_at;
    if (fees) {
        for (size_t i = 0; i < fees->size(); ++i) {
            if (is_year((*fees)[i], year)) record_at.emplace(str((*fees)[i], "member_id"), i);
        }
    }
    // Change times stay as they are: the year's ledger is kept, not changed.
    std::vector<Json> added;
    for (const Json& mj : *members) {
        if (!mj.is_object()) continue;
        const Member m(&mj);
        const std::string& id = str(mj, "id");
        const std::vector<Child> kids = children_now(m);
        // A family with a record is handled before its dates are looked at, so it is kept even if
        // it has left since.
        if (auto at = record_at.find(id); at != record_at.end()) {
            Json& r = (*fees)[at->second];
            r["children"] = ledger_children_json(kids);
            // An unpaid amount is fixed at today's settings and child count, while a paid or
            // exempt amount stays as it was marked.
            if (FeeRecord(&r).status() == FEE_UNPAID) r["amount"] = fee_due(fs, int(kids.size()));
            continue;
        }
        // Without an id the family could not be found again from its record, so none is made.
        if (id.empty() || !active_in_school_year(m, year, first_month)) continue;
        Json r = Json::object();
        r["id"] = closing_record_id(id, year);
        r["year"] = year;
        r["member_id"] = id;
        r["amount"] = fee_due(fs, int(kids.size()));
        r["status"] = utf8(FEE_UNPAID);
        r["children"] = ledger_children_json(kids);
        added.push_back(std::move(r));
    }
    // New records are gathered first, so a `fees` list is created only when there is something to
    // put in it. Existing records have already been updated in place by now.
    if (added.empty()) return;
    if (!fees) {
        if (doc.contains("fees")) return;  // a hand-edited value that is no list stays as it is
        doc["fees"] = Json::array();
        fees = &doc["fees"];
    }
    for (Json& r : added) fees->push_back(std::move(r));
}

}  // namespace detail

}  // namespace kestrova
