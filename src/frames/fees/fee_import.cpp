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

// The optional reading a member may carry (`parent_kana`).
class ReadingView : public RecordView {
public:
    using RecordView::RecordView;
    QString reading() const { return has_text("parent_kana") ? text("parent_kana") : QString(); }
};

int column_of(const QStringList& heading, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const qsizetype i = heading.indexOf(QString::fromUtf8(n));
        if (i >= 0) return int(i);
    }
    return -1;
}

QString cell(const QStringList& row, int column) {
    return column >= 0 && column < row.size() ? row[column].trimmed() : QString();
}

// "3,000円", "￥3000", "３０００" -> "3000"; "" when it is no whole number of yen.
QString yen_digits(const QString& text) {
    QString s = text.normalized(QString::NormalizationForm_KC);
    for (const char* drop : {",", "円", "¥", "￥", " "}) s.remove(QString::fromUtf8(drop));
    bool ok = false;
    const long long v = s.toLongLong(&ok);
    return ok && v >= 0 ? QString::number(v) : QString();
}

QString date_of(const QString& text) {
    const QString s = text.normalized(QString::NormalizationForm_KC);
    for (const char* form : {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(s, QLatin1String(form));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

}  // namespace

int PaymentPlan::ready() const {
    int n = 0;
    for (const PaymentRow& r : rows) n += r.problem.isEmpty() ? 1 : 0;
    return n;
}

QString fold_payer_name(const QString& name) {
    const QString nfkc = name.normalized(QString::NormalizationForm_KC).toLower();
    QString out;
    out.reserve(nfkc.size());
    for (QChar c : nfkc) {
        if (c.isSpace()) continue;
        const char16_t u = c.unicode();
        // Katakana ァ..ヶ as their hiragana, 0x60 lower.
        out += (u >= 0x30A1 && u <= 0x30F6) ? QChar(char16_t(u - 0x60)) : c;
    }
    return out;
}

PaymentPlan plan_payment_import(const std::vector<QStringList>& rows, const DataManager& dm, int year,
                                const QDate& today) {
    PaymentPlan plan;
    if (rows.empty()) {
        plan.error = QStringLiteral("CSVファイルに行がありません");
        return plan;
    }
    QStringList heading;
    for (const QString& h : rows.front()) heading << h.trimmed();
    const int name_col = column_of(heading, {"保護者名", "氏名", "名前", "振込人名", "振込依頼人名", "依頼人名"});
    int amount_col = column_of(heading, {"金額", "入金額"});
    for (int i = 0; amount_col < 0 && i < heading.size(); ++i)
        if (heading[i].contains(QStringLiteral("金額"))) amount_col = i;
    if (name_col < 0 || amount_col < 0) {
        plan.error = QStringLiteral("名前（保護者名・氏名）と金額の列が見つかりません");
        return plan;
    }
    const int date_col = column_of(heading, {"納入日", "日付", "入金日", "振込日"});
    const int method_col = column_of(heading, {"方法"});
    const int status_col = column_of(heading, {"状態"});
    const int note_col = column_of(heading, {"備考"});

    // The families of the year by folded name and reading.
    const std::vector<FeeLine> lines = fee_lines(dm, year);
    QHash<QString, QList<int>> by_name;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString name = fold_payer_name(lines[size_t(i)].member.parent_name());
        const QString reading = fold_payer_name(ReadingView(lines[size_t(i)].member.ptr()).reading());
        if (!name.isEmpty()) by_name[name] << i;
        if (!reading.isEmpty() && reading != name) by_name[reading] << i;
    }
    QHash<QString, int> taken;  // member id -> the line that took it

    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        PaymentRow p;
        p.line = int(r) + 1;
        p.name = cell(row, name_col);
        p.amount = cell(row, amount_col);
        p.note = cell(row, note_col);
        const QString state = cell(row, status_col);
        p.status = state == FEE_EXEMPT ? FEE_EXEMPT : FEE_PAID;
        const QString typed_method = cell(row, method_col);
        p.method = FEE_METHODS.contains(typed_method) ? typed_method : FEE_METHODS[1];
        const QString typed_date = cell(row, date_col);
        p.paid_on = typed_date.isEmpty() ? today.toString(QStringLiteral("yyyy-MM-dd")) : date_of(typed_date);

        QList<int> found = by_name.value(fold_payer_name(p.name));
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        if (found.size() == 1) {
            const FeeLine& l = lines[size_t(found.front())];
            p.member_id = l.member.id();
            p.family = l.member.parent_name();
        }

        const QString digits = yen_digits(p.amount);
        if (status_col >= 0 && state != FEE_PAID && state != FEE_EXEMPT) {
            p.problem = QStringLiteral("未納の行");
        } else if (p.name.isEmpty()) {
            p.problem = QStringLiteral("名前がありません");
        } else if (found.isEmpty()) {
            p.problem = QStringLiteral("該当する世帯がありません");
        } else if (found.size() > 1) {
            p.problem = QStringLiteral("同じ名前の世帯が複数あります");
        } else if (taken.contains(p.member_id)) {
            p.problem = QStringLiteral("%1行目と同じ世帯です").arg(taken.value(p.member_id));
        } else if (lines[size_t(found.front())].status != FEE_UNPAID) {
            p.problem = QStringLiteral("すでに") + lines[size_t(found.front())].status + QStringLiteral("です");
        } else if (p.status == FEE_EXEMPT && p.note.isEmpty()) {
            p.problem = QStringLiteral("免除の理由（備考）がありません");
        } else if (p.status == FEE_PAID && digits.isEmpty()) {
            p.problem = QStringLiteral("金額が読めません");
        } else if (p.status == FEE_PAID && digits.toLongLong() != lines[size_t(found.front())].amount) {
            p.problem = QStringLiteral("金額が会費（%1）と違います").arg(yen_text(lines[size_t(found.front())].amount));
        } else if (p.status == FEE_PAID && p.paid_on.isEmpty()) {
            p.problem = QStringLiteral("日付が読めません");
        }
        if (!p.member_id.isEmpty() && p.problem.isEmpty()) taken.insert(p.member_id, p.line);
        plan.rows.push_back(std::move(p));
    }
    return plan;
}

PaymentPlan read_payment_csv(const QString& path, const DataManager& dm, int year, const QDate& today) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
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
        groups[{r.status, paid ? r.paid_on : QString(), paid ? r.method : QString(), r.note}] << r.member_id;
    }
    int stored = 0;
    DataManager::DeferredSave one_write(dm);
    for (const auto& [key, ids] : groups) {
        const auto& [status, paid_on, method, note] = key;
        stored += dm.fees().set_fees(year, ids, FeeChange{status, paid_on, method, note});
    }
    return stored;
}

}  // namespace kestrova
