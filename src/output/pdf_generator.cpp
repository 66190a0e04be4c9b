/*
 * Turns the PTA's records into PDF files: minutes, the member list, event reports, the recovery
 * sheet and the committee result. The story functions put together the page content, while the
 * export functions read today's date once and hand write_document a file name, a title and a
 * callback that builds the story. write_document asks for the path, picks the font, builds,
 * renders and writes, in that order, and reports through OutputResult. The chosen font family is
 * shared state: _get_font sets it and font_family reads it, so _get_font has to run first.
 */
#include "output/pdf_generator.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <functional>

#include "media/picture_reader.h"
#include "output/committee_output.h"
#include "output/output_text.h"
#include "output/pdf_layout.h"
#include "output/pdf_stories.h"
#include "platform/desktop.h"
#include "files/file_store.h"

namespace kestrova::pdf_generator {

using namespace output_text;
using pdf::Paragraph;
using pdf::ParagraphStyle;
using pdf::Rule;
using pdf::Spacer;

namespace {

// These are the names passed from _get_font to font_family. "JaFont" is a label for whichever
// family was registered, so it has to be resolved before it reaches the renderer.
const QString kJaFont = QStringLiteral("JaFont");
const QString kHelvetica = QStringLiteral("Helvetica");

// The family registered under "JaFont" by the last successful font choice.
QString& ja_family() {
    // Empty until a candidate has been registered, then kept for the life of the process.
    // font_family reads an empty value as "no Japanese font".
    static QString f;
    return f;
}

// ---- minutes ----

const ParagraphStyle kJaTitle{QStringLiteral("JaTitle"), 16, 22, pdf::black(), Qt::AlignHCenter, 6};
// In these styles the two numbers after the name are the size and the leading, and the last is the
// space after the paragraph.
const ParagraphStyle kJaBody{QStringLiteral("JaBody"), 11, 18, pdf::black(), Qt::AlignLeft, 4};
const ParagraphStyle kJaSmall{QStringLiteral("JaSmall"), 9, 14, pdf::grey(), Qt::AlignLeft, 0};
const ParagraphStyle kJaSection{QStringLiteral("JaSection"), 12, 18, QColor(0x2c, 0x5f, 0x9e), Qt::AlignLeft, 4};

// The fallback is for a missing field only; a title that is present but empty stays empty here, in
// the file name and in the document title.
QString minutes_title(const Minutes& m) { return text_or(m, "title", m.title(), QStringLiteral("議事録")); }

QString footer_text(const QDate& today) {
    return QStringLiteral("作成日：") + japanese_date(today) + ideographic_space() + credit();
}

void add_minutes_attachments(pdf::Story& story, const Minutes& m, const PathResolver& resolve) {
    struct Shown {
        QString file;
        QString name;
    };
    // The files that still exist are collected before anything is added to the story, so minutes
    // whose attachments are all gone get no rule and no section heading.
    std::vector<Shown> files;
    for (const Attachment& a : m.attachments()) {
        QString file = file_of(a, resolve);
        if (is_existing_file(file)) files.push_back({std::move(file), a.shown_name()});
    }
    if (files.empty()) return;

    story.push_back(Spacer{6});
    story.push_back(Rule{0.5, pdf::grey()});
    story.push_back(Spacer{3});
    story.push_back(Paragraph{QStringLiteral("添付ファイル"), kJaSection});
    for (const auto& [path, name] : files) {
        const QString ext = extension(path);
        if (is_image_extension(ext)) {
            // The picture is fitted into 140 x 100 mm. One that cannot be read leaves a note with
            // its name, so a damaged attachment does not stop the whole document.
            if (auto pic = load_picture(path, QSizeF(140, 100))) {
                story.push_back(std::move(*pic));
                story.push_back(Paragraph{name, kJaSmall});
                story.push_back(Spacer{4});
            } else {
                story.push_back(Paragraph{QStringLiteral("[画像: ") + name + QStringLiteral("（表示できませんでした）]"),
                                          kJaSmall});
            }
        } else if (ext == QLatin1String(".pdf")) {
            story.push_back(Paragraph{QStringLiteral("📄 ") + name, kJaBody});
        } else {
            story.push_back(Paragraph{QStringLiteral("📎 ") + name, kJaBody});
        }
    }
}

// ---- member list ----

const ParagraphStyle kListHeading{QStringLiteral("JaHeading"), 14, 20, pdf::black(), Qt::AlignHCenter, 4};
// Has the same name, JaSmall, as the minutes style but a leading of 13 instead of 14. No story
// here uses both.
const ParagraphStyle kListSmall{QStringLiteral("JaSmall"), 9, 13, pdf::grey(), Qt::AlignLeft, 0};

// A child's name or grade as one item of its cell: a line break typed into the
// document would split it into two items and put the grades out of step.
QString one_line(QString s) {
    // The pair must go first: replaced one by one, a CR LF would leave two spaces instead of one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// ---- event report ----

// The event report's style maker: the size, a colour and an alignment; leading 1.6
// times the size, 2 pt after.
ParagraphStyle ps(qreal size, const QColor& color = pdf::black(), Qt::Alignment align = Qt::AlignLeft) {
    // Size 11 gives the name "ps11" and a leading of 17.6.
    return ParagraphStyle{QStringLiteral("ps%1").arg(size), size, 1.6 * size, color, align, 2};
}

void add_lines(pdf::Story& story, const QString& text) {
    // An empty line is set as one ideographic space, so the paragraph still holds a character and
    // the gap the user typed stays visible. minutes_story uses a Spacer for the same purpose.
    for (const QString& line : text.split(QLatin1Char('\n')))
        story.push_back(Paragraph{line.isEmpty() ? ideographic_space() : line, ps(11)});
}

QString event_title(const Event& e) { return text_or(e, "title", e.title(), QStringLiteral("活動報告")); }

// A file name proposed from a record's title: a path separator in the title
// must not turn the name into a folder.
QString without_separators(QString s) {
    // Both kinds of slash become a hyphen, so "4/5 総会" gives "4-5 総会". Other characters pass
    // through unchanged.
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return s;
}

// ---- the steps the three writers share ----

OutputResult write_document(Mode mode, qreal margin_mm, const QString& proposed, const QString& doc_title,
                            QWidget* parent, const std::function<pdf::Story()>& build) {
    // Tested before the dialog, so the user is not asked for a path that could not be used. Qt's
    // fonts need a running QGuiApplication.
    if (!qGuiApp)
        return {OutputResult::Status::no_pdf_library, {},
                QStringLiteral("PDF出力には表示環境の初期化が必要です。\nアプリケーションから実行してください。")};

    const QString path = platform::desktop().save_file_name(parent, QStringLiteral("PDFを保存"), proposed,
                                                            QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return OutputResult::cancelled();

    // The font is registered before the render call below asks font_family for it. Both this and
    // build() wait until a path is chosen, so a cancelled dialog costs no font loading or picture
    // decoding.
    const QString font = _get_font();
    const pdf::Story story = build();
    QString error;
    const QByteArray bytes = pdf::render(story, pdf::PageSetup{margin_mm, font_family(font), doc_title}, &error);
    // Empty bytes are the sign that rendering failed; nothing has been written at this point, so
    // the result carries no path.
    if (bytes.isEmpty()) return OutputResult::failure(error);
    if (!write_export_atomically(path, bytes, &error))
        return OutputResult::failure(QStringLiteral("ファイルを書き込めませんでした: %1\n%2").arg(path, error));

    // Reached only once the file is written. The box appears in both modes, and share then opens
    // the document as well.
    platform::show_info(parent, QStringLiteral("完了"), QStringLiteral("PDF出力しました:\n") + path);
    if (mode == Mode::share) platform::desktop().open_path(path);  // a viewer that fails to start is no failure
    return OutputResult::done_at(path);
}

}  // namespace

// ---- font ----

QStringList font_candidates() {
    // The order is the preference: the first file that exists and registers wins, so a machine
    // with both msgothic and meiryo prints in msgothic. Paths belonging to another system are
    // simply not found and passed over.
    return {
        QStringLiteral("C:/Windows/Fonts/msgothic.ttc"),
        QStringLiteral("C:/Windows/Fonts/meiryo.ttc"),
        QStringLiteral("C:/Windows/Fonts/YuGothM.ttc"),
        QStringLiteral("/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc"),
        QStringLiteral("/Library/Fonts/Arial Unicode MS.ttf"),
        // Linux: Noto Sans CJK JP (the collection's first font) has every kanji of
        // JIS X 0213, so names in rare kanji print in the same design as the rest;
        // BIZ UDPGothic lacks about 3,000 of them.
        QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"),
        QStringLiteral("/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf"),
    };
}

QString _get_font() { return _get_font(font_candidates()); }

// Returns the label "JaFont" after storing the family that was registered, or "Helvetica" when no
// candidate works.
QString _get_font(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        const QString family = pdf::register_font_file(path);
        // A file can exist and still not register as a font; the search then goes on to the next
        // candidate instead of giving up.
        if (family.isEmpty()) continue;
        ja_family() = family;
        return kJaFont;
    }
    // An earlier family stays stored, but font_family ignores it for this name, so the result
    // still comes out as Helvetica.
    return kHelvetica;
}

// Maps the label to a real family name. "JaFont" before any registration, and any other name,
// gives Helvetica.
QString font_family(const QString& font_name) {
    if (font_name == kJaFont && !ja_family().isEmpty()) return ja_family();
    return kHelvetica;
}

// ---- pictures ----

std::optional<pdf::Picture> load_picture(const QString& path, const QSizeF& box_mm) {
    media::PictureReader reader(path);
    const QSize shown = reader.size();
    // Without a valid size there is nothing to scale by, so the caller gets nullopt before any
    // decoding is tried.
    if (!shown.isValid()) return std::nullopt;

    // The smaller ratio keeps the proportions and stays inside the box: 4000 x 3000 pixels in 140
    // x 100 mm gives 0.035 and 0.0333, so the picture prints at about 133.3 x 100 mm. Small
    // pictures are enlarged to the box in the same way.
    const qreal scale = std::min(box_mm.width() / shown.width(), box_mm.height() / shown.height());
    const QSizeF size_mm(shown.width() * scale, shown.height() * scale);

    // 300 dpi of the printed size is all the page can show; decode no more.
    constexpr qreal kDpi = 300;
    // For the 133.3 x 100 mm picture this is 1575 x 1181 pixels.
    const QSize wanted(qRound(size_mm.width() / 25.4 * kDpi), qRound(size_mm.height() / 25.4 * kDpi));
    // The target size is passed only when the picture is larger in both directions. A 100 x 100
    // picture is thus not blown up in memory to fill its printed size.
    QImage image = reader.read(shown.width() > wanted.width() && shown.height() > wanted.height() ? wanted : QSize());
    if (image.isNull()) return std::nullopt;
    return pdf::Picture{std::move(image), size_mm};
}

// ---- file names ----

QString minutes_file_name(const Minutes& m, const QDate& today) {
    // The date and extension go in as the tail, so a long title is shortened without losing either
    // of them.
    return fit_file_name(without_separators(minutes_title(m)),
                         QLatin1Char('_') + compact_date(today) + QStringLiteral(".pdf"));
}

// The stem is fixed and far below the 255-byte limit, so it needs no fitting.
QString member_list_file_name(const QDate& today) {
    return QStringLiteral("PTA会員名簿_") + compact_date(today) + QStringLiteral(".pdf");
}

QString event_report_file_name(const Event& e, const QDate& today) {
    // The prefix counts as part of the stem: it takes 13 of the 242 bytes left by the tail, which
    // leaves room for 76 three-byte characters of the title.
    return fit_file_name(QStringLiteral("活動報告_") + without_separators(event_title(e)),
                         QLatin1Char('_') + compact_date(today) + QStringLiteral(".pdf"));
}

// ---- stories ----

pdf::Story minutes_story(const Minutes& m, const Settings& s, const QDate& today, const PathResolver& resolve) {
    pdf::Story story;
    story.push_back(Paragraph{pta_name(s), kJaSmall});
    // The school line is left out when empty, whereas the PTA name above always gets its
    // paragraph.
    if (!s.school_name().isEmpty()) story.push_back(Paragraph{s.school_name(), kJaSmall});
    story.push_back(Spacer{4});
    story.push_back(Paragraph{minutes_title(m), kJaTitle});
    story.push_back(Rule{1, pdf::black()});
    story.push_back(Spacer{3});
    story.push_back(Paragraph{QStringLiteral("日時：") + m.date(), kJaBody});
    story.push_back(Spacer{4});
    // split keeps empty parts, so a blank line, or one of spaces only, becomes a small gap instead
    // of vanishing.
    for (const QString& line : m.content().split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            story.push_back(Spacer{3});
        else
            story.push_back(Paragraph{line, kJaBody});
    }
    add_minutes_attachments(story, m, resolve);
    story.push_back(Spacer{8});
    story.push_back(Rule{0.5, pdf::grey()});
    story.push_back(Paragraph{footer_text(today), kJaSmall});
    return story;
}

pdf::Story member_list_story(const std::vector<Member>& members, const std::vector<Department>& departments,
                             const Settings& s, const QDate& today) {
    pdf::Story story;
    story.push_back(Paragraph{pta_name(s) + QStringLiteral(" 会員名簿"), kListHeading});
    story.push_back(Paragraph{QStringLiteral("出力日：") + japanese_date(today), kListSmall});
    story.push_back(Spacer{5});

    pdf::Table table;
    // The widths add up to 170 mm, which is what a page 210 mm wide leaves between the 20 mm
    // margins that export_member_list_pdf passes. Change the two together.
    table.col_widths_mm = {40, 40, 20, 35, 35};
    table.rows.push_back({QStringLiteral("保護者名"), QStringLiteral("児童名"), QStringLiteral("学年"),
                          QStringLiteral("役職"), QStringLiteral("専門部")});
    for (const Member& m : members) {
        // One item per child; the table joins them with "、" or sets them one a line.
        QStringList names, grades;
        for (const Child& c : m.children_or_single()) {
            names << one_line(c.name);
            grades << one_line(c.grade);
        }
        QString department;
        // The first department with the member's id supplies the name. An empty id, or one that
        // matches no department, leaves the cell empty.
        if (!m.department_id().isEmpty()) {
            for (const Department& d : departments) {
                if (d.id() == m.department_id()) {
                    department = d.name();
                    break;
                }
            }
        }
        // Names and grades are joined in the same child order, so the second grade belongs to the
        // second name.
        table.rows.push_back({m.parent_name(), names.join(QLatin1Char('\n')), grades.join(QLatin1Char('\n')),
                              m.position(), department});
    }
    table.header_rows = 1;
    // Counted from zero, these are the children's names and their grades, the two cells whose line
    // breaks separate items.
    table.item_columns = {1, 2};
    table.item_joiner = QStringLiteral("、");
    table.font_size = 10;
    table.header_background = QColor(0x4A, 0x90, 0xD9);
    table.header_text = pdf::white();
    table.row_backgrounds = {pdf::white(), QColor(0xF0, 0xF4, 0xF8)};
    table.grid_pt = 0.5;
    table.grid_color = pdf::grey();
    story.push_back(std::move(table));

    story.push_back(Spacer{5});
    // The total counts members, that is table rows, not children: a family with two children adds
    // one.
    story.push_back(Paragraph{QStringLiteral("合計 %1名").arg(members.size()) + ideographic_space() + credit(),
                              kListSmall});
    return story;
}

pdf::Story event_report_story(const Event& e, const std::vector<Member>& members, const Settings& s,
                              const QDate& today) {
    pdf::Story story;
    story.push_back(Paragraph{pta_name(s), ps(9, pdf::grey())});
    story.push_back(Spacer{3});
    story.push_back(Paragraph{QStringLiteral("活動報告書"), ps(18, pdf::black(), Qt::AlignHCenter)});
    story.push_back(Rule{1, pdf::black()});
    story.push_back(Spacer{3});
    story.push_back(Paragraph{QStringLiteral("行事名：") + event_title(e), ps(13)});
    story.push_back(Paragraph{QStringLiteral("日時：") + e.date(), ps(11)});
    if (!e.location().isEmpty()) story.push_back(Paragraph{QStringLiteral("場所：") + e.location(), ps(11)});
    // The names follow the order of the member list, not of the ids. Ids that match no member drop
    // out, and if none is left the whole line is omitted.
    const QStringList names = assignee_names(members, e.assignee_ids());
    if (!names.isEmpty())
        story.push_back(Paragraph{QStringLiteral("担当者：") + names.join(QStringLiteral("、")), ps(11)});
    story.push_back(Spacer{4});
    // The test is needed for more than the heading: splitting an empty text still yields one empty
    // line, so add_lines would print a blank paragraph.
    if (!e.description().isEmpty()) {
        story.push_back(Paragraph{QStringLiteral("【内容】"), ps(12)});
        add_lines(story, e.description());
        story.push_back(Spacer{3});
    }
    if (!e.activity_log().isEmpty()) {
        story.push_back(Paragraph{QStringLiteral("【活動記録】"), ps(12)});
        add_lines(story, e.activity_log());
    }
    story.push_back(Spacer{8});
    story.push_back(Rule{0.5, pdf::grey()});
    story.push_back(Paragraph{footer_text(today), ps(9, pdf::grey())});
    return story;
}

// ---- writers ----

OutputResult export_minutes_pdf(const Minutes& minutes, const Settings& settings, Mode mode, QWidget* parent,
                                const PathResolver& resolve) {
    // Read once and used for both the file name and the footer, so the two dates agree even if the
    // save dialog stays open past midnight.
    const QDate today = platform::today();
    // Shared copies get 15 mm margins, printed ones 25 mm. The callback may capture by reference
    // because write_document calls it before returning.
    return write_document(mode, mode == Mode::share ? 15 : 25, minutes_file_name(minutes, today),
                          minutes_title(minutes), parent,
                          [&] { return minutes_story(minutes, settings, today, resolve); });
}

OutputResult export_member_list_pdf(const std::vector<Member>& members, const std::vector<Department>& departments,
                                    const Settings& settings, Mode mode, QWidget* parent) {
    const QDate today = platform::today();
    // The margin is the same in both modes because the table's column widths are fixed; the mode
    // only decides whether the file is opened afterwards.
    return write_document(mode, 20, member_list_file_name(today), pta_name(settings) + QStringLiteral(" 会員名簿"),
                          parent, [&] { return member_list_story(members, departments, settings, today); });
}

OutputResult export_event_report_pdf(const Event& event, const std::vector<Member>& members,
                                     const Settings& settings, Mode mode, QWidget* parent) {
    const QDate today = platform::today();
    return write_document(mode, mode == Mode::share ? 15 : 25, event_report_file_name(event, today),
                          QStringLiteral("活動報告書 ") + event_title(event), parent,
                          [&] { return event_report_story(event, members, settings, today); });
}

// ---- recovery sheet ----

namespace {

const ParagraphStyle kKeyStyle{QStringLiteral("JaKey"), 20, 30, pdf::black(), Qt::AlignHCenter, 4};

// Expects the key already split into groups and prints it as given, in the large centred style.
pdf::Story recovery_sheet_story(const QString& grouped_key, const Settings& settings, const QDate& today) {
    pdf::Story story;
    story.push_back(Paragraph{QStringLiteral("Kestrova 回復キー"), kJaTitle});
    story.push_back(Paragraph{pta_name(settings), kListHeading});
    story.push_back(Paragraph{QStringLiteral("作成日: ") + today.toString(QStringLiteral("yyyy年MM月dd日")), kJaBody});
    story.push_back(Rule{0.5, pdf::grey()});
    story.push_back(Spacer{8});
    story.push_back(Paragraph{QStringLiteral("回復キー"), kJaSection});
    story.push_back(Paragraph{grouped_key, kKeyStyle});
    story.push_back(Spacer{8});
    story.push_back(Rule{0.5, pdf::grey()});
    story.push_back(Paragraph{QStringLiteral("この用紙について"), kJaSection});
    // The second item is two adjacent literals that the compiler joins, so six paragraphs come
    // out. A comma between them would turn the bracketed remark into a paragraph of its own.
    for (const char* line : {
             "・この用紙は、Kestrovaで暗号化したPTAの記録を開くための鍵です。",
             "・パスワードを忘れたときは、ログイン画面の「回復キーで開く」でこのキーを入力すると記録を開けます。"
             "（空白や「-」は入力しなくてもかまいません。英字は大文字でも小文字でもかまいません。）",
             "・PTAの書類と一緒に、鍵のかかる場所で大切に保管してください。",
             "・役員が交代するときは、記録と一緒にこの用紙を次の役員に引き継いでください。",
             "・パスワードとこの用紙の両方をなくすと、誰も（作った者も）記録を読めなくなります。",
             "・この用紙をコピーしたり、写真に撮って送ったりしないでください。",
         })
        story.push_back(Paragraph{QString::fromUtf8(line), kJaBody});
    return story;
}

}  // namespace

// The key goes only into the page body; the file name and the document title are fixed texts that
// must not reveal it.
OutputResult export_recovery_sheet(const QString& recovery_key, const Settings& settings, QWidget* parent) {
    const QDate today = platform::today();
    QStringList groups;
    // mid returns whatever is left at the end, so ten characters become groups of 4, 4 and 2. The
    // spaces put between them are only for reading.
    for (int i = 0; i < recovery_key.size(); i += 4) groups << recovery_key.mid(i, 4);
    // Mode::print means the finished sheet is not opened in a viewer after saving.
    return write_document(Mode::print, 25,
                          QStringLiteral("Kestrova回復キー_%1.pdf").arg(today.toString(QStringLiteral("yyyyMMdd"))),
                          QStringLiteral("Kestrova 回復キー"), parent,
                          [&] { return recovery_sheet_story(groups.join(QLatin1Char(' ')), settings, today); });
}

OutputResult export_committee_pdf(const CommitteeReport& report, const Settings& settings, Mode mode,
                                  QWidget* parent) {
    const QDate today = platform::today();
    // The report's own year goes into the file name and title, while today's date is passed
    // separately, so a result printed in a later year keeps its label.
    return write_document(mode, mode == Mode::share ? 15 : 25, committee_file_name(report.year, today),
                          QStringLiteral("%1年度 委員選出結果").arg(report.year), parent,
                          [&] { return committee_story(report, settings, today); });
}

}  // namespace kestrova::pdf_generator
