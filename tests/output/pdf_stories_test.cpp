// The content and order of the three PDF documents' blocks, and the proposed names.

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include "output/pdf_stories.h"
#include "records_fixture.h"

using namespace kestrova;
using kestrova::testing::json_string;
using kestrova::testing::RecordsFixture;

namespace {

const QDate kToday(2025, 4, 15);
const QString kFooter = QStringLiteral("作成日：2025年04月15日　Kestrova（Brindlemoor）");

// Compares the stories as one text of many lines, so that a failure shows a line by line
// difference and a missing or extra block is found as well.
void expect_story(const pdf::Story& story, const QStringList& expected) {
    const QStringList got = pdf::describe(story);
    EXPECT_EQ(got.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

class PdfStories : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The one-byte default is enough where a file only has to exist and its suffix decides how it
    // is listed.
    QString file(const QString& name, const QByteArray& bytes = "x") {
        return kestrova::testing::write_file(dir.filePath(name), bytes);
    }
    QString image(const QString& name, int w, int h) {
        return kestrova::testing::write_image(dir.filePath(name), w, h, Qt::darkCyan);
    }
    QTemporaryDir dir;
    RecordsFixture fx;
};

}  // namespace

TEST_F(PdfStories, MinutesWithContentAndEveryKindOfAttachment) {
    const QString wide = image(QStringLiteral("wide.png"), 300, 200);
    const QString tall = image(QStringLiteral("tall.BMP"), 50, 100);
    const QString bad = file(QStringLiteral("broken.jpg"), "not a picture");
    // The capital suffix here and in tall.BMP checks that the kind is found whatever the case.
    const QString pdf = file(QStringLiteral("report.PDF"));
    const QString xlsx = file(QStringLiteral("sheet.xlsx"));
    // Only the path is made, not the file: this attachment must leave no line at all, in spite of
    // its caption.
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    const auto settings = fx.settings(R"({"pta_name":"さくらPTA","school_name":"さくら小学校"})");
    // Attachments come in two forms: objects with a path, and for %3 the bare path text. In the
    // content, the line of blanks and the line with only an ideographic space must count as empty.
    // The doubled backslash in the title is JSON's escape for one.
    const auto minutes = fx.minutes(QStringLiteral(R"({"title":"第1回 <b>役員会</b> a/b\\c","date":"2025-04-10",
        "content":"議題：<運動会> & 準備\n\n   \n　\n報告",
        "attachments":[{"path":%1,"caption":"消えた"},{"path":%2,"caption":"横長"},%3,{"path":%4},
                       {"path":%5,"caption":"PDF"},{"path":%6,"caption":""}]})")
                                        .arg(json_string(missing), json_string(wide), json_string(tall),
                                             json_string(bad), json_string(pdf), json_string(xlsx)));

    // Pictures are fitted into 140 x 100 mm with their proportions kept. 300 x 200 pixels reach
    // the width first and give 140 x 93.3; 50 x 100 reach the height first and give 50 x 100. The
    // line below a picture is the file name, even where a caption is stored. broken.jpg exists but
    // does not decode, so a notice takes its place.
    expect_story(pdf_generator::minutes_story(minutes, settings, kToday),
                 {
                     "P JaSmall さくらPTA",
                     "P JaSmall さくら小学校",
                     "S 4",
                     "P JaTitle 第1回 <b>役員会</b> a/b\\c",  // plain text, separators kept
                     "R 1 #000000",
                     "S 3",
                     "P JaBody 日時：2025-04-10",
                     "S 4",
                     "P JaBody 議題：<運動会> & 準備",
                     "S 3",  // empty line
                     "S 3",  // blanks
                     "S 3",  // an ideographic space alone
                     "P JaBody 報告",
                     "S 6",
                     "R 0.5 #808080",
                     "S 3",
                     "P JaSection 添付ファイル",
                     "I 140x93.3",  // fits the width
                     "P JaSmall wide.png",
                     "S 4",
                     "I 50x100",  // fits the height; the older plain path form
                     "P JaSmall tall.BMP",
                     "S 4",
                     "P JaSmall [画像: broken.jpg（表示できませんでした）]",
                     "P JaBody 📄 report.PDF",
                     "P JaBody 📎 sheet.xlsx",
                     "S 8",
                     "R 0.5 #808080",
                     "P JaSmall " + kFooter,
                 });
}

TEST_F(PdfStories, MinutesWithoutContentSchoolOrRemainingAttachments) {
    const auto settings = fx.settings(R"({"pta_name":"さくらPTA","school_name":""})");
    // Neither file is created and the third entry has no path, so nothing remains to list.
    const auto minutes = fx.minutes(QStringLiteral(R"({"title":"定例会","date":"2025-04-10","content":"",
        "attachments":[{"path":%1,"caption":"x"},%2,{"caption":"no path"}]})")
                                        .arg(json_string(dir.filePath("a.png")), json_string(dir.filePath("b.pdf"))));
    // The empty school name gives no line, and without attachments their rule and heading are left
    // out too.
    expect_story(pdf_generator::minutes_story(minutes, settings, kToday),
                 {
                     "P JaSmall さくらPTA",
                     "S 4",
                     "P JaTitle 定例会",
                     "R 1 #000000",
                     "S 3",
                     "P JaBody 日時：2025-04-10",
                     "S 4",
                     "S 3",  // the one (empty) line of the empty content
                     "S 8",
                     "R 0.5 #808080",
                     "P JaSmall " + kFooter,
                 });
}

TEST_F(PdfStories, MissingFieldsTakeTheirDefaultsButEmptyTextsStayEmpty) {
    const auto bare = pdf_generator::minutes_story(fx.minutes("{}"), fx.settings("{}"), kToday);
    // Without a school line the blocks are: 0 the association, 1 a spacer, 2 the title, 3 a rule,
    // 4 a spacer, 5 the date.
    const QStringList d = pdf::describe(bare);
    EXPECT_EQ(d.at(0), "P JaSmall PTA");
    EXPECT_EQ(d.at(2), "P JaTitle 議事録");
    EXPECT_EQ(d.at(5), "P JaBody 日時：");

    // A stored empty text is kept as it is; the default is for a key that is absent.
    const auto empty = pdf_generator::minutes_story(fx.minutes(R"({"title":""})"),
                                                    fx.settings(R"({"pta_name":""})"), kToday);
    EXPECT_EQ(pdf::describe(empty).at(0), "P JaSmall ");
    EXPECT_EQ(pdf::describe(empty).at(2), "P JaTitle ");

    // A value of the wrong type counts as missing.
    const auto odd = pdf_generator::member_list_story({}, {}, fx.settings(R"({"pta_name":7})"), kToday);
    EXPECT_EQ(pdf::describe(odd).at(0), "P JaHeading PTA 会員名簿");
}

TEST_F(PdfStories, ProposedFileNames) {
    // Both kinds of slash become a hyphen.
    EXPECT_EQ(pdf_generator::minutes_file_name(fx.minutes(R"({"title":"a/b\\c"})"), kToday), "a-b-c_20250415.pdf");
    EXPECT_EQ(pdf_generator::minutes_file_name(fx.minutes("{}"), kToday), "議事録_20250415.pdf");
    EXPECT_EQ(pdf_generator::member_list_file_name(kToday), "PTA会員名簿_20250415.pdf");
    EXPECT_EQ(pdf_generator::event_report_file_name(fx.event(R"({"title":"運動会"})"), kToday),
              "活動報告_運動会_20250415.pdf");
    // The default title equals the fixed prefix, which is why the word appears twice.
    EXPECT_EQ(pdf_generator::event_report_file_name(fx.event("{}"), kToday), "活動報告_活動報告_20250415.pdf");
    // A separator in an event title must not send the proposed file into a folder.
    EXPECT_EQ(pdf_generator::event_report_file_name(fx.event(R"({"title":"春/秋\\冬"})"), kToday),
              "活動報告_春-秋-冬_20250415.pdf");

    // A long title is cut at a whole character, no more than needed, so that the
    // name stays within the 255 bytes that file systems accept.
    const QString kanji = QStringLiteral("運動会").repeated(70);         // 210 characters, 630 bytes
    // Three emoji of 4 bytes and two joiners of 3 make the 18 bytes; 20 of them are 360 bytes,
    // over the limit. The reader sees each group as one character.
    const QString family = QStringLiteral("👨‍👩‍👧").repeated(20);  // 18 bytes each
    for (const QString& title : {kanji, family}) {
        const QString json = QStringLiteral(R"({"title":%1})").arg(json_string(title));
        const std::pair<QString, QString> names[] = {
            {QString(), pdf_generator::minutes_file_name(fx.minutes(json), kToday)},
            {QStringLiteral("活動報告_"), pdf_generator::event_report_file_name(fx.event(json), kToday)},
        };
        for (const auto& [prefix, name] : names) {
            EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
            // Cutting may waste less than one character, at most 18 bytes here. The minutes'
            // ending takes 13 bytes and leaves 242: 80 kanji fill 240 of them, for 253 in all, and
            // 13 emoji groups fill 234, for 247.
            EXPECT_GT(name.toUtf8().size(), 255 - 18) << name.toStdString();
            // The slicing below relies on this prefix and ending, so the test stops here if they
            // differ.
            ASSERT_TRUE(name.startsWith(prefix) && name.endsWith(QStringLiteral("_20250415.pdf")));
            // 13 is the length of "_20250415.pdf"; what is left is the part of the title that was
            // kept.
            const QString kept = name.mid(prefix.size()).chopped(13);
            EXPECT_TRUE(title.startsWith(kept));
            // A prefix check alone would accept a cut inside an emoji group. The finder takes
            // joined emoji as one unit, so the kept length has to fall between two whole ones.
            QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, title);
            bf.setPosition(kept.size());
            EXPECT_TRUE(bf.isAtBoundary()) << name.toStdString();
        }
    }
}

TEST_F(PdfStories, MemberListTable) {
    std::vector<Member> members;
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田 花子","position":"会長","department_id":"d2",
        "children":[{"name":"花子","grade":"3年"},{"name":"太郎","grade":"1年"}]})"));
    // The older form, with one child in child_name and grade and no list. Its department id
    // matches none, so that cell stays empty.
    members.push_back(fx.member(R"({"id":"m2","child_name":"一郎","grade":"2年","department_id":"nowhere"})"));
    // An empty children list counts as no list: the child comes from the older fields.
    members.push_back(fx.member(R"({"id":"m3","parent_name":"佐藤","children":[],"child_name":"次郎","grade":"4年",
        "department_id":""})"));
    // Here the list has an entry, so the older fields are ignored.
    members.push_back(fx.member(R"({"id":"m4","parent_name":"鈴木","children":[{"name":"三郎","grade":"5年"}],
        "child_name":"古い","grade":"6年","position":"一般会員","department_id":"d1"})"));
    std::vector<Department> departments;
    departments.push_back(fx.department(R"({"id":"d1","name":"広報部"})"));
    departments.push_back(fx.department(R"({"id":"d2","name":"校外部"})"));
    // A department with an empty id must not be given to members whose department_id is empty.
    departments.push_back(fx.department(R"({"id":"","name":"名無し"})"));

    const pdf::Story story = pdf_generator::member_list_story(members, departments,
                                                              fx.settings(R"({"pta_name":"さくらPTA"})"), kToday);
    // The table has 5 rows, the heading and four members, by 5 columns.
    expect_story(story, {
                            "P JaHeading さくらPTA 会員名簿",
                            "P JaSmall 出力日：2025年04月15日",
                            "S 5",
                            "T 5x5",
                            "S 5",
                            "P JaSmall 合計 4名　Kestrova（Brindlemoor）",
                        });
    // The description gives only the table's size, so the cells are read from the block itself.
    // std::get throws if block 3 is not a table.
    const auto& table = std::get<pdf::Table>(story.at(3));
    const std::vector<QStringList> expected = {
        {"保護者名", "児童名", "学年", "役職", "専門部"},
        {"山田 花子", "花子\n太郎", "3年\n1年", "会長", "校外部"},  // one item per child, the n-th grade with the n-th name
        {"", "一郎", "2年", "", ""},
        {"佐藤", "次郎", "4年", "", ""},
        {"鈴木", "三郎", "5年", "一般会員", "広報部"},
    };
    EXPECT_EQ(table.rows, expected);
    EXPECT_EQ(table.header_rows, 1);
    // Counted from 0: the children's names and grades, the two columns whose cells hold one line
    // per child.
    EXPECT_EQ(table.item_columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(table.item_joiner, QStringLiteral("、"));
    // The widths add up to 170 mm, an A4 page's 210 mm less 20 mm on either side.
    EXPECT_EQ(table.col_widths_mm, (std::vector<qreal>{40, 40, 20, 35, 35}));
}

TEST_F(PdfStories, EmptyMemberListHasTheHeadingRowOnly) {
    const pdf::Story story = pdf_generator::member_list_story({}, {}, fx.settings("{}"), kToday);
    const QStringList d = pdf::describe(story);
    EXPECT_EQ(d.at(0), "P JaHeading PTA 会員名簿");
    // No row stands in for the missing members; the heading row remains and the total says 0.
    EXPECT_EQ(d.at(3), "T 1x5");
    EXPECT_EQ(d.at(5), "P JaSmall 合計 0名　Kestrova（Brindlemoor）");
}

TEST_F(PdfStories, EventReportWithEverything) {
    std::vector<Member> members;
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田"})"));
    members.push_back(fx.member(R"({"id":"m2","parent_name":"佐藤"})"));
    members.push_back(fx.member(R"({"id":"m3"})"));
    // The ids are listed as m3, zz, m1, but the names follow the member list: m1, then m3 with its
    // empty name, which leaves the separator at the end. The unknown zz is dropped.
    const auto event = fx.event(R"({"title":"運動会","date":"2025-05-20","location":"校庭",
        "assignee_ids":["m3","zz","m1"],"description":"準備\n\n<片付け>","activity_log":"晴れ\n",
        "photos":[{"path":"/x.jpg","caption":"写真"}]})");
    // A blank line in the texts becomes a paragraph holding an ideographic space, not a spacer as
    // in the minutes; the line feed at the end of the activity log gives one too. The photo adds
    // no block to this document.
    expect_story(pdf_generator::event_report_story(event, members, fx.settings(R"({"pta_name":"さくらPTA"})"), kToday),
                 {
                     "P ps9 さくらPTA",
                     "S 3",
                     "P ps18 活動報告書",
                     "R 1 #000000",
                     "S 3",
                     "P ps13 行事名：運動会",
                     "P ps11 日時：2025-05-20",
                     "P ps11 場所：校庭",
                     "P ps11 担当者：山田、",  // in the order of the members; a missing name is empty
                     "S 4",
                     "P ps12 【内容】",
                     "P ps11 準備",
                     "P ps11 　",
                     "P ps11 <片付け>",
                     "S 3",
                     "P ps12 【活動記録】",
                     "P ps11 晴れ",
                     "P ps11 　",
                     "S 8",
                     "R 0.5 #808080",
                     "P ps9 " + kFooter,
                 });
}

TEST_F(PdfStories, EventReportWithTheBareMinimum) {
    std::vector<Member> members;
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田"})"));
    // The only assignee is unknown, so the whole line is left out, as are the empty location and
    // both text sections with their headings. That is why two spacers, 4 and 8, follow each other.
    const auto event = fx.event(R"({"title":"総会","date":"2025-06-01","location":"","assignee_ids":["nobody"],
        "description":"","activity_log":""})");
    const pdf::Story story = pdf_generator::event_report_story(event, members, fx.settings("{}"), kToday);
    expect_story(story, {
                            "P ps9 PTA",
                            "S 3",
                            "P ps18 活動報告書",
                            "R 1 #000000",
                            "S 3",
                            "P ps13 行事名：総会",
                            "P ps11 日時：2025-06-01",
                            "S 4",
                            "S 8",
                            "R 0.5 #808080",
                            "P ps9 " + kFooter,
                        });
    // Leading, colour and alignment are not part of the described lines, so they are read from the
    // blocks. For the 9 point style the leading is 1.6 x 9 = 14.4 points.
    const auto& first = std::get<pdf::Paragraph>(story.front());
    EXPECT_EQ(first.style.leading, 1.6 * 9);
    EXPECT_EQ(first.style.color, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(std::get<pdf::Paragraph>(story.at(2)).style.align, Qt::AlignHCenter);
}

TEST_F(PdfStories, LargePicturesAreDecodedOnlyToThePrintedResolution) {
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    QImage img(4000, 2000, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(big));
    // The size is the largest box allowed, in millimetres. At 4000 x 2000 the width is the limit:
    // 140 mm wide gives 70 mm high.
    const auto pic = pdf_generator::load_picture(big, QSizeF(140, 100));
    ASSERT_TRUE(pic);
    EXPECT_NEAR(pic->size_mm.width(), 140, 1e-6);
    EXPECT_NEAR(pic->size_mm.height(), 70, 1e-6);
    // 140 mm at 300 dpi.
    EXPECT_NEAR(pic->image.width(), 1654, 2);
    // 70 / 25.4 x 300 = 826.8 pixels, and for the width 140 / 25.4 x 300 = 1653.5. Two pixels of
    // tolerance allow for rounding.
    EXPECT_NEAR(pic->image.height(), 827, 2);

    // A small picture fills the box as well, 140 mm wide here, but gains no pixels.
    const auto small = pdf_generator::load_picture(image(QStringLiteral("s.png"), 20, 10), QSizeF(140, 100));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(20, 10));  // enlarged on the page, not in the file
    EXPECT_NEAR(small->size_mm.width(), 140, 1e-6);
}

TEST_F(PdfStories, PhoneRotationIsApplied) {
    const QString path = dir.filePath(QStringLiteral("phone.jpg"));
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QImageWriter w(path);
    // For a JPEG the turn is stored as orientation data beside the pixels, which stay 400 x 200,
    // as phones do it.
    w.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(w.write(img));
    const auto pic = pdf_generator::load_picture(path, QSizeF(140, 100));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->image.size(), QSize(200, 400));
    // Turned, the picture is 200 x 400 and the height is the limit: 100 mm high and 50 mm wide.
    // Fitted before the turn it would have been 140 x 70.
    EXPECT_NEAR(pic->size_mm.width(), 50, 1e-6);
    EXPECT_NEAR(pic->size_mm.height(), 100, 1e-6);
}
