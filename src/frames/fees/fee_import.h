#pragma once
// The payment state read from a CSV of names and amounts (a bank's list of
// transfers, a spreadsheet, or this program's own ledger), matched to the
// families of one school year before anything is stored.
//
// Columns are found by their heading, width folded and spaces dropped: the name
// (保護者名, 氏名, 名前, 振込人名, 振込依頼人名, 依頼人名), the amount (any heading
// with 金額, or 入金額), and where present the date (納入日, 取引日, お取引日, 入金日,
// 振込日, 日付, 年月日, else a heading holding one of them), the way (方法), the
// state (状態) and the note (備考). A name matches a family when it equals the
// parent's name or reading once width, case and kana are folded (small kana as
// large, as banks write them) and spaces dropped; it must match exactly one family
// of the year, or be matched by hand in the preview. A row is paid (or, with 状態
// 免除, exempt with its 備考 as reason) on its date, today when it has none (the
// preview says so when the file has no date column), by its way, 振込 when it has
// none; a paid row's amount must be the family's amount due.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrova {

class DataManager;

struct PaymentRow {
    int line = 0;  // in the file, from 1
    QString name;
    QString amount;
    QString status;  // FEE_PAID or FEE_EXEMPT
    QString state;   // the 状態 cell as written
    QString paid_on;
    QString method;
    QString note;
    QStringList found;  // the families the name matches
    QString member_id;  // the matched family, or ""
    QString family;     // its name as stored
    bool by_hand = false;  // matched in the preview
    QString problem;    // why the row is not taken; "" when it is
};

struct PaymentPlan {
    QString error;  // the file as a whole cannot be used
    QString notice;  // told above the preview: the file has no date column
    bool has_status = false;  // the file has a 状態 column
    std::vector<PaymentRow> rows;
    int ready() const;
};

// Width, case and kana folded (katakana as hiragana, small kana as large), every
// space dropped.
QString fold_payer_name(const QString& name);
// The column of the payment date among the headings, or -1.
int payment_date_column(const QStringList& headings);
// Matches row `row` of the plan to family `member_id` by hand ("" undoes it) and
// checks every row again.
void match_payment_row(PaymentPlan& plan, int row, const QString& member_id, const DataManager& dm, int year);

PaymentPlan plan_payment_import(const std::vector<QStringList>& rows, const DataManager& dm, int year,
                                const QDate& today);
PaymentPlan read_payment_csv(const QString& path, const DataManager& dm, int year, const QDate& today);
// Stores the rows that can be taken, with one write. The number stored.
int apply_payment_plan(DataManager& dm, int year, const PaymentPlan& plan);

}  // namespace kestrova
