#include "store/fees.h"

#include <QDate>
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "store/data_manager_impl.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store/school_year.h"

namespace kestrova {

namespace {

std::optional<long long> whole(const Json* v) {
    if (v && v->is_number_integer()) return v->get<long long>();
    return std::nullopt;
}

int month_of(const QString& date) {
    if (date.size() < 7 || date[4] != u'-') return 0;
    bool ok = false;
    const int m = date.mid(5, 2).toInt(&ok);
    return ok ? m : 0;
}

int children_of(const Member& m) {
    if (m.has_children()) return int(m.children().size());
    return m.child_name().isEmpty() ? 0 : 1;
}

// The number part of a receipt number "<year>-<n>"; 0 when there is none.
int receipt_number(const std::string& text) {
    const size_t dash = text.rfind('-');
    if (dash == std::string::npos || dash + 1 >= text.size()) return 0;
    int n = 0;
    for (size_t i = dash + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || n > INT_MAX / 10 - 1) return 0;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

bool is_year(const Json& r, int year) { return r.is_object() && whole(member(r, "year")) == year; }

}  // namespace

std::optional<int> FeeRecord::year() const {
    const std::optional<long long> y = j_ ? whole(member(*j_, "year")) : std::nullopt;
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

FeeSettings fee_settings(const Settings& s) {
    FeeSettings f;
    if (!s) return f;
    f.per_family = std::max(0LL, whole(member(s.json(), "fee_per_family")).value_or(0));
    if (const auto c = whole(member(s.json(), "fee_per_later_child")); c && *c >= 0) f.per_later_child = *c;
    return f;
}

long long fee_due(const FeeSettings& f, int children) {
    if (!f.used()) return 0;
    if (!f.per_later_child || children < 2) return f.per_family;
    return f.per_family + *f.per_later_child * (children - 1);
}

bool active_in_school_year(const Member& m, int year, int first_month) {
    if (const auto added = school_year_of_date(m.created_at(), first_month); added && *added > year) return false;
    if (m.active()) return true;
    const QString left = m.retired_at();
    std::optional<int> last = school_year_of_date(left, first_month);
    if (!last) return false;  // retired at an unknown time: only years with a record show it
    if (month_of(left) == (first_month >= 1 && first_month <= 12 ? first_month : kDefaultSchoolYearStartMonth))
        *last -= 1;
    return year <= *last;
}

std::vector<FeeLine> fee_lines(const DataManager& dm, int year) {
    const Settings settings = dm.settings().get_settings();
    const FeeSettings fs = fee_settings(settings);
    const int first_month = settings.school_year_start_month();
    std::unordered_map<std::string, const Json*> records;
    if (const Json* fees = array(dm.data(), "fees")) {
        for (const Json& r : *fees) {
            if (is_year(r, year)) records.emplace(str(r, "member_id"), &r);  // the first record of a family counts
        }
    }
    std::vector<FeeLine> out;
    for (const Member& m : dm.members().get_members()) {
        auto it = records.find(str(m.json(), "id"));
        const FeeRecord rec(it == records.end() ? nullptr : it->second);
        if (!rec && !active_in_school_year(m, year, first_month)) continue;
        FeeLine line{m, rec, rec ? rec.status() : FEE_UNPAID, 0, children_of(m)};
        line.amount = line.status == FEE_UNPAID ? fee_due(fs, line.children) : rec.amount();
        out.push_back(std::move(line));
    }
    return out;
}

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
    return QStringLiteral("不明な状態です");
}

// ---- the store's operations ----

int FeeStore::set_fees(int year, const QStringList& member_ids, const FeeChange& change, QString* error) {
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
            record_at.emplace(str(r, "member_id"), i);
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
            fees = &list;
            at = record_at.emplace(id, list.size() - 1).first;
        }
        Json& r = (*fees)[at->second];
        const bool paid = change.status == FEE_PAID;
        r["amount"] = fee_due(fs, children_of(Member(m->second)));
        r["status"] = utf8(change.status);
        r["paid_on"] = paid ? utf8(change.paid_on) : "";
        r["method"] = paid ? utf8(change.method) : "";
        r["note"] = change.status == FEE_UNPAID ? std::string() : utf8(change.note.trimmed());
        if (paid && str(r, "receipt_no").empty()) {
            r["receipt_no"] = utf8(QStringLiteral("%1-%2").arg(year).arg(++last_receipt, 3, 10, QLatin1Char('0')));
        }
        r["updated_at"] = stamp;
        ++count;
    }
    if (count > 0) dm_.changed();
    return count;
}

void FeeStore::update_fee_settings(long long per_family, std::optional<long long> per_later_child) {
    Json& s = dm_.d_->doc["settings"];
    merge(s, "fee_per_family", std::max(0LL, per_family));
    if (per_later_child) {
        merge(s, "fee_per_later_child", std::max(0LL, *per_later_child));
    } else if (s.is_object()) {
        s.erase("fee_per_later_child");
    }
    dm_.d_->stamp_settings_if_shared(utf8(dm_.now_timestamp()));
    dm_.changed();
}

}  // namespace kestrova
