/*
 * Turns a CSV file of payments into a plan that pairs each row with a family of the year, and
 * later stores the rows that passed. read_payment_csv decodes the file, and plan_payment_import
 * finds the columns and the families that fit each name; check_rows then settles the family and
 * writes the row's problem. An empty problem means the row is ready, and apply_payment_plan goes
 * by that alone. Until that call nothing is stored, and match_payment_row can change a row's
 * family by hand. All the calls for one plan must use the same year.
 */
#include "frames/fees/fee_import.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <map>
#include <tuple>

#include "output/csv_reader.h"
#include "store/data_manager.h"
#include "store/fees.h"

namespace kestrova {

namespace {

// Headings as compared: width folded, spaces dropped.
QString heading_key(const QString& h) {
    QString k = h.normalized(QString::NormalizationForm_KC);
    // NFKC has already made the wide space U+3000 a plain one, so this removes both.
    k.remove(QLatin1Char(' '));
    return k;
}

// The order of the names is their priority, not the order of the columns: with 入金額 before 金額 in
// the file, a list that starts with 金額 picks the second column. The names must be written as
// heading_key leaves them, since the comparison is exact.
int column_of(const QStringList& heading, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const qsizetype i = heading.indexOf(QString::fromUtf8(n));
        if (i >= 0) return int(i);
    }
    return -1;
}

QString cell(const QStringList& row, int column) {
    // A missing column (-1) and a row that is too short both give "", so callers need no check of
    // their own.
    return column >= 0 && column < row.size() ? row[column].trimmed() : QString();
}

// "3,000円", "￥3000", "３０００" -> "3000"; "" when it is no whole number of yen.
QString yen_digits(const QString& text) {
    QString s = text.normalized(QString::NormalizationForm_KC);
    for (const char* drop : {",", "円", "¥", "￥", " "}) s.remove(QString::fromUtf8(drop));
    bool ok = false;
    const long long v = s.toLongLong(&ok);
    // "-3000", "3000.5" and a number too large for long long all give "". Leading zeros go, as the
    // number is written anew.
    return ok && v >= 0 ? QString::number(v) : QString();
}

QString date_of(const QString& text) {
    const QString s = text.normalized(QString::NormalizationForm_KC);
    for (const char* form : {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d", "yyyy.M.d", "yyyyMMdd"}) {
        // The whole text must fit a form: "2025/4/7" becomes 2025-04-07, while a time after the
        // date or a day such as 2025/2/30 gives "".
        const QDate d = QDate::fromString(s, QLatin1String(form));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

}  // namespace

// Counts by the same test that apply_payment_plan uses to pick its rows.
int PaymentPlan::ready() const {
    int n = 0;
    for (const PaymentRow& r : rows) n += r.problem.isEmpty() ? 1 : 0;
    return n;
}

// Names are compared only in this form, on both sides. ｼﾞﾕﾝｺ becomes ジユンコ by NFKC and then じゆんこ;
// じゅんこ also ends as じゆんこ, so the two match. Spaces go, so 山田 太郎 equals 山田太郎.
QString fold_payer_name(const QString& name) {
    const QString nfkc = name.normalized(QString::NormalizationForm_KC).toLower();
    QString out;
    out.reserve(nfkc.size());
    for (QChar c : nfkc) {
        if (c.isSpace()) continue;
        char16_t u = c.unicode();
        // Katakana ァ..ヶ as their hiragana, 0x60 lower.
        if (u >= 0x30A1 && u <= 0x30F6) u = char16_t(u - 0x60);
        // Small kana as large: banks print ｼﾞﾕﾝｺ for じゅんこ.
        switch (u) {
            case u'ぁ': case u'ぃ': case u'ぅ': case u'ぇ': case u'ぉ': case u'っ': case u'ゃ': case u'ゅ': case u'ょ':
            case u'ゎ':
                // In Unicode each of these small kana stands directly before its large one. ゕ and
                // ゖ do not, so they have cases of their own.
                ++u;
                break;
            case u'ゕ': u = u'か'; break;
            case u'ゖ': u = u'け'; break;
            default: break;
        }
        out += QChar(u);
    }
    return out;
}

// Gives the column of the payment date, or -1. Exact headings are tried first for all names, so
// with 取引日付 and 日付 in one file the column 日付 is taken, although the other holds 取引日.
int payment_date_column(const QStringList& headings) {
    static const QStringList names{QStringLiteral("納入日"), QStringLiteral("取引日"), QStringLiteral("お取引日"),
                                   QStringLiteral("入金日"), QStringLiteral("振込日"), QStringLiteral("日付"),
                                   QStringLiteral("年月日")};
    QStringList keys;
    for (const QString& h : headings) keys << heading_key(h);
    for (const QString& n : names) {
        if (const qsizetype i = keys.indexOf(n); i >= 0) return int(i);
    }
    // "取引日付", "入金日（西暦）": a heading that holds one of them.
    for (const QString& n : names) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys[i].contains(n)) return int(i);
    }
    return -1;
}

namespace {

// Each row's family and what keeps it from being taken, in file order (a family
// is taken by its first row only).
void check_rows(PaymentPlan& plan, const std::vector<FeeLine>& lines) {
    // Points into `lines`, which must stay unchanged during the call; the plan gets copies only.
    // Families without a member are left out and so cannot be matched.
    QHash<QString, const FeeLine*> line_of;
    for (const FeeLine& l : lines)
        if (l.member) line_of.insert(l.member.id(), &l);
    QHash<QString, int> taken;  // member id -> the line that took it
    for (PaymentRow& p : plan.rows) {
        // A family chosen by hand stays. Otherwise it is worked out again on each check, and only
        // a single candidate counts.
        if (!p.by_hand) p.member_id = p.found.size() == 1 ? p.found.front() : QString();
        const FeeLine* l = line_of.value(p.member_id, nullptr);
        if (!l) p.member_id.clear();
        p.family = l ? l->parent_name : QString();
        const QString digits = yen_digits(p.amount);
        p.problem.clear();
        // The first problem found is the one shown. In a file with a status column an empty state
        // also ends here; without that column the state is not looked at.
        if (plan.has_status && p.state != FEE_PAID && p.state != FEE_EXEMPT) {
            p.problem = QStringLiteral("未納の行");
        } else if (!l && p.found.size() > 1) {
            p.problem = QStringLiteral("同じ名前の世帯が複数あります");
        } else if (!l) {
            p.problem = p.name.isEmpty() ? QStringLiteral("名前がありません") : QStringLiteral("該当する世帯がありません");
        } else if (taken.contains(p.member_id)) {
            p.problem = QStringLiteral("%1行目と同じ世帯です").arg(taken.value(p.member_id));
        } else if (l->status != FEE_UNPAID) {
            // This also stops a file from being taken twice: after the first import its families
            // are no longer unpaid.
            p.problem = QStringLiteral("すでに") + l->status + QStringLiteral("です");
        } else if (p.status == FEE_EXEMPT && p.note.isEmpty()) {
            p.problem = QStringLiteral("免除の理由（備考）がありません");
        } else if (p.status == FEE_PAID && digits.isEmpty()) {
            p.problem = QStringLiteral("金額が読めません");
        } else if (p.status == FEE_PAID && digits.toLongLong() != l->amount) {
            // The amount must equal the family's fee exactly: for a fee of 3000, "3,000円" passes
            // and 2900 does not. Exempt rows are checked for neither amount nor date.
            p.problem = QStringLiteral("金額が会費（%1）と違います").arg(yen_text(l->amount));
        } else if (p.status == FEE_PAID && p.paid_on.isEmpty()) {
            // Only an unreadable date comes here, since an empty cell has already become today.
            p.problem = QStringLiteral("日付が読めません");
        }
        if (l && p.problem.isEmpty()) taken.insert(p.member_id, p.line);
    }
}

}  // namespace

PaymentPlan plan_payment_import(const std::vector<QStringList>& rows, const DataManager& dm, int year,
                                const QDate& today) {
    PaymentPlan plan;
    if (rows.empty()) {
        plan.error = QStringLiteral("CSVファイルに行がありません");
        return plan;
    }
    QStringList heading;
    for (const QString& h : rows.front()) heading << heading_key(h);
    const int name_col = column_of(heading, {"保護者名", "氏名", "名前", "振込人名", "振込依頼人名", "依頼人名"});
    int amount_col = column_of(heading, {"金額", "入金額"});
    // Runs only if no exact heading was found, and takes the first column whose heading contains
    // 金額, such as お振込金額.
    for (int i = 0; amount_col < 0 && i < heading.size(); ++i)
        if (heading[i].contains(QStringLiteral("金額"))) amount_col = i;
    if (name_col < 0 || amount_col < 0) {
        plan.error = QStringLiteral("名前（保護者名・氏名）と金額の列が見つかりません");
        return plan;
    }
    const int date_col = payment_date_column(heading);
    const int method_col = column_of(heading, {"方法"});
    const int status_col = column_of(heading, {"状態"});
    const int note_col = column_of(heading, {"備考"});
    plan.has_status = status_col >= 0;
    const QString today_text = today.toString(QStringLiteral("yyyy-MM-dd"));
    // A notice and not an error: the import goes on, and each row gets today's date.
    if (date_col < 0)
        plan.notice = QStringLiteral("日付の列（取引日・入金日・日付など）が見つからないため、どの行も今日（%1）の納入として取り込みます。")
                          .arg(today_text);

    // The families of the year by folded name and reading.
    const std::vector<FeeLine> lines = fee_lines(dm, year);
    QHash<QString, QStringList> by_name;
    for (const FeeLine& l : lines) {
        if (!l.member) continue;  // a deleted family pays nothing more
        const QString name = fold_payer_name(l.parent_name);
        const QString reading = fold_payer_name(l.parent_kana);
        if (!name.isEmpty()) by_name[name] << l.member.id();
        // A family is found by its name or its reading. If both fold to the same text it is
        // entered once, or it would count as two candidates.
        if (!reading.isEmpty() && reading != name) by_name[reading] << l.member.id();
    }

    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        PaymentRow p;
        p.line = int(r) + 1;
        p.name = cell(row, name_col);
        p.amount = cell(row, amount_col);
        p.note = cell(row, note_col);
        p.state = cell(row, status_col);
        // A state other than exempt is treated as paid here; check_rows turns away the rows that
        // are not.
        p.status = p.state == FEE_EXEMPT ? FEE_EXEMPT : FEE_PAID;
        const QString typed_method = cell(row, method_col);
        // A way that is empty or not in FEE_METHODS becomes the list's second entry.
        p.method = FEE_METHODS.contains(typed_method) ? typed_method : FEE_METHODS[1];
        const QString typed_date = cell(row, date_col);
        // Empty means today, but a date that cannot be read stays "" and makes check_rows refuse
        // the row.
        p.paid_on = typed_date.isEmpty() ? today_text : date_of(typed_date);
        if (!p.name.isEmpty()) {
            p.found = by_name.value(fold_payer_name(p.name));
            p.found.removeDuplicates();
        }
        plan.rows.push_back(std::move(p));
    }
    // Needs the complete list, because rows for the same family are compared with each other.
    check_rows(plan, lines);
    return plan;
}

// `row` is the index in plan.rows, not the line in the file. An empty member_id undoes the choice
// by hand and returns the row to its match by name. All rows are checked again, since taking or
// freeing a family here can change the result of another row.
void match_payment_row(PaymentPlan& plan, int row, const QString& member_id, const DataManager& dm, int year) {
    if (row < 0 || row >= int(plan.rows.size())) return;
    PaymentRow& p = plan.rows[size_t(row)];
    p.by_hand = !member_id.isEmpty();
    p.member_id = member_id;
    check_rows(plan, fee_lines(dm, year));
}

PaymentPlan read_payment_csv(const QString& path, const DataManager& dm, int year, const QDate& today) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Failures come back as a plan with an error text and no rows, the same as from
        // plan_payment_import.
        PaymentPlan plan;
        plan.error = QStringLiteral("ファイルを開けません: ") + f.errorString();
        return plan;
    }
    const std::optional<QString> text = csv::decode(f.readAll());
    if (!text) {
        PaymentPlan plan;
        plan.error = QStringLiteral("文字コードを読み取れません（UTF-8 または Shift_JIS で保存してください）");
        return plan;
    }
    return plan_payment_import(csv::parse(*text), dm, year, today);
}

int apply_payment_plan(DataManager& dm, int year, const PaymentPlan& plan) {
    // Rows with the same state, date, way and note are stored together; one write in all.
    std::map<std::tuple<QString, QString, QString, QString>, QStringList> groups;
    for (const PaymentRow& r : plan.rows) {
        if (!r.problem.isEmpty()) continue;
        const bool paid = r.status == FEE_PAID;
        // Exempt rows drop their date and way, so they differ only by their note. Thirty paid rows
        // with the same date, way and note make one group; a different note starts another.
        groups[{r.status, paid ? r.paid_on : QString(), paid ? r.method : QString(), r.note}] << r.member_id;
    }
    int stored = 0;
    // Has to live until the loop is done, or each group would be written separately.
    DataManager::DeferredSave one_write(dm);
    for (const auto& [key, ids] : groups) {
        const auto& [status, paid_on, method, note] = key;
        // The sum is what set_fees reports, not the number of ids handed over.
        stored += dm.fees().set_fees(year, ids, FeeChange{status, paid_on, method, note});
    }
    return stored;
}

}  // namespace kestrova
