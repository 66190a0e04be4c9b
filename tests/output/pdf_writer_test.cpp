// The PDF writers end to end: dialog, font, file, confirmation and opening, with
// the written file read back.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "output/pdf_generator.h"
#include "pdf_tools.h"
#include "records_fixture.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::pdf_generator::Mode;
using kestrova::testing::FakeDesktop;
using kestrova::testing::json_string;
using kestrova::testing::RecordsFixture;

namespace {

// One inch is 72 points or 25.4 mm, so 20 mm is about 56.7 pt. Word boxes read back from a PDF are
// in points: divide by this to get mm, multiply mm by it to compare with a box.
constexpr double kPtPerMm = 72.0 / 25.4;
const QString kBizUd = QStringLiteral("/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf");

// Each test queues the path that the save dialog will answer, runs an export against the fake
// desktop, then looks at the result, at what the desktop recorded (save requests, messages, opened
// paths) and at the written file read back with the poppler tools. The answer has to be queued
// before the export is called.
class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString out(const QString& name) { return dir.filePath(name); }

    // The left edge, in mm, of the first word that starts with `prefix`.
    double left_mm(const QString& pdf, const QString& prefix) {
        // Words come in the order pdftotext lists them and the first match wins, so the prefix
        // must belong to a text that starts at the margin and must not turn up in an earlier word.
        for (const auto& w : kestrova::testing::pdf_words(pdf))
            if (w.text.startsWith(prefix)) return w.x_min / kPtPerMm;
        ADD_FAILURE() << "no word starting with " << prefix.toStdString();
        // No margin is negative, so a caller comparing this value fails as well.
        return -1;
    }

    QTemporaryDir dir;
    FakeDesktop desktop;
    // Refers to desktop, so it is declared after it and is destroyed before it.
    FakeDesktop::Scope scope{desktop};
    RecordsFixture fx;
    // Initialised from fx, so it must stay below it in the class.
    Settings settings = fx.settings(R"({"pta_name":"さくら小学校PTA","school_name":"市立さくら小学校"})");
};

// The -layout text is padded with spaces and line breaks that imitate the page, so texts are
// compared without whitespace. The expected string must then have none either: "人 氏 木" is looked
// for as "人氏木".
QString squeezed(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

}  // namespace

TEST_F(PdfWriter, CancellingTheDialogWritesAndShowsNothing) {
    // No save answer is queued, which the fake desktop treats as a cancelled dialog. Share mode is
    // the stricter choice here, as it would also open a file.
    const auto r = pdf_generator::export_minutes_pdf(fx.minutes(R"({"title":"定例会"})"), settings, Mode::share);
    EXPECT_EQ(r.status, OutputResult::Status::cancelled);
    ASSERT_EQ(desktop.save_requests.size(), 1u);
    // The day in the name does not come from the record, which has no date. It is the same day
    // that the next test finds as the creation date of minutes dated 2025-04-10.
    EXPECT_EQ(desktop.save_requests[0].proposed_name, "定例会_20250415.pdf");
    EXPECT_EQ(desktop.save_requests[0].filter, "PDF (*.pdf)");
    EXPECT_EQ(desktop.save_requests[0].default_suffix, "pdf");
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.opened_paths.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(PdfWriter, PrintModeWritesConfirmsAndDoesNotOpen) {
    const QString path = out(QStringLiteral("minutes.pdf"));
    desktop.save_answers.push_back(path);
    // The \n inside the raw string is a JSON escape, so the content arrives as two lines. The
    // title holds tags and an ampersand, which would vanish or change if the text were read as
    // HTML.
    const auto m = fx.minutes(R"({"title":"第1回 <b>役員会</b> & 報告","date":"2025-04-10",
        "content":"人 氏 木 山 田 子 一\n議題：<運動会>の準備"})");
    // No mode is passed, so this also pins the default: confirm, but do not open.
    const auto r = pdf_generator::export_minutes_pdf(m, settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.path, path);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].kind, "info");
    EXPECT_EQ(desktop.messages[0].title, "完了");
    EXPECT_EQ(desktop.messages[0].text, "PDF出力しました:\n" + path);
    EXPECT_TRUE(desktop.opened_paths.empty());

    // Texts are plain text (no mark-up), and these kanji copy out as themselves.
    const QString text = squeezed(kestrova::testing::pdf_text(path));
    EXPECT_TRUE(text.contains(QStringLiteral("第1回<b>役員会</b>&報告"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("人氏木山田子一"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("議題：<運動会>の準備")));
    EXPECT_TRUE(text.contains(QStringLiteral("作成日：2025年04月15日")));
    // run_tool returns an empty string when the tool fails, so a missing pdffonts fails this check
    // too.
    EXPECT_TRUE(kestrova::testing::run_tool("pdffonts", {path}).contains("NotoSansCJKjp"));
}

TEST_F(PdfWriter, ShareModeOpensTheFileOnlyAfterTheConfirmation) {
    const QString path = out(QStringLiteral("event.pdf"));
    desktop.save_answers.push_back(path);
    // A value that no real count reaches here: if no message box is shown, the callback never runs
    // and the check for 0 fails instead of passing by accident.
    size_t opened_while_box_shown = 99;
    desktop.on_message = [&](const FakeDesktop::Message&) { opened_while_box_shown = desktop.opened_paths.size(); };
    const auto r = pdf_generator::export_event_report_pdf(fx.event(R"({"title":"運動会","date":"2025-05-20"})"), {},
                                                          settings, Mode::share);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(opened_while_box_shown, 0u);
    EXPECT_EQ(desktop.opened_paths, std::vector<QString>{path});
}

TEST_F(PdfWriter, MarginsFollowTheDocumentAndMode) {
    // first_word is a text that starts at the left margin of its document. Only the member list
    // has the same margin in both modes.
    struct Case {
        const char* name;
        std::function<OutputResult(Mode)> write;
        const char* first_word;
        double print_mm, share_mm;
    };
    const auto minutes = fx.minutes(R"({"title":"定例会","date":"2025-04-10"})");
    const auto event = fx.event(R"({"title":"運動会","date":"2025-05-20"})");
    const Case cases[] = {
        {"minutes", [&](Mode m) { return pdf_generator::export_minutes_pdf(minutes, settings, m); }, "日時", 25, 15},
        {"event", [&](Mode m) { return pdf_generator::export_event_report_pdf(event, {}, settings, m); }, "行事名", 25,
         15},
        {"members", [&](Mode m) { return pdf_generator::export_member_list_pdf({}, {}, settings, m); }, "出力日", 20,
         20},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::print, Mode::share}) {
            // The mode's number is part of the name, so the six exports go to six different files
            // and none is measured from an earlier one.
            const QString path = out(QStringLiteral("%1-%2.pdf").arg(c.name).arg(int(mode)));
            desktop.save_answers.push_back(path);
            ASSERT_TRUE(c.write(mode).ok()) << c.name;
            EXPECT_NEAR(left_mm(path, c.first_word), mode == Mode::print ? c.print_mm : c.share_mm, 0.5) << c.name;
        }
    }
}

TEST_F(PdfWriter, LongMemberListRepeatsTheHeadingOnEveryPage) {
    std::vector<Member> members;
    // arg(i) replaces every %1, so the id and the parent's name carry the same number.
    for (int i = 0; i < 70; ++i)
        members.push_back(fx.member(QStringLiteral(R"({"id":"m%1","parent_name":"会員%1","department_id":"d1",
            "children":[{"name":"花子","grade":"3年"}]})").arg(i)));
    std::vector<Department> departments;
    departments.push_back(fx.department(R"({"id":"d1","name":"広報部"})"));
    const QString path = out(QStringLiteral("members.pdf"));
    desktop.save_answers.push_back(path);
    ASSERT_TRUE(pdf_generator::export_member_list_pdf(members, departments, settings).ok());

    const int pages = kestrova::testing::pdf_pages(path);
    // With a single page the repeated heading would go untested. A failed pdfinfo gives -1 and
    // stops here as well.
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const QString text = kestrova::testing::pdf_text(path, p);
        EXPECT_TRUE(text.contains(QStringLiteral("保護者名"))) << "page " << p;
        // All 70 members are in this department and the heading does not contain its name, so this
        // shows that each page has at least one member row under its heading.
        EXPECT_TRUE(text.contains(QStringLiteral("広報部"))) << "page " << p;
    }
    const QString all = kestrova::testing::pdf_text(path);
    EXPECT_TRUE(all.contains(QStringLiteral("会員0 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("会員69 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("合計 70名")));
}

TEST_F(PdfWriter, MemberListKeepsEveryChildBesideItsGradeAndWrapsLongCells) {
    std::vector<Member> members;
    // Fits: one line each, as before.
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田","children":[{"name":"花子","grade":"3年"},
        {"name":"太郎","grade":"1年"}]})"));
    // Three children: the grades no longer fit 20 mm on one line.
    members.push_back(fx.member(R"({"id":"m2","parent_name":"中村あゆみ","children":[{"name":"凛","grade":"1年"},
        {"name":"樹","grade":"3年"},{"name":"芽依","grade":"5年"}]})"));
    // Long names: the first child's name wraps, the second grade still stands beside the second name.
    members.push_back(fx.member(R"({"id":"m3","parent_name":"勅使河原ひかり＝エリザベス・フォン・シュタウフェンベルク",
        "position":"専門部副部長","department_id":"d1","children":[{"name":"勅使河原美咲子アレクサンドラ","grade":"2年"},
        {"name":"龍之介","grade":"4年"},{"name":"さくらこ","grade":"6年"}]})"));
    std::vector<Department> departments;
    departments.push_back(fx.department(R"({"id":"d1","name":"校外指導・通学路安全見守り推進委員会"})"));
    const QString path = out(QStringLiteral("roster.pdf"));
    desktop.save_answers.push_back(path);
    ASSERT_TRUE(pdf_generator::export_member_list_pdf(members, departments, settings).ok());

    // Each column read top to bottom holds its cells whole: nothing cut, nothing lost.
    const auto words = kestrova::testing::pdf_words(path);
    // The heading cell and the total line bound the table. Pages are not compared, so the whole
    // roster has to fit on one page for these heights to mean anything.
    double table_top = 0, table_bottom = 1e9;
    for (const auto& w : words) {
        if (w.text == QStringLiteral("保護者名")) table_top = w.y_min;
        if (w.text.startsWith(QStringLiteral("合計"))) table_bottom = w.y_min;
    }
    // Columns of 40, 40, 20, 35 and 35 mm, together the 170 mm left on a 210 mm page between two
    // 20 mm margins.
    const std::vector<double> edges_mm = {20, 60, 100, 120, 155, 190};
    auto column = [&](int c) {
        // A word belongs to the column its left edge lies in. Its right edge is checked separately
        // below, so text running into the next column is reported instead of being counted there.
        std::vector<kestrova::testing::Word> in;
        for (const auto& w : words)
            if (w.y_min >= table_top - 0.5 && w.y_min < table_bottom && w.x_min >= edges_mm[c] * kPtPerMm &&
                w.x_min < edges_mm[c + 1] * kPtPerMm)
                in.push_back(w);
        // Words whose tops differ by at most 0.5 pt count as one line and go left to right; others
        // go top to bottom. This is a consistent order only while separate lines stand further
        // apart than that.
        std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) {
            return std::abs(a.y_min - b.y_min) > 0.5 ? a.y_min < b.y_min : a.x_min < b.x_min;
        });
        // Pieces are joined without a separator, so a cell reads the same wherever it wrapped:
        // "凛、", "樹、" and "芽依" become "凛、樹、芽依".
        QString text;
        for (const auto& w : in) {
            EXPECT_LE(w.x_max, edges_mm[c + 1] * kPtPerMm) << "past its column: " << w.text.toStdString();
            text += w.text;
        }
        return text;
    };
    EXPECT_EQ(column(0), QStringLiteral("保護者名山田中村あゆみ勅使河原ひかり＝エリザベス・フォン・シュタウフェンベルク"));
    EXPECT_EQ(column(1), QStringLiteral("児童名花子、太郎凛、樹、芽依勅使河原美咲子アレクサンドラ、龍之介、さくらこ"));
    EXPECT_EQ(column(2), QStringLiteral("学年3年、1年1年、3年、5年2年、4年、6年"));
    // Only the third member has a position, so the other two rows add nothing to this column; the
    // same holds for the department below.
    EXPECT_EQ(column(3), QStringLiteral("役職専門部副部長"));
    EXPECT_EQ(column(4), QStringLiteral("専門部校外指導・通学路安全見守り推進委員会"));

    // Every child and grade of a family of three, the n-th grade level with the n-th name.
    auto top_of = [&](const QString& w) {
        for (const auto& word : words)
            if (word.text == w) return word.y_min;
        ADD_FAILURE() << "not in the PDF: " << w.toStdString();
        return -1.0;
    };
    // The separator stays at the end of the line it closes, so each name or grade but the last of
    // its family ends in "、". The third family's first name is left out because it wraps and is no
    // single word.
    const std::vector<std::pair<QString, QString>> pairs = {
        {"凛、", "1年、"}, {"樹、", "3年、"}, {"芽依", "5年"}, {"龍之介、", "4年、"}, {"さくらこ", "6年"}};
    for (const auto& [name, grade] : pairs) EXPECT_NEAR(top_of(name), top_of(grade), 0.5) << name.toStdString();
    EXPECT_LT(top_of("凛、"), top_of("樹、"));
    EXPECT_LT(top_of("樹、"), top_of("芽依"));
    // The wrapped first name pushes the second child (and its grade) a line further down.
    EXPECT_GT(top_of("龍之介、") - top_of("2年、"), 20);
}

TEST_F(PdfWriter, AttachmentPicturesAreEmbeddedAtPrintSizeAndIconsAreDrawn) {
    const QString photo = out(QStringLiteral("photo.jpg"));
    QImage img(3000, 2000, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(photo));
    const QString doc = out(QStringLiteral("資料.pdf"));
    QFile(doc).open(QIODevice::WriteOnly);
    const auto m = fx.minutes(QStringLiteral(R"({"title":"定例会","attachments":[{"path":%1},{"path":%2}]})")
                                  .arg(json_string(photo), json_string(doc)));
    const QString path = out(QStringLiteral("minutes.pdf"));
    desktop.save_answers.push_back(path);
    ASSERT_TRUE(pdf_generator::export_minutes_pdf(m, settings).ok());

    const auto sizes = kestrova::testing::pdf_image_sizes(path);
    // The photo, no larger than 300 dpi at 140 mm, and the 📄 mark, which the
    // colour emoji font cannot draw in a PDF.
    ASSERT_EQ(sizes.size(), 2u);
    // 140 mm at 300 dpi is 140 / 25.4 * 300, about 1654 pixels. The upper bound fails if the
    // 3000-pixel original is embedded unscaled, the lower one if it is reduced too far.
    EXPECT_TRUE(sizes[0].first <= 1660 && sizes[0].first >= 1600) << sizes[0].first;
    EXPECT_LT(sizes[1].first, 200);
    const QString text = kestrova::testing::pdf_text(path);
    EXPECT_TRUE(text.contains(QStringLiteral("photo.jpg")));
    EXPECT_TRUE(text.contains(QStringLiteral("資料.pdf")));
}

TEST_F(PdfWriter, AFileThatCannotBeWrittenIsAFailureWithoutConfirmation) {
    // The parent folder does not exist, so the dialog is answered normally and the failure comes
    // from writing the file.
    const QString path = out(QStringLiteral("no-such-folder/minutes.pdf"));
    desktop.save_answers.push_back(path);
    const auto r = pdf_generator::export_minutes_pdf(fx.minutes("{}"), settings, Mode::share);
    EXPECT_EQ(r.status, OutputResult::Status::failed);
    EXPECT_TRUE(r.error.contains(path)) << r.error.toStdString();
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.opened_paths.empty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PdfWriter, FontChoice) {
    const QString not_a_font = out(QStringLiteral("fake.ttf"));
    {
        // The inner block closes the file, so its bytes are on disk before the font lookup reads
        // it.
        QFile f(not_a_font);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a font");
    }
    // An empty list, a missing file and a file that does not load as a font all end in the same
    // fallback.
    EXPECT_EQ(pdf_generator::_get_font({}), "Helvetica");
    EXPECT_EQ(pdf_generator::_get_font({out("missing.ttc")}), "Helvetica");
    EXPECT_EQ(pdf_generator::_get_font({not_a_font}), "Helvetica");
    EXPECT_EQ(pdf_generator::font_family("Helvetica"), "Helvetica");

    ASSERT_TRUE(QFileInfo::exists(kBizUd)) << "fonts-morisawa-bizud-gothic is needed";
    // Unusable candidates are skipped until one loads.
    EXPECT_EQ(pdf_generator::_get_font({out("missing.ttc"), not_a_font, kBizUd}), "JaFont");
    EXPECT_EQ(pdf_generator::font_family("JaFont"), "BIZ UDPGothic");
    // This machine has no Windows or macOS fonts, so the built-in list lands on the Linux one.
    EXPECT_EQ(pdf_generator::_get_font(), "JaFont");
    // "JaFont" now stands for another family than three checks earlier: the name follows the
    // latest _get_font call, so the order of these calls matters.
    EXPECT_EQ(pdf_generator::font_family("JaFont"), "Noto Sans CJK JP");
}

TEST_F(PdfWriter, RecoverySheetCarriesTheKeyInGroupsOfFour) {
    const QString path = out(QStringLiteral("sheet.pdf"));
    desktop.save_answers.push_back(path);
    const auto r = pdf_generator::export_recovery_sheet(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"), settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(desktop.save_requests.size(), 1u);
    EXPECT_EQ(desktop.save_requests[0].proposed_name, "Kestrova回復キー_20250415.pdf");
    EXPECT_TRUE(desktop.opened_paths.empty());  // a secret is not put on screen by itself
    const QString text = kestrova::testing::pdf_text(path);
    // Checked on the unsqueezed text, because the spaces between the six groups are what is being
    // tested.
    EXPECT_TRUE(text.contains(QStringLiteral("ABCD EFGH JKLM NPQR STUV WXYZ"))) << text.toStdString();
    const QString flat = squeezed(text);
    // The colon after 作成日 is half-width on this sheet, while the minutes use the full-width one.
    for (const char* part : {"さくら小学校PTA", "作成日:2025年04月15日", "回復キーで開く", "次の役員に引き継いで"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(part))) << part;
    EXPECT_EQ(kestrova::testing::pdf_pages(path), 1);
}
