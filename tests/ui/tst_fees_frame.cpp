// The fee screen: the year's families and totals, marking with one write, the
// filters, the ledger CSV out and back in, and the payment CSV's matching.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "frames/fees/fee_import.h"
#include "frames/fees/fee_import_dialog.h"
#include "frames/fees/fee_mark_dialog.h"
#include "frames/fees/fees_frame.h"
#include "frames/widgets/calendar_picker.h"
#include "store/fees.h"
#include "store/member_store.h"
#include "support/ui_env.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Today is 2025-04-15: 2025年度. 田中 joined in May 2025, the retired family left in March.
const QByteArray kDocument = R"({"settings": {"pta_name": "さくら小PTA", "fee_per_family": 3000, "fee_per_later_child": 1000},
  "members": [
    {"id": "a", "parent_name": "佐藤 花子", "parent_kana": "さとう はなこ", "children": [{"name": "陽菜", "grade": "3年"}]},
    {"id": "b", "parent_name": "鈴木 一郎", "children": [{"name": "翔", "grade": "1年"}, {"name": "結衣", "grade": "4年"}]},
    {"id": "c", "parent_name": "高橋 美咲", "children": [{"name": "蓮", "grade": "6年"}]},
    {"id": "d", "parent_name": "田中 健", "children": [{"name": "葵", "grade": "2年"}], "created_at": "2025-05-01T09:00:00"},
    {"id": "e", "parent_name": "旧 退会", "children": [], "active": false, "retired_at": "2025-03-25T10:00:00"}]})";

// Looks through the top-level widgets for a visible one of the type asked for and gives null if
// there is none, so callers check the result first. Hidden dialogs are passed over, so one that
// was closed but not yet deleted is not taken for an open one.
template <typename T>
T* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

// A screen test builds an environment from a document, works the real widgets and is taken down by
// cleanup(). env->fake holds the answers queued for questions and file choices and records what
// was asked; env->writes counts the writes. Answers must be queued before the click that leads to
// the question.
class TestFeesFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenEnv> env;
    // Borrowed from env, which opened the screen; it must not be used after env is reset.
    FeesFrame* frame = nullptr;

    void open(const QByteArray& doc = kDocument) {
        env = std::make_unique<ScreenEnv>(QStringLiteral("fees"), doc);
        frame = qobject_cast<FeesFrame*>(env->open());
        QVERIFY(frame);
    }
    // Looked up through the frame at each call, so no list pointer is kept from one environment to
    // the next.
    QTreeWidget* list() const { return frame->fee_list(); }
    // Each shown row as "name status amount".
    QStringList shown() const {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = list()->topLevelItem(i);
            // The columns are read as 0, 3, 2, so the text does not follow the screen's column
            // order. An example is "佐藤 花子 未納 3,000円".
            out << it->text(0) + QLatin1Char(' ') + it->text(3) + QLatin1Char(' ') + it->text(2);
        }
        return out;
    }
    // Replaces the selection. Names must equal the first column exactly, and a name that a filter
    // hides is passed over without a failure, so filters have to be cleared first.
    void select(const QStringList& names) {
        list()->clearSelection();
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (names.contains(list()->topLevelItem(i)->text(0))) list()->topLevelItem(i)->setSelected(true);
    }
    QString total(const char* name) const { return env->w<QLabel>(name)->text(); }
    void click(QWidget* parent, const char* name) {
        // The parent decides which button is meant: "import_button" names one in the frame and
        // another in the import dialog.
        auto* b = parent->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Marks the named rows through the dialog; `fill` sets its fields.
    void mark(const QStringList& names, const char* button, const std::function<void(FeeMarkDialog*)>& fill) {
        // The dialog works on the selected rows, so selecting comes first. If saving will raise a
        // question, the caller queues its answer before calling this, as the ledger test does for
        // a date after today.
        select(names);
        click(frame, button);
        FeeMarkDialog* d = shown_dialog<FeeMarkDialog>();
        QVERIFY(d);
        fill(d);
        click(d, "save_button");
    }

private slots:
    // Qt Test calls this after each test and each data row, also after a failure. Dialogs left
    // open are deleted first, while the environment they were opened in still exists; the loop
    // ends when no visible one is left.
    void cleanup() {
        while (auto* d = shown_dialog<QDialog>()) delete d;
        env.reset();
        frame = nullptr;
    }

    void without_a_fee_the_screen_says_fees_are_not_used() {
        // The document has a family but no fee settings, so the notice takes the place of the
        // list.
        open(R"({"members": [{"id": "a", "parent_name": "佐藤", "children": []}]})");
        QVERIFY(frame->notice()->isVisible());
        QVERIFY(frame->notice()->text().contains(QStringLiteral("会費は使われていません")));
        QVERIFY(!list()->isVisible());
    }

    void the_year_lists_its_families_with_amounts_and_totals() {
        // 佐藤 alone has a reading and leads. The others follow by their youngest child's grade: 鈴木
        // 1年, 田中 2年, 高橋 6年, although 田中 comes after 高橋 in the document.
        open();
        QCOMPARE(frame->year_filter()->currentText(), QStringLiteral("2025"));
        QVERIFY(!frame->notice()->isVisible());
        // 五十音順 where a reading exists, then the others in the store's order.
        QCOMPARE(shown(), (QStringList{"佐藤 花子 未納 3,000円", "鈴木 一郎 未納 4,000円", "田中 健 未納 3,000円",
                                       "高橋 美咲 未納 3,000円"}));
        QCOMPARE(total("families_total"), QStringLiteral("4世帯"));
        // 鈴木 owes 3,000 and 1,000 for the second child, 4,000 in all; with three families at 3,000
        // that makes 13,000.
        QCOMPARE(total("outstanding_total"), QStringLiteral("4世帯　13,000円"));
        // 田中 joined in May 2025 and is not in this year. The retired family left on 2025-03-25,
        // still within 2024年度, so it is listed.
        frame->year_filter()->setCurrentText(QStringLiteral("2024"));
        // The retired family has no children left: no grade, so first in the store's order.
        QCOMPARE(shown(), (QStringList{"佐藤 花子 未納 3,000円", "旧 退会 未納 3,000円", "鈴木 一郎 未納 4,000円",
                                       "高橋 美咲 未納 3,000円"}));
        QCOMPARE(env->writes, 0);  // looking writes nothing
    }

    void several_rows_are_marked_with_one_write_and_set_back() {
        open();
        // One dialog serves both rows, so the method chosen here is stored for both families.
        mark({"佐藤 花子", "鈴木 一郎"}, "mark_paid_button",
             [](FeeMarkDialog* d) { d->method_menu()->setCurrentText(QStringLiteral("振込")); });
        QCOMPARE(env->writes, 1);
        // 佐藤 3,000 and 鈴木 4,000 are collected; 田中 and 高橋 with 3,000 each remain.
        QCOMPARE(total("collected_total"), QStringLiteral("2世帯　7,000円"));
        QCOMPARE(total("outstanding_total"), QStringLiteral("2世帯　6,000円"));
        const QTreeWidgetItem* sato = list()->findItems(QStringLiteral("佐藤 花子"), Qt::MatchExactly).first();
        // The dialog's date was left alone, so the payment gets today's date.
        QCOMPARE(sato->text(4), QStringLiteral("2025-04-15"));
        QCOMPARE(sato->text(5), QStringLiteral("振込"));
        QVERIFY(sato->text(6).startsWith(QStringLiteral("2025-00")));

        // An exemption needs its reason; the dialog stays open without one.
        select({"高橋 美咲"});
        click(frame, "mark_exempt_button");
        FeeMarkDialog* d = shown_dialog<FeeMarkDialog>();
        QVERIFY(d);
        // QCOMPARE needs the same type on both sides, hence the cast to QWidget.
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->note_entry()));  // typing starts in the reason
        // The reason is still empty, so this save ends in a warning. That it stored nothing shows
        // further down, where the count reaches 2 with the exemption itself.
        click(d, "save_button");
        QCOMPARE(env->fake.of_kind(QStringLiteral("warning")).size(), 1u);
        QVERIFY(d->isVisible());
        // Escape with a reason typed asks first (いいえ keeps it); Return is 保存.
        d->note_entry()->setFocus();
        d->note_entry()->setText(QStringLiteral("転校予定"));
        env->fake.answers = {false};
        QTest::keyClick(d->note_entry(), Qt::Key_Escape);
        QCOMPARE(env->fake.of_kind(QStringLiteral("question")).size(), 1u);
        QVERIFY(d->isVisible());
        QTest::keyClick(d->note_entry(), Qt::Key_Return);
        QCOMPARE(env->writes, 2);
        QCOMPARE(total("exempt_total"), QStringLiteral("1世帯　3,000円"));

        // An exempt family does not count as unpaid: 佐藤 and 鈴木 have paid, 高橋 is exempt, and 田中 is
        // left.
        frame->unpaid_only()->setChecked(true);
        QCOMPARE(shown(), QStringList{"田中 健 未納 3,000円"});
        // The filter has to go before the next selection, because select() reaches shown rows
        // only.
        frame->unpaid_only()->setChecked(false);

        // Set back after a yes; a no changes nothing.
        select({"佐藤 花子", "高橋 美咲"});
        // No answer is queued for this click, and the count staying at 2 shows that nothing was
        // set back.
        click(frame, "set_back_button");
        QCOMPARE(env->writes, 2);
        env->fake.answers.push_back(true);
        click(frame, "set_back_button");
        QCOMPARE(env->writes, 3);
        // 佐藤 and 高橋 join 田中 again, three times 3,000. The 4,000 of 鈴木 stays collected.
        QCOMPARE(total("outstanding_total"), QStringLiteral("3世帯　9,000円"));
    }

    void the_search_is_the_member_screens() {
        open();
        // The grade is found through a child: 翔 of the 鈴木 family is in 1年.
        frame->search_entry()->setText(QStringLiteral("1年"));
        QCOMPARE(shown(), QStringList{"鈴木 一郎 未納 4,000円"});
        frame->search_entry()->setText(QStringLiteral("佐藤"));
        QCOMPARE(shown(), QStringList{"佐藤 花子 未納 3,000円"});
        frame->search_entry()->clear();
        QCOMPARE(list()->topLevelItemCount(), 4);
    }

    // The ledger written by CSV出力 is read back by CSV取込 into a copy without fees.
    void the_ledger_csv_goes_out_and_comes_back() {
        // Lives outside the environments, so the CSV written in the first one is still there for
        // the second.
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("ledger.csv"));
        // The fields that must survive the way out and back. The defaulted comparison lets whole
        // vectors be compared, line by line in the order fee_lines gives.
        struct State {
            QString status, paid_on, method, note;
            bool operator==(const State&) const = default;
        };
        auto states = [](const DataManager& dm) {
            std::vector<State> s;
            for (const FeeLine& l : fee_lines(dm, 2025))
                s.push_back({l.status, l.record.paid_on(), l.record.method(), l.record.note()});
            return s;
        };
        // Declared outside the block because it is compared after the first environment is gone.
        std::vector<State> before;
        {
            open();
            env->fake.answers.push_back(true);  // a date after today, on purpose
            mark({"佐藤 花子"}, "mark_paid_button", [](FeeMarkDialog* d) {
                d->date_entry()->set(QStringLiteral("2025-04-20"));
                // The comma and the double quotes have a meaning in CSV, so this note comes back
                // whole only if it is quoted on the way out and unquoted on the way in.
                d->note_entry()->setText(QStringLiteral("兄弟分, \"まとめて\""));
            });
            mark({"鈴木 一郎"}, "mark_paid_button",
                 [](FeeMarkDialog* d) { d->method_menu()->setCurrentText(QStringLiteral("その他")); });
            mark({"高橋 美咲"}, "mark_exempt_button",
                 [](FeeMarkDialog* d) { d->note_entry()->setText(QStringLiteral("転校予定")); });
            env->fake.save_answers.push_back(path);
            click(frame, "csv_button");
            // Taken before cleanup(), which destroys the store it reads.
            before = states(*env->dm);
            cleanup();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of
        // Japanese text.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains("\r\n"));

        // Starts again from the same document, which holds no payments, so whatever is compared
        // below came from the CSV.
        open();
        env->fake.open_answers.push_back({path});
        click(frame, "import_button");
        auto* d = shown_dialog<FeeImportDialog>();
        QVERIFY(d);
        // Four families were written out, but 田中 is still unpaid and leaves nothing to take in.
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("import_summary"))->text(), QStringLiteral("取り込む行: 3 ／ 全4行"));
        const int writes = env->writes;
        env->fake.answers.push_back(true);
        click(d, "import_button");
        QCOMPARE(env->writes, writes + 1);
        QVERIFY(states(*env->dm) == before);
        // The exempt 高橋 is not part of the collected sum: 3,000 and 4,000 make 7,000.
        QCOMPARE(total("collected_total"), QStringLiteral("2世帯　7,000円"));
    }

    void payment_rows_match_by_folded_name_and_reading() {
        // Planning works on the store alone, so the screen is not opened and frame stays null.
        env = std::make_unique<ScreenEnv>(QStringLiteral("fees"), kDocument);
        const std::vector<QStringList> csv = {
            {"振込依頼人名", "入金額", "振込日"},
            {"ｻﾄｳ ﾊﾅｺ", "3,000", "2025/4/20"},  // the reading, half width
            {"鈴木　一郎", "￥4,000", ""},       // an ideographic space; today
            {"高橋美咲", "３０００円", "2025-04-21"},
            {"田中 健", "2,000", ""},
            {"山田 太郎", "3000", ""},
            {"佐藤花子", "3000", ""},
            {"旧 退会", "3000", ""},
            {"田中 健", "3000", "4月1日"},
        };
        // The last argument stands for today and fills empty dates. Messages count file rows with
        // the heading as row 1, so the second 佐藤 row points back to row 2. 旧 退会 is in the store
        // but not among the families of 2025, so it is reported as not found.
        const PaymentPlan plan = plan_payment_import(csv, *env->dm, 2025, QDate(2025, 4, 15));
        QVERIFY(plan.error.isEmpty());
        QStringList got;
        for (const PaymentRow& r : plan.rows)
            got << r.member_id + QLatin1Char('|') + r.paid_on + QLatin1Char('|') + r.problem;
        QCOMPARE(got, (QStringList{
                          "a|2025-04-20|",
                          "b|2025-04-15|",
                          "c|2025-04-21|",
                          "d|2025-04-15|金額が会費（3,000円）と違います",
                          "|2025-04-15|該当する世帯がありません",
                          "a|2025-04-15|2行目と同じ世帯です",
                          "|2025-04-15|該当する世帯がありません",
                          "d||日付が読めません",
                      }));
        // The CSV has no column for the method, so an imported payment counts as 振込.
        QCOMPARE(plan.rows[1].method, QStringLiteral("振込"));
        const int writes = env->writes;
        // Of the eight rows the first three have no problem; those are stored, together in one
        // write.
        QCOMPARE(apply_payment_plan(*env->dm, 2025, plan), 3);
        QCOMPARE(env->writes, writes + 1);

        // Neither heading names a payer or an amount, so the whole plan gets an error instead of a
        // message for each row.
        const PaymentPlan bad = plan_payment_import({{"番号", "メモ"}, {"1", "x"}}, *env->dm, 2025, QDate(2025, 4, 15));
        QVERIFY(!bad.error.isEmpty());
    }

    void bank_date_headings_are_found_and_a_missing_one_is_told_data() {
        QTest::addColumn<QStringList>("heading");
        QTest::addColumn<int>("column");
        QTest::newRow("取引日") << QStringList{"取引日", "振込依頼人名", "金額"} << 0;
        QTest::newRow("お取引日") << QStringList{"お取引日", "振込依頼人名", "金額"} << 0;
        QTest::newRow("入金日 after the name") << QStringList{"振込依頼人名", "入金日", "金額"} << 1;
        QTest::newRow("日付") << QStringList{"振込依頼人名", "金額", "日付"} << 2;
        QTest::newRow("年月日") << QStringList{"年月日", "振込依頼人名", "金額"} << 0;
        QTest::newRow("half-width spaces") << QStringList{" 取 引 日 ", "振込依頼人名", "金額"} << 0;
        QTest::newRow("a longer heading") << QStringList{"取引日付", "振込依頼人名", "金額"} << 0;
        // -1 stands for no date column; 摘要 must not be taken for one.
        QTest::newRow("none") << QStringList{"振込依頼人名", "金額", "摘要"} << -1;
    }
    void bank_date_headings_are_found_and_a_missing_one_is_told() {
        QFETCH(QStringList, heading);
        QFETCH(int, column);
        QCOMPARE(payment_date_column(heading), column);
        env = std::make_unique<ScreenEnv>(QStringLiteral("fees"), kDocument);
        // Three cells to match the three headings, since row[...] can replace a cell but not add
        // one. The lines below put each value under its heading, and without a date column the "x"
        // stays under 摘要.
        QStringList row{"ｻﾄｳ ﾊﾅｺ", "3000", "x"};
        row[heading.indexOf(QStringLiteral("振込依頼人名"))] = QStringLiteral("ｻﾄｳ ﾊﾅｺ");
        row[heading.indexOf(QStringLiteral("金額"))] = QStringLiteral("3000");
        if (column >= 0) row[column] = QStringLiteral("2025/4/20");
        const PaymentPlan plan = plan_payment_import({heading, row}, *env->dm, 2025, QDate(2025, 4, 15));
        QVERIFY(plan.error.isEmpty());
        // Without a date column the payment gets today's date, and the notice must name that date
        // so the user can see what was assumed.
        QCOMPARE(plan.rows.front().paid_on, column >= 0 ? QStringLiteral("2025-04-20") : QStringLiteral("2025-04-15"));
        QCOMPARE(plan.notice.isEmpty(), column >= 0);
        if (column < 0) QVERIFY(plan.notice.contains(QStringLiteral("2025-04-15")));
    }

    void bank_transliterations_fold_small_kana_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("reading");
        QTest::newRow("ゅ written large") << QStringLiteral("ｼﾞﾕﾝｺ") << QStringLiteral("じゅんこ");
        QTest::newRow("っ written large") << QStringLiteral("ﾊﾂﾄﾘ ﾕｳｺ") << QStringLiteral("はっとり ゆうこ");
        QTest::newRow("ょ and ー") << QStringLiteral("ｷﾖｳｺ ｰ") << QStringLiteral("きょうこー");
        QTest::newRow("small written small") << QStringLiteral("ジュンコ") << QStringLiteral("じゅんこ");
        QTest::newRow("ぁ") << QStringLiteral("ﾌｱﾐ") << QStringLiteral("ふぁみ");
        QTest::newRow("full width, ideographic space") << QStringLiteral("ジユン　コ") << QStringLiteral("じゅんこ");
    }
    void bank_transliterations_fold_small_kana() {
        QFETCH(QString, bank);
        QFETCH(QString, reading);
        // Both sides are folded and compared with each other, so the test fixes which names match
        // and not what the folded form looks like.
        QCOMPARE(fold_payer_name(bank), fold_payer_name(reading));
        // Voiced and plain kana stay apart.
        QVERIFY(fold_payer_name(QStringLiteral("ｼﾕﾝｺ")) != fold_payer_name(QStringLiteral("じゅんこ")));
    }

    // A row no name settles is matched by hand; the import asks about a date outside the year.
    void an_unmatched_row_is_matched_by_hand_and_odd_dates_are_asked() {
        open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bank.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second payer is close to 田中 健 but has a longer given name, so no family matches. Its
        // date is the last day of 2024年度.
        f.write("取引日,振込依頼人名,金額\n2025/4/10,ｻﾄｳ ﾊﾅｺ,3000\n2025/3/31,ﾀﾅｶ ｹﾝｼﾞ,3000\n");
        f.close();
        env->fake.open_answers.push_back({path});
        click(frame, "import_button");
        auto* d = shown_dialog<FeeImportDialog>();
        QVERIFY(d);
        QVERIFY(!d->findChild<QLabel*>(QStringLiteral("import_notice")));  // the date column was found
        auto* summary = d->findChild<QLabel*>(QStringLiteral("import_summary"));
        QCOMPARE(summary->text(), QStringLiteral("取り込む行: 1 ／ 全2行"));
        // Index 1 is the second payment, which is row 3 of the file counting the heading;
        // family_menu_3 below uses the file's number.
        QTreeWidgetItem* row = d->preview()->topLevelItem(1);
        QCOMPARE(row->text(6), QStringLiteral("⚠️ 該当する世帯がありません"));
        auto* menu = d->findChild<QComboBox*>(QStringLiteral("family_menu_3"));
        QVERIFY(menu);
        QVERIFY(!d->findChild<QComboBox*>(QStringLiteral("family_menu_2")));  // matched by its name
        // The families are found by the member id kept as item data, so the choice does not depend
        // on how the menu words them.
        menu->setCurrentIndex(menu->findData(QStringLiteral("d")));
        QCOMPARE(row->text(6), QStringLiteral("✅ 納入済"));
        QCOMPARE(summary->text(), QStringLiteral("取り込む行: 2 ／ 全2行"));

        // 2025-03-31 lies in the year before: asked first; a no stores nothing.
        const int writes = env->writes;
        env->fake.answers.push_back(false);
        click(d, "import_button");
        QCOMPARE(env->writes, writes);
        QVERIFY(d->isVisible());
        const auto asked = env->fake.of_kind(QStringLiteral("question"));
        QVERIFY(!asked.empty());
        // The question names the file row, so the user can find the payment in the bank's CSV.
        QVERIFY(asked.back().text.startsWith(QStringLiteral("3行目: ")));
        QVERIFY(asked.back().text.contains(QStringLiteral("2024年度の日付")));
        // The dialog kept the family chosen by hand after the no, so a second click is enough to
        // import both rows.
        env->fake.answers.push_back(true);
        click(d, "import_button");
        QCOMPARE(env->writes, writes + 1);
        QCOMPARE(total("collected_total"), QStringLiteral("2世帯　6,000円"));
    }

    void a_future_payment_date_is_asked_first() {
        open();
        select({"佐藤 花子"});
        click(frame, "mark_paid_button");
        FeeMarkDialog* d = shown_dialog<FeeMarkDialog>();
        QVERIFY(d);
        d->date_entry()->set(QStringLiteral("2025-05-01"));  // after today, 2025-04-15
        env->fake.answers.push_back(false);
        click(d, "save_button");
        QVERIFY(d->isVisible());
        QCOMPARE(env->writes, 0);
        QVERIFY(env->fake.of_kind(QStringLiteral("question")).back().text.contains(QStringLiteral("今日より後")));
        // The dialog must still hold the date typed before the no: the second save sets nothing
        // again and stores 2025-05-01.
        env->fake.answers.push_back(true);
        click(d, "save_button");
        QCOMPARE(env->writes, 1);
        QCOMPARE(list()->findItems(QStringLiteral("佐藤 花子"), Qt::MatchExactly).first()->text(4),
                 QStringLiteral("2025-05-01"));
    }

    void a_deleted_family_stays_in_the_ledger_marked() {
        open();
        mark({"鈴木 一郎"}, "mark_paid_button", [](FeeMarkDialog*) {});
        // Deleted directly in the store and not through this screen, so the list is refreshed by
        // hand before it is read.
        env->dm->members().delete_member(QStringLiteral("b"));
        frame->refresh();
        QVERIFY(shown().contains(QStringLiteral("【削除済】鈴木 一郎 納入済 4,000円")));
        // The payment still counts after the family is deleted, so the year's total does not
        // change.
        QCOMPARE(total("collected_total"), QStringLiteral("1世帯　4,000円"));
        frame->search_entry()->setText(QStringLiteral("4年"));  // its children of the year
        QCOMPARE(shown(), QStringList{"【削除済】鈴木 一郎 納入済 4,000円"});
    }
};

// Creates a full QApplication, which the widgets and dialogs need.
QTEST_MAIN(TestFeesFrame)
#include "tst_fees_frame.moc"
