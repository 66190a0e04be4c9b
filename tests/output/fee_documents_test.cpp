// The fee documents: receipts one per page and the collection list, read back.
#include "output/fee_documents.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "output/print_generator.h"
#include "pdf_tools.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/fees.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// Without every space, the ideographic one included.
QString squeezed(QString s) { return s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]"))); }

// Each test gets a store of its own in a temporary directory, with three families for 2025: a with
// one child and b with two, both paid, and c with one child and no fee entry.
class FeeDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The fields, the fake desktop's scope among them, are built before SetUp runs, so the
        // store is opened with the fake already in place.
        dm = std::make_unique<DataManager>(dir.filePath(QStringLiteral("base")), platform::store_clock());
        SettingsFields s;
        s.pta_name = QStringLiteral("さくら小学校PTA");
        dm->settings().update_settings(s);
        // With these amounts a family with one child owes 3,000 yen and b, with two children,
        // 3,000 + 1,000 = 4,000 yen.
        dm->fees().update_fee_settings(3000, 1000);
        a = dm->members()
                .add_member(QStringLiteral("佐藤 花子"), {{QStringLiteral("陽菜"), QStringLiteral("3年")}},
                            QStringLiteral("一般会員"))
                .id();
        b = dm->members()
                .add_member(
                    QStringLiteral("鈴木 <b>一郎</b>"),
                    {{QStringLiteral("翔"), QStringLiteral("1年")}, {QStringLiteral("結衣"), QStringLiteral("4年")}},
                    QStringLiteral("一般会員"))
                .id();
        c = dm->members()
                .add_member(QStringLiteral("高橋 美咲"), {{QStringLiteral("蓮"), QStringLiteral("6年")}},
                            QStringLiteral("一般会員"))
                .id();
        // The result counts the entries written: one for each of the two ids. A failure here keeps
        // the test body from running.
        ASSERT_EQ(
            dm->fees().set_fees(2025, {a, b}, {FEE_PAID, QStringLiteral("2025-04-20"), QStringLiteral("現金"), {}}), 2);
    }
    QString out(const char* name) { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    FakeDesktop desktop;
    FakeDesktop::Scope scope{desktop};
    // Declared after dir and scope, so it is destroyed before them: the store closes while its
    // directory and the fake desktop still exist.
    std::unique_ptr<DataManager> dm;
    QString a, b, c;
};

}  // namespace

TEST_F(FeeDocuments, ReceiptsOnePerPaidFamilyEachWithItsNumber) {
    const QString path = out("receipts.pdf");
    desktop.save_answers.push_back(path);
    const auto r = fee_documents::export_receipts_pdf(fee_lines(*dm, 2025), dm->settings().get_settings(), 2025);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(desktop.save_requests.at(0).proposed_name, "領収書_2025年度_20250415.pdf");
    // Must hold before pages 1 and 2 are read one by one below.
    ASSERT_EQ(kestrova::testing::pdf_pages(path), 2);  // the unpaid family has none
    struct Page {
        int page;
        const char* family;
        const char* amount;
        const char* number;
    };
    // The number does not follow the page: b is on page 1 with 002, a on page 2 with 001.
    for (const Page& p : {Page{1, "鈴木<b>一郎</b>様", "金額4,000円也", "No.2025-002"},
                          Page{2, "佐藤花子様", "金額3,000円也", "No.2025-001"}}) {
        SCOPED_TRACE(p.page);
        // Reads a single page, so that a text on the other family's receipt cannot satisfy the
        // check.
        const QString text = squeezed(kestrova::testing::pdf_text(path, p.page));
        for (const char* want : {"領収書", p.family, p.amount, p.number, "2025年度PTA会費として",
                                 "領収日：2025年04月20日（現金）", "さくら小学校PTA", "会計"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    }
}

TEST_F(FeeDocuments, AReceiptForOneFamilyIsNamedAfterIt) {
    std::vector<FeeLine> one;
    // The receipts are made from the lines passed in, so filtering the list by member id is what
    // limits the export to one family.
    for (FeeLine& l : fee_lines(*dm, 2025))
        if (l.member.id() == a) one.push_back(l);
    desktop.save_answers.push_back(out("one.pdf"));
    ASSERT_TRUE(fee_documents::export_receipts_pdf(one, dm->settings().get_settings(), 2025).ok());
    // With a single family its name goes into the proposed file name; the two families of the test
    // before give none.
    EXPECT_EQ(desktop.save_requests.at(0).proposed_name, "領収書_2025年度_佐藤 花子_20250415.pdf");
    EXPECT_EQ(kestrova::testing::pdf_pages(out("one.pdf")), 1);

    // Nothing paid: no dialog, a failure that says so.
    std::vector<FeeLine> unpaid;
    for (FeeLine& l : fee_lines(*dm, 2025))
        if (l.member.id() == c) unpaid.push_back(l);
    // No answer is queued for this call. The failure has to come before the dialog, which the
    // request count, still 1 from the first export, confirms.
    const auto r = fee_documents::export_receipts_pdf(unpaid, dm->settings().get_settings(), 2025);
    EXPECT_EQ(r.status, OutputResult::Status::failed);
    EXPECT_EQ(desktop.save_requests.size(), 1u);
}

TEST_F(FeeDocuments, CollectionListAsPdfAndPrintPage) {
    // Exempting c leaves no family unpaid, so the totals line shows all three groups, one of them
    // at zero.
    ASSERT_EQ(dm->fees().set_fees(2025, {c}, {FEE_EXEMPT, {}, {}, QStringLiteral("転校")}), 1);
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const QString path = out("list.pdf");
    desktop.save_answers.push_back(path);
    ASSERT_TRUE(fee_documents::export_collection_pdf(lines, dm->settings().get_settings(), 2025).ok());
    const QString text = squeezed(kestrova::testing::pdf_text(path));
    // The totals for three families: paid 3,000 + 4,000 = 7,000 yen, exempted 3,000 yen for c's
    // one child, unpaid nothing.
    for (const char* want : {"さくら小学校PTA2025年度集金一覧", "佐藤花子", "一郎", "高橋美咲", "4,000円",
                             "免除", "受領印", "対象3世帯納入済2世帯7,000円免除1世帯3,000円未納0世帯0円"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();

    const QString html = fee_documents::collection_html(lines, dm->settings().get_settings(), 2025, QDate(2025, 4, 15));
    EXPECT_TRUE(html.contains(QStringLiteral("鈴木 &lt;b&gt;一郎&lt;/b&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>一郎")));
    // One cell for the seal per family, whether it has paid or is exempted.
    EXPECT_EQ(html.count(QStringLiteral("<td class=\"seal\">")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral("2025年度 集金一覧")));
}
