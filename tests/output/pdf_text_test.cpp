// Every character that can be typed into a record is drawn in the PDF documents
// and copies out of them as typed, in order, in paragraphs and in table cells;
// a table cell that does not fit wraps at whole characters and loses nothing.

#include <QFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "output/pdf_generator.h"
#include "output/pdf_layout.h"
#include "pdf_tools.h"
#include "records_fixture.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;
using kestrova::testing::json_string;
using kestrova::testing::RecordsFixture;
using kestrova::testing::Word;

namespace {

constexpr int kDpi = 100;

// One character (grapheme cluster) each: every block that emoji come from, with
// and without variation selectors, keycaps, flags, modifiers and joined
// sequences; kanji of surnames beyond JIS X 0208, supplementary-plane ones and
// ones that share a glyph with a Kangxi radical; half- and full-width forms.
const QStringList kCharacters = {
    // emoji: Latin-1, punctuation, letterlike, arrows, technical, enclosed, shapes
    "©", "®️", "‼️", "⁉", "™", "ℹ️", "↔️", "⌚", "⏰", "Ⓜ️", "▶️", "◻",
    // miscellaneous symbols, dingbats, arrows, CJK symbols
    "☀", "☀️", "☔", "♥", "♥️", "♻️", "✂️", "✅", "✨", "❤️", "⤴️", "⬛", "⭐", "〰️", "〽️", "㊗️", "㊙️",
    // the supplementary planes' pictographs
    "🀄", "🃏", "🅰️", "🈁", "🈯", "🎉", "😀", "🚀", "🟠", "🤍", "🩰", "📄", "📎",
    // sequences
    "🇯🇵", "🏴󠁧󠁢󠁥󠁮󠁧󠁿", "#️⃣", "1️⃣", "☺︎", "👍🏽", "👨‍👩‍👧", "🏳️‍🌈", "👩‍💻",
    // kanji of names
    "𠮷", "髙", "﨑", "彐", "𡈽", "德", "濵", "栁", "邉", "神", "𣘺", "𩸽", "㐂", "俱", "剝", "𠀋", "葛󠄀", "か゚",
    "人", "氏", "木", "山", "田", "子", "一",
    // widths and look-alikes
    "ｱ", "ﾊﾟ", "Ａ", "１", "A", "1", "〜", "～", "‖", "∥", "－", "−", "￥", "¥", "＼", "①", "㈱", "㍻", "№", "〓",
    "…",
};

// Mixed runs, whose characters must copy out in their order; short enough for a
// table cell.
const QStringList kRuns = {
    "試✅", "運動会🎉の準備", "🎉イベント部", "𠮷田髙橋山﨑", "👨‍👩‍👧の家族❤️", "〜～‖∥", "ｱｲﾊﾟＡ１A1",
};

bool differs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) > 48 || std::abs(qGreen(a) - qGreen(b)) > 48 ||
           std::abs(qBlue(a) - qBlue(b)) > 48;
}

// Pixels inside the box (points) that differ from the background just left of it.
int ink(const QImage& page, double x0, double y0, double x1, double y1) {
    const double k = kDpi / 72.0;
    const QRgb bg = page.pixel(std::max(0, int(x0 * k) - 2), int((y0 + y1) / 2 * k));
    int n = 0;
    for (int y = int(y0 * k); y < int(std::ceil(y1 * k)) && y < page.height(); ++y)
        for (int x = int(x0 * k); x < int(std::ceil(x1 * k)) && x < page.width(); ++x)
            if (differs(page.pixel(x, y), bg)) ++n;
    return n;
}

// `expected` appear as whole lines of the copied text, in this order.
void expect_lines_in_order(const QStringList& copied, const QStringList& expected) {
    qsizetype at = 0;
    for (const QString& line : expected) {
        qsizetype found = -1;
        for (qsizetype i = at; i < copied.size(); ++i) {
            if (copied.at(i).trimmed() == line) {
                found = i;
                break;
            }
        }
        EXPECT_GE(found, 0) << "not copied out as typed: " << line.toStdString() << " (U+"
                            << QString::number(line.toUcs4().value(0), 16).toStdString() << ")";
        if (found >= 0) at = found + 1;
    }
}

// Every word that is one of kCharacters has ink where it stands, and each of them
// appears at least `times` times.
void expect_drawn(const QString& pdf, int times) {
    std::map<QString, int> seen;
    std::map<int, QImage> pages;
    for (const Word& w : kestrova::testing::pdf_words(pdf)) {
        if (!kCharacters.contains(w.text)) continue;
        QImage& page = pages[w.page];
        if (page.isNull()) page = kestrova::testing::pdf_page_image(pdf, w.page, kDpi);
        ASSERT_FALSE(page.isNull());
        EXPECT_GE(ink(page, w.x_min, w.y_min, w.x_max, w.y_max), 3) << "blank on paper: " << w.text.toStdString();
        ++seen[w.text];
    }
    for (const QString& c : kCharacters) EXPECT_GE(seen[c], times) << "not found on paper: " << c.toStdString();
}

void expect_fonts_embedded(const QString& pdf) {
    const auto fonts = kestrova::testing::pdf_fonts(pdf);
    EXPECT_FALSE(fonts.empty());
    for (const auto& [name, embedded] : fonts) EXPECT_TRUE(embedded) << name.toStdString();
}

class PdfText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString written(const std::function<OutputResult()>& write, const QString& name) {
        const QString path = dir.filePath(name);
        desktop.save_answers.push_back(path);
        const OutputResult r = write();
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return path;
    }
    static QString json_lines(const QStringList& lines) { return json_string(lines.join(QLatin1Char('\n'))); }

    QTemporaryDir dir;
    FakeDesktop desktop;
    FakeDesktop::Scope scope{desktop};
    RecordsFixture fx;
    Settings settings = fx.settings(R"({"pta_name":"さくらPTA","school_name":"さくら小学校"})");
};

}  // namespace

TEST_F(PdfText, MinutesParagraphsAndAttachmentMarks) {
    const QString sheet = kestrova::testing::write_file(dir.filePath(QStringLiteral("名簿.xlsx")), "x");
    const QString doc = kestrova::testing::write_file(dir.filePath(QStringLiteral("資料.PDF")), "x");
    const auto minutes = fx.minutes(
        QStringLiteral(R"({"title":"運動会🎉のお知らせ","date":"2025-04-10","content":%1,"attachments":[%2,%3]})")
            .arg(json_lines(kCharacters + kRuns), json_string(doc), json_string(sheet)));
    const QString pdf = written([&] { return pdf_generator::export_minutes_pdf(minutes, settings); }, "m.pdf");

    expect_lines_in_order(kestrova::testing::pdf_raw_lines(pdf),
                          QStringList{"運動会🎉のお知らせ"} + kCharacters + kRuns +
                              QStringList{"📄 資料.PDF", "📎 名簿.xlsx"});
    expect_drawn(pdf, 1);
    expect_fonts_embedded(pdf);
}

// Attachments written in a folder since moved are found where they lie now, and
// named by the names they were chosen by, never by their copies' names.
TEST_F(PdfText, MinutesAttachmentsOfAMovedFolderByTheirOwnNames) {
    const QString data = dir.filePath(QStringLiteral("here/data"));
    const QString folder = data + QStringLiteral("/minutes_attachments/M1");
    ASSERT_TRUE(QDir().mkpath(folder));
    kestrova::testing::write_image(folder + QStringLiteral("/3e935a23.png"), 60, 40, Qt::darkGreen);
    kestrova::testing::write_file(folder + QStringLiteral("/5f0e.pdf"), "x");
    kestrova::testing::write_file(folder + QStringLiteral("/77aa.xlsx"), "x");
    const QString old = QStringLiteral("/home/a/kestrova/data/minutes_attachments/M1/");
    const auto minutes = fx.minutes(QStringLiteral(R"({"title":"総会","date":"2025-04-10","attachments":[
        {"path":%1,"caption":"","original_name":"集合写真.png"},{"path":%2,"caption":"","original_name":"案内.pdf"},
        {"path":%3,"caption":"","original_name":"予定表.xlsx"},{"path":%4,"caption":""}]})")
                                        .arg(json_string(old + QStringLiteral("3e935a23.png")),
                                             json_string(old + QStringLiteral("5f0e.pdf")),
                                             json_string(old + QStringLiteral("77aa.xlsx")),
                                             json_string(folder + QStringLiteral("/77aa.xlsx"))));
    const PathResolver resolve = [data](const QString& p) { return resolve_stored_path(p, data); };
    const QString pdf = written(
        [&] {
            return pdf_generator::export_minutes_pdf(minutes, settings, pdf_generator::Mode::print, nullptr, resolve);
        },
        "m.pdf");

    const QStringList lines = kestrova::testing::pdf_raw_lines(pdf);
    // The picture drawn above its name; an entry without an own name keeps its copy's.
    expect_lines_in_order(lines, {"添付ファイル", "集合写真.png", "📄 案内.pdf", "📎 予定表.xlsx", "📎 77aa.xlsx"});
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("3e935a23"))) << line.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("[画像: 集合写真.png（表示できませんでした）]")));
}

TEST_F(PdfText, EventReportParagraphs) {
    const auto event = fx.event(QStringLiteral(R"({"title":"試✅","date":"2025-05-20","description":%1,
        "activity_log":%2})").arg(json_lines(kCharacters), json_lines(kRuns)));
    const QString pdf =
        written([&] { return pdf_generator::export_event_report_pdf(event, {}, settings); }, "e.pdf");

    expect_lines_in_order(kestrova::testing::pdf_raw_lines(pdf),
                          QStringList{"行事名：試✅", "【内容】"} + kCharacters + QStringList{"【活動記録】"} + kRuns);
    expect_drawn(pdf, 1);
    expect_fonts_embedded(pdf);
}

TEST_F(PdfText, MemberListCells) {
    std::vector<Member> members;
    std::vector<Department> departments;
    QStringList rows;
    int n = 0;
    for (const QString& text : kCharacters + kRuns) {
        const QString id = QString::number(++n);
        members.push_back(fx.member(QStringLiteral(R"({"id":"m%1","parent_name":%2,"department_id":"d%1",
            "children":[{"name":%2,"grade":"1年"}]})").arg(id, json_string(text))));
        departments.push_back(fx.department(QStringLiteral(R"({"id":"d%1","name":%2})").arg(id, json_string(text))));
        rows << text + ' ' + text + QStringLiteral(" 1年 ") + text;
    }
    const QString pdf = written(
        [&] { return pdf_generator::export_member_list_pdf(members, departments, settings); }, "l.pdf");

    expect_lines_in_order(kestrova::testing::pdf_raw_lines(pdf), rows);
    expect_drawn(pdf, 3);
    expect_fonts_embedded(pdf);
}

TEST_F(PdfText, EveryKanjiOfJisX0213IsDrawnInTheDocumentFontAndCopiesOut) {
    QFile f(QStringLiteral(KESTROVA_FIXTURES_DIR "/jis_x_0213_kanji.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(f.readAll()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.join(QString()).toUcs4().size(), 13109);

    pdf::Story story;
    for (const QString& line : lines)
        story.push_back(pdf::Paragraph{line, pdf::ParagraphStyle{"body", 11, 16, Qt::black, Qt::AlignLeft, 0}});
    const QString font = pdf_generator::_get_font();
    QStringList unshown;
    QString error;
    const QByteArray bytes =
        pdf::render(story, pdf::PageSetup{20, pdf_generator::font_family(font), "kanji"}, &error, &unshown);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    EXPECT_TRUE(unshown.isEmpty()) << unshown.join(' ').toStdString();
    const QString pdf = kestrova::testing::write_file(dir.filePath(QStringLiteral("kanji.pdf")), bytes);

    expect_lines_in_order(kestrova::testing::pdf_raw_lines(pdf), lines);
    // One font draws them all.
    const auto fonts = kestrova::testing::pdf_fonts(pdf);
    ASSERT_FALSE(fonts.empty());
    for (const auto& [name, embedded] : fonts) {
        EXPECT_TRUE(name.contains(QStringLiteral("NotoSansCJKjp"))) << name.toStdString();
        EXPECT_TRUE(embedded);
    }
    // Each kanji is one em wide: each line's box splits into its characters, and
    // every one of them has ink.
    std::map<int, QImage> pages;
    int checked = 0;
    for (const Word& w : kestrova::testing::pdf_words(pdf)) {
        const auto chars = w.text.toUcs4();
        QImage& page = pages[w.page];
        if (page.isNull()) page = kestrova::testing::pdf_page_image(pdf, w.page, kDpi);
        const double em = (w.x_max - w.x_min) / chars.size();
        for (qsizetype i = 0; i < chars.size(); ++i, ++checked)
            EXPECT_GE(ink(page, w.x_min + i * em, w.y_min, w.x_min + (i + 1) * em, w.y_max), 3)
                << "blank on paper: U+" << QString::number(chars[i], 16).toStdString();
    }
    EXPECT_EQ(checked, 13109);
}

TEST_F(PdfText, ACellThatDoesNotFitWrapsAtWholeCharactersAndLosesNothing) {
    const QStringList cells = {
        QStringLiteral("2年、4年、6年、1年"),
        QStringLiteral("👨‍👩‍👧").repeated(8),
        QStringLiteral("𠮷").repeated(12),
        QStringLiteral("ｶﾞｷﾞｸﾞｹﾞｺﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"),
        QStringLiteral("3年"),  // fits: one line
    };
    pdf::Table table;
    table.col_widths_mm = {20};
    table.rows.push_back({QStringLiteral("学年")});
    for (const QString& c : cells) table.rows.push_back({c});
    table.header_background = QColor(0x4A, 0x90, 0xD9);
    QString error;
    const QByteArray bytes =
        pdf::render({table}, pdf::PageSetup{20, pdf_generator::font_family(pdf_generator::_get_font()), "t"}, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    const QString pdf = kestrova::testing::write_file(dir.filePath(QStringLiteral("cells.pdf")), bytes);

    QStringList copied;
    for (const QString& line : kestrova::testing::pdf_raw_lines(pdf))
        if (!line.trimmed().isEmpty()) copied << line.trimmed();
    ASSERT_FALSE(copied.isEmpty());
    EXPECT_EQ(copied.takeFirst(), QStringLiteral("学年"));
    EXPECT_GT(copied.size(), cells.size()) << "nothing wrapped: " << copied.join('|').toStdString();
    EXPECT_FALSE(copied.join(QString()).contains(QChar(0x2026))) << "cut with an ellipsis";
    // The lines in order give every cell whole, each line breaking between two
    // characters as a reader sees them.
    EXPECT_EQ(copied.join(QString()), cells.join(QString()));
    qsizetype at = 0;
    const QString all = cells.join(QString());
    QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, all);
    for (const QString& line : copied) {
        at += line.size();
        bf.setPosition(at);
        EXPECT_TRUE(bf.isAtBoundary()) << line.toStdString();
    }
    EXPECT_EQ(copied.last(), QStringLiteral("3年"));
    // Nothing is drawn past the cell's right edge (20 mm margin, 20 mm cell, centred).
    const double right = (210 + 20) / 2.0 * 72 / 25.4;
    for (const Word& w : kestrova::testing::pdf_words(pdf)) EXPECT_LE(w.x_max, right) << w.text.toStdString();
}

TEST_F(PdfText, ARowTallerThanAPageGoesOnBelowTheHeadingOfTheNextPage) {
    // 600 names of 8 characters: about 100 lines in one cell.
    QStringList names;
    for (int i = 0; i < 600; ++i) names << QStringLiteral("名前%1号").arg(i, 4, 10, QLatin1Char('0'));
    const QString long_cell = names.join(QString());
    pdf::Table table;
    table.col_widths_mm = {40, 40};
    table.rows = {{QStringLiteral("保護者名"), QStringLiteral("備考")},
                  {QStringLiteral("前"), QStringLiteral("短い")},
                  {QStringLiteral("長い"), long_cell},
                  {QStringLiteral("後"), QStringLiteral("最後")}};
    table.header_background = QColor(0x4A, 0x90, 0xD9);
    QString error;
    const QByteArray bytes =
        pdf::render({table}, pdf::PageSetup{20, pdf_generator::font_family(pdf_generator::_get_font()), "t"}, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    const QString pdf = kestrova::testing::write_file(dir.filePath(QStringLiteral("tall.pdf")), bytes);

    const int pages = kestrova::testing::pdf_pages(pdf);
    ASSERT_GE(pages, 3);
    QString copied;
    for (int p = 1; p <= pages; ++p) {
        const QString text = kestrova::testing::pdf_text(pdf, p);
        EXPECT_TRUE(text.contains(QStringLiteral("保護者名"))) << "page " << p;
    }
    for (const QString& line : kestrova::testing::pdf_raw_lines(pdf))
        if (line.trimmed() != QStringLiteral("保護者名 備考")) copied += line.trimmed();
    EXPECT_TRUE(copied.contains(long_cell)) << "lost part of the tall cell";
    EXPECT_TRUE(copied.contains(QStringLiteral("最後")));
    // Inside the frame on every page: nothing below the 20 mm bottom margin.
    const double bottom = (297 - 20) * 72 / 25.4;
    for (const Word& w : kestrova::testing::pdf_words(pdf)) EXPECT_LE(w.y_max, bottom + 0.5) << w.text.toStdString();
}

TEST_F(PdfText, ACharacterThatNoFontHasIsDrawnAsABoxAndStillCopiesOut) {
    // A kanji of CJK Extension G and an emoji of Unicode 16, beyond the installed fonts.
    const QString text = QStringLiteral("田\U00030000中\U0001FA89");
    QStringList unshown;
    QString error;
    const QByteArray bytes =
        pdf::render({pdf::Paragraph{text, pdf::ParagraphStyle{"body", 11, 16, Qt::black, Qt::AlignLeft, 0}}},
                    pdf::PageSetup{20, pdf_generator::font_family(pdf_generator::_get_font()), "t"}, &error, &unshown);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    EXPECT_EQ(unshown, QStringList({QStringLiteral("\U00030000"), QStringLiteral("\U0001FA89")}));
    const QString pdf = kestrova::testing::write_file(dir.filePath(QStringLiteral("box.pdf")), bytes);
    expect_lines_in_order(kestrova::testing::pdf_raw_lines(pdf), {text});

    const auto words = kestrova::testing::pdf_words(pdf);
    ASSERT_EQ(words.size(), 1u);
    const Word& w = words.front();
    const QImage page = kestrova::testing::pdf_page_image(pdf, 1, kDpi);
    const double em = (w.x_max - w.x_min) / 4;  // four full-width characters
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(ink(page, w.x_min + i * em, w.y_min, w.x_min + (i + 1) * em, w.y_max), 3) << i;
}
