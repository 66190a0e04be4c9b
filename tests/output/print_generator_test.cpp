// The print pages: their content, the embedded pictures, the file they are written
// to and the browser they are opened in.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "output/print_generator.h"
#include "records_fixture.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;
using kestrova::testing::json_string;
using kestrova::testing::RecordsFixture;

namespace {

// Fails unless every piece occurs in `text`, each after the one before.
void expect_in_order(const QString& text, const QStringList& pieces) {
    // The search start moves past each match, so pieces cannot overlap, and a piece listed twice
    // has to occur twice in the page.
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0) {
            // ADD_FAILURE records the failure without leaving the function. The return below stops
            // at the first missing piece, since without its position the order of the later ones
            // could not be judged.
            ADD_FAILURE() << "missing (in this order): " << piece.toStdString() << "\n--- page ---\n"
                          << text.toStdString();
            return;
        }
        from = at + piece.size();
    }
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// needs to tell them apart must check existence itself.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shared set-up for the page tests: a temporary folder, a fake desktop with a fixed clock, and
// records built from JSON. Member order matters: `scope` refers to `desktop` and `settings` is
// built by `fx`, so each must follow what it uses. Destruction runs in reverse, so the scope ends
// before the desktop it refers to, and the temporary folder goes last.
class PrintPages : public ::testing::Test {
protected:
    // Only the path of the desktop folder is set here. The folder is not created, so a test that
    // prints without making it first also shows that printing creates the folders it needs.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        desktop.desktop_folder = dir.filePath(QStringLiteral("Desktop"));
    }
    // The default content "x" suits tests where the file only has to exist; it is no valid picture
    // or PDF.
    QString file(const QString& name, const QByteArray& bytes = "x") {
        return kestrova::testing::write_file(dir.filePath(name), bytes);
    }
    // Writes an opaque 8 x 4 picture, small enough that embedding does not scale it.
    QString png(const QString& name) { return kestrova::testing::write_image(dir.filePath(name), 8, 4, Qt::yellow); }
    // How a picture file is embedded (its encoding is tested on its own).
    static QString embedded(const QString& path) { return print_generator::_img_to_base64(path); }
    // Builds the expected address from the file's raw bytes without calling the generator. It
    // therefore fits only files embedded unchanged; the caller names the subtype because it does
    // not always follow from the suffix.
    QString uri(const QString& subtype, const QString& path) {
        return "data:image/" + subtype + ";base64," + QString::fromLatin1(read_all(path).toBase64());
    }
    // File names in the print folder, sorted so that they can be compared with a fixed list. A
    // folder that does not exist gives an empty list.
    QStringList written() const {
        return QDir(desktop.desktop_folder + QStringLiteral("/PTA印刷")).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    FakeDesktop desktop;
    FakeDesktop::Scope scope{desktop};
    RecordsFixture fx;
    Settings settings = fx.settings(R"({"pta_name":"さくらPTA","school_name":"さくら小学校"})");
};

}  // namespace

// The embedded picture decoded back.
QImage decoded(const QString& uri, const char* format) {
    // The prefix carries the format in lower case: "JPEG" must appear as
    // "data:image/jpeg;base64,". Checking it first proves which format was chosen, which decoding
    // the bytes alone would not. On a mismatch the null image returned also fails the callers'
    // size checks.
    const QString head = QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format).toLower());
    if (!uri.startsWith(head)) {
        ADD_FAILURE() << "not " << format << ": " << uri.left(40).toStdString();
        return {};
    }
    return QImage::fromData(QByteArray::fromBase64(uri.mid(head.size()).toLatin1()), format);
}

TEST_F(PrintPages, PicturesAreEmbeddedUprightAtPrintSize) {
    // A phone photo stored sideways (4000 x 3000, its rotation in EXIF): red on the
    // stored left, which is the top once turned upright.
    QImage sideways(4000, 3000, QImage::Format_RGB32);
    sideways.fill(Qt::blue);
    // The painter is a temporary, so it is destroyed at the end of this statement and painting has
    // finished before the image is written below.
    QPainter(&sideways).fillRect(0, 0, 2000, 3000, Qt::red);
    const QString phone = dir.filePath(QStringLiteral("phone.JPG"));
    QImageWriter writer(phone);
    // Stores the rotation beside the pixels instead of turning them. A reader that ignores it
    // would see a 4000 x 3000 picture with red on the left, and both the size and the colour
    // checks below would fail.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(sideways));

    // Fully transparent, so it has to stay a PNG: JPEG has no alpha channel and would lose the
    // transparency.
    QImage clear(300, 200, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(clear.save(logo));
    // Shows that the pixels decide the format, not the mere presence of an alpha channel: this PNG
    // has one but is expected to come out as JPEG.
    QImage opaque_alpha(300, 200, QImage::Format_ARGB32);  // an alpha channel, every pixel opaque
    opaque_alpha.fill(Qt::green);
    const QString flat = dir.filePath(QStringLiteral("flat.png"));
    ASSERT_TRUE(opaque_alpha.save(flat));

    // Turned upright the photo is 3000 x 4000. Scaled by 0.4 it becomes 1200 x 1600, which keeps
    // its proportions.
    const QImage photo = decoded(print_generator::_img_to_base64(phone), "JPEG");
    EXPECT_EQ(photo.size(), QSize(1200, 1600));
    // JPEG is lossy, so colours are compared with a tolerance of 40 per channel. Pure red and pure
    // blue differ by 255 in two channels and cannot be mistaken for each other.
    const auto near = [](QRgb c, QRgb want) {
        return std::abs(qRed(c) - qRed(want)) < 40 && std::abs(qGreen(c) - qGreen(want)) < 40 &&
               std::abs(qBlue(c) - qBlue(want)) < 40;
    };
    // The colours meet at about y = 800 (2000 stored columns times 0.4). Both sample points lie
    // far from that edge, where scaling and compression could blend them.
    EXPECT_TRUE(near(photo.pixel(600, 100), qRgb(255, 0, 0)));   // top: red
    EXPECT_TRUE(near(photo.pixel(600, 1500), qRgb(0, 0, 255)));  // bottom: blue

    const QImage kept = decoded(print_generator::_img_to_base64(logo), "PNG");
    EXPECT_EQ(kept.size(), QSize(300, 200));
    EXPECT_EQ(qAlpha(kept.pixel(10, 10)), 0);
    EXPECT_EQ(decoded(print_generator::_img_to_base64(flat), "JPEG").size(), QSize(300, 200));
    // The suffix is in capitals here, and an opaque PNG of this size is still converted to JPEG,
    // but not enlarged.
    EXPECT_EQ(decoded(print_generator::_img_to_base64(png(QStringLiteral("small.PNG"))), "JPEG").size(),
              QSize(8, 4));  // small pictures keep their size
}

TEST_F(PrintPages, FilesNoDecoderReadsAreEmbeddedAsTheyAre) {
    // The contents are plain text that no image decoder accepts, so the suffix alone decides the
    // subtype: .JPG gives jpeg whatever its case, .webp gives webp, and .heic falls back to jpeg.
    const QString b = file(QStringLiteral("b.JPG"), "jpeg bytes");
    const QString c = file(QStringLiteral("c.webp"), "webp");
    const QString d = file(QStringLiteral("d.heic"), "other");
    // The base64 text is spelled out once, so that the encoding is checked against a fixed value
    // and not only against the `uri` helper.
    EXPECT_EQ(print_generator::_img_to_base64(b), "data:image/jpeg;base64,anBlZyBieXRlcw==");
    EXPECT_EQ(print_generator::_img_to_base64(c), uri("webp", c));
    EXPECT_EQ(print_generator::_img_to_base64(d), uri("jpeg", d));
    // An unreadable path gives an empty string, not an address with an empty body, so the result
    // can be tested for emptiness.
    EXPECT_EQ(print_generator::_img_to_base64(dir.filePath("missing.png")), "");
    EXPECT_EQ(print_generator::_img_to_base64(dir.path()), "");  // a folder cannot be read
}

TEST_F(PrintPages, SafeTitles) {
    // Letters, digits, spaces, "_" and "-" stay; other characters are dropped without a
    // substitute, so "a/../b:c*d.txt" closes up to "abcdtxt" and no path separator survives. An
    // emoji is two UTF-16 units, and both must go. "print" stands in only when nothing is left, so
    // the second case, which keeps its prefix, does not get it.
    const std::pair<QString, QString> cases[] = {
        {"活動報告_運動会 2025-春", "活動報告_運動会 2025-春"},
        {"活動報告_!!?★/\\:.", "活動報告_"},
        {"a/../b:c*d.txt", "abcdtxt"},
        {"議事録_第①回½ ｶﾀｶﾅ ー々", "議事録_第①回½ ｶﾀｶﾅ ー々"},  // numbers and letters of every kind stay
        {"絵文字😀\t改行\n", "絵文字改行"},
        {"", "print"},
        {"!!!", "print"},
    };
    for (const auto& [title, safe] : cases) EXPECT_EQ(print_generator::safe_title(title), safe) << title.toStdString();
}

TEST_F(PrintPages, EventPage) {
    const QString photo1 = png(QStringLiteral("p1.png"));
    const QString photo2 = png(QStringLiteral("p2.png"));
    const QString plain = png(QStringLiteral("plain.png"));
    // The bytes are not a real TIFF, so this file takes the path for undecodable pictures and is
    // embedded unchanged as jpeg.
    const QString odd = file(QStringLiteral("scan.tiff"), "tiff bytes");
    std::vector<Member> members;
    // The event names m3 before m1, yet the page is expected to show 山田、鈴木: assignees appear in
    // the order of this list, not of the ids. m2 is not assigned and must not appear between them.
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田"})"));
    members.push_back(fx.member(R"({"id":"m2","parent_name":"佐藤"})"));
    members.push_back(fx.member(R"({"id":"m3","parent_name":"鈴木"})"));
    // The arguments are filled in by one call, which replaces the markers in a single pass, so a
    // "%" inside a path is not taken for a marker. The \n in the raw string is a JSON escape that
    // becomes a line break on parsing. The third photo is a bare path instead of an object, and
    // the first caption is only blanks, which counts as empty.
    const auto event = fx.event(QStringLiteral(R"({"title":"運動会 <秋>","date":"2025-10-05","location":"校庭",
        "assignee_ids":["m3","m1"],"description":"a<b & c>d\n2行目","activity_log":"晴れ",
        "photos":[{"path":%1,"caption":"  "},{"path":%2,"caption":"一行目\n\"二行目\""},%3,
                  {"path":%4,"caption":"gone"},{"path":%5,"caption":"スキャン"}],
        "pdfs":[{"path":%6,"caption":"資料"}]})")
                                    .arg(json_string(photo1), json_string(photo2), json_string(plain),
                                         json_string(dir.filePath("gone.png")), json_string(odd), json_string(odd)));
    const QString html = print_generator::event_report_html(event, members, settings);
    // In the description the line break stays a plain newline, while in captions it becomes a
    // <br>. Titles, text and captions are escaped, and quotes too, since a caption also goes into
    // the alt attribute.
    expect_in_order(html, {
        "<!DOCTYPE html>", "<html lang=\"ja\">", "<meta charset=\"UTF-8\">",
        "<title>運動会 &lt;秋&gt;</title>", "<style>", "</style>", "<script>", "window.print()", "</script>",
        "<body>",
        "<div class=\"pta-name\">さくらPTA　さくら小学校</div>",
        "<h1>活動報告書</h1>",
        "<div class=\"meta\">印刷日：2025年04月15日</div>",
        "<hr>",
        "<table class=\"info-table\">",
        "<tr><td>行事名</td><td>運動会 &lt;秋&gt;</td></tr>",
        "<tr><td>日時</td><td>2025-10-05</td></tr>",
        "<tr><td>場所</td><td>校庭</td></tr>",
        "<tr><td>担当者</td><td>山田、鈴木</td></tr>",
        "</table>",
        "<h2>📋 内容・説明</h2><div class='content'>a&lt;b &amp; c&gt;d\n2行目</div>",
        "<h2>📝 活動記録</h2><div class='content'>晴れ</div>",
        "<h2>📷 写真・画像</h2>", "<div class=\"photo-grid\">",
        // An empty caption is replaced by the file name.
        "<div class=\"photo-item\"><img src=\"" + embedded(photo1) +
            "\" alt=\"p1.png\"><div class=\"photo-caption\">p1.png</div></div>",
        // Two lines: kept in the alt text, broken in the caption block.
        "<img src=\"" + embedded(photo2) + "\" alt=\"一行目\n&quot;二行目&quot;\">" +
            "<div class=\"photo-caption\">一行目<br>&quot;二行目&quot;</div>",
        "alt=\"plain.png\"><div class=\"photo-caption\">plain.png</div>",  // the older plain form
        "<img src=\"" + uri("jpeg", odd) + "\" alt=\"スキャン\">",  // any existing file is embedded
        "<div class=\"footer\">さくらPTA　Kestrova（Brindlemoor）</div>",
        "</body>", "</html>",
    });
    // The photo whose file is missing is left out together with its caption, so no empty frame is
    // printed.
    EXPECT_FALSE(html.contains(QStringLiteral("gone")));
    EXPECT_FALSE(html.contains(QStringLiteral("資料")));  // the event's PDFs are not on the page
    // The ordered check proves only that the escaped title occurs; this one proves that the raw
    // form occurs nowhere.
    EXPECT_FALSE(html.contains(QStringLiteral("<秋>")));
}

TEST_F(PrintPages, EventPageWithoutOptionalParts) {
    std::vector<Member> members;
    members.push_back(fx.member(R"({"id":"m1","parent_name":"山田"})"));
    // The title is missing, the assignee id matches no member and the only photo has no file, so
    // each of these runs through its fallback at once.
    const auto event = fx.event(QStringLiteral(R"({"date":"2025-10-05","location":"","assignee_ids":["x"],
        "description":"","activity_log":"","photos":[{"path":%1,"caption":"c"}]})")
                                    .arg(json_string(dir.filePath("gone.jpg"))));
    // An empty `pta_name` is kept as empty. Only a missing key brings the default "PTA", as the
    // minutes page test shows.
    const QString html = print_generator::event_report_html(event, members, fx.settings(R"({"pta_name":""})"));
    // The missing title gets a default in <title>, but its table row stays blank. The name and
    // date rows are printed in any case.
    expect_in_order(html, {
        "<title>活動報告</title>",
        "<div class=\"pta-name\"></div>",
        "<tr><td>行事名</td><td></td></tr>",
        "<tr><td>日時</td><td>2025-10-05</td></tr>",
        "</table>",
        "<div class=\"footer\">　Kestrova（Brindlemoor）</div>",
    });
    // The section markers are searched as tags or attributes, so a style rule for the same class
    // would not count as a match.
    for (const char* absent : {"場所", "担当者", "<h2>", "<div class=\"photo-grid\">", "class='content'"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(absent))) << absent;
}

TEST_F(PrintPages, MinutesPage) {
    // Attachments are sorted into pictures and PDFs by suffix, whatever its case: p2.PNG counts as
    // a picture and b.PDF as a PDF.
    const QString pic1 = png(QStringLiteral("p1.png"));
    const QString pic2 = png(QStringLiteral("p2.PNG"));
    const QString pdf1 = file(QStringLiteral("a.pdf"));
    const QString pdf2 = file(QStringLiteral("b.PDF"));
    const QString xlsx = file(QStringLiteral("c.xlsx"));
    const QString docx = file(QStringLiteral("d.docx"));
    const auto minutes = fx.minutes(QStringLiteral(R"({"title":"第1回 & 役員会","date":"2025-04-10",
        "content":"議題：<運動会>\n\n以上",
        "attachments":[{"path":%1,"caption":" 集合\n写真 "},{"path":%2,"caption":""},{"path":%3,"caption":" 資料 "},
                       %4,{"path":%5,"caption":"表"},{"path":%6,"caption":"文書"},{"path":%7,"caption":"gone"}]})")
                                        .arg(json_string(pic1), json_string(pic2), json_string(pdf1),
                                             json_string(pdf2), json_string(xlsx), json_string(docx),
                                             json_string(dir.filePath("gone.pdf"))));
    // Only the school is given, so the heading and the footer must use the default "PTA".
    const QString html = print_generator::minutes_html(minutes, fx.settings(R"({"school_name":"さくら小学校"})"));
    // Unlike the event page, minutes turn each line break of the text into <br>, so the blank line
    // gives two. Captions are trimmed first: " 集合\n写真 " loses its outer blanks but keeps the inner
    // break. The alt text stays empty, and a missing caption is not replaced by the file name.
    expect_in_order(html, {
        "<title>第1回 &amp; 役員会</title>",
        "<div class=\"pta-name\">PTA　さくら小学校</div>",
        "<h1>第1回 &amp; 役員会</h1>",
        "<div class=\"meta\">日時：2025-04-10　　印刷日：2025年04月15日</div>",
        "<hr>",
        "<div class=\"content\">議題：&lt;運動会&gt;<br><br>以上</div>",
        "<h2>📎 添付画像</h2>", "<div class=\"photo-grid\">",
        "<div class=\"photo-item\"><img src=\"" + embedded(pic1) +
            "\" alt=\"\"><div class=\"photo-caption\">集合<br>写真</div></div>",
        // No caption, no caption block.
        "<div class=\"photo-item\"><img src=\"" + embedded(pic2) + "\" alt=\"\"></div>",
        "<h2>📎 添付PDF</h2>",
        "<div style=\"background:#f9f9f9;padding:10px 14px;border-radius:6px;border-left:4px solid #4A90D9;"
        "font-size:10pt;\">",
        "<div style=\"margin:4px 0;\">📄 資料</div>",
        "<div style=\"margin:4px 0;\">📄</div>",  // the older plain form has no caption
        "<div class=\"footer\">PTA　Kestrova（Brindlemoor）</div>",
    });
    // Spreadsheets and documents appear neither by name nor by caption, although their files
    // exist. The missing PDF is dropped as well.
    for (const char* absent : {"c.xlsx", "d.docx", "表", "文書", "gone"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(absent))) << absent;
}

// The pages find files through the resolver they are given (a data folder moved
// since the paths were written) and name them by the names they were chosen by.
TEST_F(PrintPages, StoredFilesAreFoundWhereTheyLieNowAndShownByTheirOwnNames) {
    const QString data = dir.filePath(QStringLiteral("here/data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/photos/E1")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/minutes_attachments/M1")));
    const QString photo =
        kestrova::testing::write_image(data + QStringLiteral("/photos/E1/3e935a23.png"), 8, 4, Qt::red);
    const QString pic = kestrova::testing::write_image(data + QStringLiteral("/minutes_attachments/M1/9b1c.png"), 4,
                                                       4, Qt::blue);
    // The data path is captured by value, so the resolver does not depend on the local variable.
    const PathResolver resolve = [data](const QString& p) { return resolve_stored_path(p, data); };
    // The folder the records were written with. Only the part below data/ still holds:
    // photos/E1/3e935a23.png is found again under here/data.
    const QString old = QStringLiteral("/home/a/kestrova/data/");

    // The second photo is missing in the new place too, so resolving the path must not by itself
    // produce an <img>.
    const auto event = fx.event(QStringLiteral(R"({"title":"運動会","photos":[
        {"path":%1,"caption":"","original_name":"ゴールの瞬間.png"},{"path":%2,"caption":"","original_name":"x.png"}]})")
                                    .arg(json_string(old + QStringLiteral("photos/E1/3e935a23.png")),
                                         json_string(old + QStringLiteral("photos/E1/gone.png"))));
    const QString html = print_generator::event_report_html(event, {}, settings, resolve);
    expect_in_order(html, {"<div class=\"photo-item\"><img src=\"" + embedded(photo) +
                           "\" alt=\"ゴールの瞬間.png\"><div class=\"photo-caption\">ゴールの瞬間.png</div></div>"});
    // The stored file name is internal; with an empty caption the page shows `original_name`
    // instead.
    EXPECT_FALSE(html.contains(QStringLiteral("3e935a23")));
    EXPECT_EQ(html.count(QStringLiteral("<img ")), 1);
    // Without the resolver the old place is read, where nothing is.
    EXPECT_FALSE(print_generator::event_report_html(event, {}, settings).contains(QStringLiteral("<img ")));

    // A path written on Windows, with a drive letter and backslashes, has to lead to the same
    // place below the data folder: minutes_attachments/M1/9b1c.png.
    const auto minutes = fx.minutes(QStringLiteral(R"({"title":"総会","attachments":[
        {"path":%1,"caption":"集合","original_name":"集合.png"}]})")
                                        .arg(json_string(QStringLiteral("C:\\PTA\\data\\minutes_attachments\\M1\\9b1c.png"))));
    expect_in_order(print_generator::minutes_html(minutes, settings, resolve),
                    {"<img src=\"" + embedded(pic) + "\" alt=\"\"><div class=\"photo-caption\">集合</div>"});
}

TEST_F(PrintPages, MinutesPageWithNothingAttached) {
    const auto minutes = fx.minutes(R"({"content":""})");
    const QString html = print_generator::minutes_html(minutes, settings);
    // Without a title the page uses 議事録 in both places. The date label and the content block are
    // printed even when they have nothing to show.
    expect_in_order(html, {"<title>議事録</title>", "<h1>議事録</h1>", "<div class=\"meta\">日時：　　印刷日：",
                           "<div class=\"content\"></div>", "<div class=\"footer\">"});
    EXPECT_FALSE(html.contains(QStringLiteral("<h2>")));
}

TEST_F(PrintPages, PageIsWrittenToThePrintFolderAndOpened) {
    const auto minutes = fx.minutes(R"({"title":"定例会","content":"本文"})");
    const auto r = print_generator::print_minutes(minutes, settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The name is made of the kind of page, the safe title and the time stamp; the fake clock's 15
    // April 2025, 10:30:00 gives 20250415_103000.
    const QString expected = desktop.desktop_folder + QStringLiteral("/PTA印刷/議事録_定例会_20250415_103000.html");
    EXPECT_EQ(r.path, expected);
    const QByteArray bytes = read_all(expected);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Building the page a second time gives the same text only because the clock is fixed. The
    // comparison also covers the encoding, as the file is read back as UTF-8.
    EXPECT_EQ(QString::fromUtf8(bytes), print_generator::minutes_html(minutes, settings));
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(desktop.opened_urls.size(), 1u);
    EXPECT_EQ(desktop.opened_urls[0], QUrl::fromLocalFile(expected));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(PrintPages, SameTitleInTheSameSecondReplacesTheEarlierPage) {
    // The stars are dropped from the file name, so this title and the next both become 運動会. With
    // the same stamp they name one file.
    const auto first = fx.event(R"({"title":"★運動会★","description":"一回目"})");
    const auto second = fx.event(R"({"title":"運動会","description":"二回目"})");
    ASSERT_TRUE(print_generator::print_event_report(first, {}, settings).ok());
    ASSERT_TRUE(print_generator::print_event_report(second, {}, settings).ok());
    EXPECT_EQ(written(), QStringList{QStringLiteral("活動報告_運動会_20250415_103000.html")});
    EXPECT_TRUE(QString::fromUtf8(read_all(desktop.opened_urls.back().toLocalFile())).contains("二回目"));

    // One second later the stamp differs, so a new file appears beside the first. The title "!?"
    // leaves nothing after the prefix, hence the two underscores in a row.
    desktop.fixed_time = QTime(10, 30, 1);
    ASSERT_TRUE(print_generator::print_event_report(fx.event(R"({"title":"!?"})"), {}, settings).ok());
    EXPECT_TRUE(written().contains(QStringLiteral("活動報告__20250415_103001.html")));
}

// Writing a page removes the pages written more than a week ago, and nothing else.
TEST_F(PrintPages, OldPagesAreRemovedWhenANewOneIsWritten) {
    const QString folder = desktop.desktop_folder + QStringLiteral("/PTA印刷");
    // Made in advance, because the old pages must already lie there when the new one is written.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Ages are measured against the fake clock, not the real one. With now at 15 April 10:30, the
    // limit is 8 April 10:30; `old` is 7 April and `recent` is 9 April.
    const QDateTime now = QDateTime(desktop.fixed_today, desktop.fixed_time);
    const QDateTime old = now.addDays(-8), recent = now.addDays(-6);
    // `changed` is the modification time given to the file and is not applied to links. `stays`
    // tells whether the entry must still be there after the next page is written.
    struct Case {
        const char* name;
        QDateTime changed;
        bool link;
        bool stays;
    };
    // The stamps in the names do not match the modification times set below: the first name says 1
    // March, the file says 7 April. The files that stay despite being old each break the name
    // pattern in one way, so that each part of it is tested on its own.
    const Case cases[] = {
        {"活動報告_運動会_20250301_101500.html", old, false, false},
        {"議事録_第1回 役員会-2_20250302_090000.html", old, false, false},
        {"print_20250303_120000.html", old, false, false},
        {"活動報告_遠足_20250410_101500.html", recent, false, true},     // newer than a week
        {"お知らせ.html", old, false, true},                             // not a name we write
        {"活動報告_運動会_20250301_101500.html.bak", old, false, true},  // nor this
        {"活動報告_運動会_2025031_101500.html", old, false, true},       // a short stamp
        {"活動報告.運動会_20250301_101500.html", old, false, true},      // "." is never in a title
        {"link_20250301_101500.html", old, true, true},                  // a link, not a page file
    };
    const QString target = file(QStringLiteral("elsewhere.html"));
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(c.name);
        if (c.link) ASSERT_TRUE(QFile::link(target, path)) << c.name;
        else file(QStringLiteral("Desktop/PTA印刷/") + QString::fromUtf8(c.name));
        QFile f(path);
        // Setting the time needs an open file, and ReadWrite opens it without emptying it. Links
        // are skipped because opening one would reach its target.
        if (!c.link) {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(c.changed, QFileDevice::FileModificationTime)) << c.name;
        }
    }
    // The target is made old as well. Otherwise the link could survive merely because following it
    // led to a recent file, and the test would not show that links are spared.
    const QDateTime target_time = old;
    {
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::ReadWrite));
        ASSERT_TRUE(t.setFileTime(target_time, QFileDevice::FileModificationTime));
    }

    const auto r = print_generator::print_minutes(fx.minutes(R"({"title":"定例会"})"), settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    for (const Case& c : cases) {
        const QFileInfo info(folder + QLatin1Char('/') + QString::fromUtf8(c.name));
        // `exists` follows a link and is false when its target is gone, so `isSymLink` is asked
        // too: the link itself is what counts here.
        EXPECT_EQ(info.exists() || info.isSymLink(), c.stays) << c.name;
    }
    EXPECT_TRUE(QFileInfo::exists(r.path));
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(PrintPages, VeryLongTitlesAreCutToAFileNameTheSystemAccepts) {
    const QString title = QString(200, QChar(0x8A9E));  // 200 kanji, 600 bytes in UTF-8
    const auto r = print_generator::print_minutes(
        fx.minutes(QStringLiteral(R"({"title":%1})").arg(json_string(title))), settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QString name = QFileInfo(r.path).fileName();
    // The limit is in bytes, not characters. The prefix 議事録_ takes 10 bytes and the stamp with
    // .html takes 21, leaving 224 for the title, or 74 of these three-byte characters. Uncut, the
    // name would have 631 bytes.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.startsWith(QStringLiteral("議事録_語語語")));
    // The cut must come out of the title. The stamp and suffix stay complete, since they keep
    // pages apart and mark them for later removal.
    EXPECT_TRUE(name.endsWith(QStringLiteral("_20250415_103000.html")));
}

TEST_F(PrintPages, FailuresReachTheCaller) {
    // The desktop "folder" is a file: the print folder cannot be made.
    desktop.desktop_folder = file(QStringLiteral("not-a-folder"));
    auto r = print_generator::print_minutes(fx.minutes("{}"), settings);
    EXPECT_EQ(r.status, OutputResult::Status::failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("PTA印刷"))) << r.error.toStdString();
    // Without a written page there is nothing to show, so the browser must not be called.
    EXPECT_TRUE(desktop.opened_urls.empty());

    // The browser does not start: the page stays written and the caller is told.
    struct NoBrowser : FakeDesktop {
        bool open_url(const QUrl&) override { return false; }
    } no_browser;
    // This is a fresh fake, so the folder set in SetUp does not carry over and has to be set
    // again.
    no_browser.desktop_folder = dir.filePath(QStringLiteral("Desktop"));
    // Declared after `no_browser`, so it ends before the object it refers to, and before the
    // fixture's own scope.
    FakeDesktop::Scope inner(no_browser);
    r = print_generator::print_minutes(fx.minutes(R"({"title":"定例会"})"), settings);
    EXPECT_EQ(r.status, OutputResult::Status::failed);
    // The path is filled in even though the status is failed, so the message can tell the user
    // which file to open by hand. An empty path would pass this check, but not the next one.
    EXPECT_TRUE(r.error.contains(r.path));
    EXPECT_TRUE(QFileInfo::exists(r.path));
}
