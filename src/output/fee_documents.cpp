/*
 * Presents a year's fee lines as receipts, as a collection list for PDF or browser, and as ledger
 * rows for CSV. The story, HTML and row builders work only from their arguments, including the
 * date; the export and print functions add today's date and pass the result on. Both PDFs go
 * through write_pdf, which asks for the path, renders and saves. The status of each line decides
 * what is shown: receipts are for paid lines only, and payment details are left blank where they
 * do not apply.
 */
#include "output/fee_documents.h"

#include <QGuiApplication>

#include "output/output_text.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/member_store.h"

namespace kestrova::fee_documents {

using namespace output_text;
using pdf::Paragraph;
using pdf::ParagraphStyle;
using pdf::Rule;
using pdf::Spacer;

namespace {

// Derives the third value, the line height, from the size: size 10 gives 16. Callers name only
// what differs from left-aligned black text.
ParagraphStyle style(qreal size, Qt::Alignment align = Qt::AlignLeft, const QColor& color = pdf::black(),
                     qreal after = 2) {
    return ParagraphStyle{QStringLiteral("fee%1").arg(size), size, 1.6 * size, color, align, after};
}

// Longer than any page: the layout ends the page there and carries nothing over.
constexpr qreal kPageBreakMm = 400;

// A value that is not a valid yyyy-MM-dd date is shown as it was stored instead of disappearing,
// and an empty one stays empty.
QString date_text(const QString& stored) {
    const QDate d = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? japanese_date(d) : stored;
}

// Replaces each character separately, so a CR LF pair becomes two spaces. The collection table
// depends on this, because there a line break separates one child from the next.
QString one_line(QString s) {
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Children with neither name nor grade are skipped. If only one of the two is known the
// parentheses stay, as in "花子()". The result is empty when no child is left, which receipts_story
// uses to drop its line.
QString children_text(const FeeLine& l) {
    QStringList parts;
    for (const Child& c : l.year_children) {
        if (!c.name.isEmpty() || !c.grade.isEmpty()) parts << one_line(c.name) + QLatin1Char('(') + one_line(c.grade) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral("、"));
}

QString year_text(int year) { return QStringLiteral("%1年度").arg(year); }

// The steps run from cheap to final: the path is asked for first, so a cancelled dialog costs no
// rendering, and the file is written only once the whole document exists in memory. The success
// message is shown only after the write has succeeded.
OutputResult write_pdf(const QString& proposed, const QString& title, QWidget* parent, const pdf::Story& story) {
    // qGuiApp is null when no GUI application object exists, and the dialog and the fonts depend
    // on one. Returning here gives the caller a status instead.
    if (!qGuiApp)
        return {OutputResult::Status::no_pdf_library, {},
                QStringLiteral("PDF出力には表示環境の初期化が必要です。\nアプリケーションから実行してください。")};
    const QString path = platform::desktop().save_file_name(parent, QStringLiteral("PDFを保存"), proposed,
                                                            QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return OutputResult::cancelled();
    const QString font = pdf_generator::_get_font();
    QString error;
    const QByteArray bytes =
        pdf::render(story, pdf::PageSetup{20, pdf_generator::font_family(font), title}, &error);
    // Empty output is how a failed rendering is recognised; `error` then holds the reason.
    if (bytes.isEmpty()) return OutputResult::failure(error);
    // The path and the reason are filled in by one arg() call, so a path containing "%2" is left
    // as it is.
    if (!write_export_atomically(path, bytes, &error))
        return OutputResult::failure(QStringLiteral("ファイルを書き込めませんでした: %1\n%2").arg(path, error));
    platform::show_info(parent, QStringLiteral("完了"), QStringLiteral("PDF出力しました:\n") + path);
    return OutputResult::done_at(path);
}

}  // namespace

// Writes one receipt for each paid line and passes over the others, so the caller may hand in the
// whole year. With no paid line the story is empty; export_receipts_pdf checks for that
// beforehand.
pdf::Story receipts_story(const std::vector<FeeLine>& lines, const Settings& s, int year, const QDate& today) {
    pdf::Story story;
    bool first = true;
    for (const FeeLine& l : lines) {
        if (l.status != FEE_PAID) continue;
        // The break goes before each receipt except the first, so three receipts get two breaks
        // and no blank page at either end. A flag is used rather than the index because skipped
        // lines may come first.
        if (!first) story.push_back(Spacer{kPageBreakMm});
        first = false;
        // The number is read from the stored record and not assigned here, so printing a receipt
        // again shows the same number.
        story.push_back(Paragraph{QStringLiteral("No. ") + l.record.receipt_no(), style(10, Qt::AlignRight)});
        story.push_back(Paragraph{QStringLiteral("発行日：") + japanese_date(today), style(10, Qt::AlignRight)});
        story.push_back(Spacer{6});
        story.push_back(Paragraph{QStringLiteral("領収書"), style(24, Qt::AlignHCenter, pdf::black(), 6)});
        story.push_back(Rule{1.5, pdf::black()});
        story.push_back(Spacer{8});
        story.push_back(Paragraph{one_line(l.parent_name) + QStringLiteral("　様"), style(16)});
        if (const QString kids = children_text(l); !kids.isEmpty())
            story.push_back(Paragraph{QStringLiteral("（児童：") + kids + QStringLiteral("）"), style(10, Qt::AlignLeft, pdf::grey())});
        story.push_back(Spacer{8});
        story.push_back(Paragraph{QStringLiteral("金額　") + yen_text(l.amount) + QStringLiteral("　也"),
                                  style(22, Qt::AlignHCenter)});
        story.push_back(Rule{0.8, pdf::black()});
        story.push_back(Spacer{6});
        story.push_back(Paragraph{QStringLiteral("但し　") + year_text(year) + QStringLiteral(" PTA会費として"), style(12)});
        // The day of payment comes from the record, while the issue date above is the day passed
        // in. On a receipt printed later the two differ.
        story.push_back(Paragraph{QStringLiteral("領収日：") + date_text(l.record.paid_on()) + QStringLiteral("（") +
                                      l.record.method() + QStringLiteral("）"),
                                  style(12)});
        story.push_back(Paragraph{QStringLiteral("上記の金額を正に領収いたしました。"), style(12)});
        story.push_back(Spacer{14});
        story.push_back(Paragraph{pta_name(s), style(13, Qt::AlignRight)});
        if (!s.school_name().isEmpty()) story.push_back(Paragraph{s.school_name(), style(10, Qt::AlignRight)});
        story.push_back(Spacer{8});
        story.push_back(Paragraph{QStringLiteral("会計　＿＿＿＿＿＿＿＿＿＿＿＿　㊞"), style(13, Qt::AlignRight)});
    }
    return story;
}

// Lists each line whatever its status, so that it can serve as a checklist while collecting. The
// last column stays empty for the seal.
pdf::Story collection_story(const std::vector<FeeLine>& lines, const Settings& s, int year, const QDate& today) {
    pdf::Story story;
    story.push_back(Paragraph{pta_name(s) + QLatin1Char(' ') + year_text(year) + QStringLiteral(" 集金一覧"),
                              style(14, Qt::AlignHCenter, pdf::black(), 4)});
    story.push_back(Paragraph{QStringLiteral("出力日：") + japanese_date(today), style(9, Qt::AlignLeft, pdf::grey(), 0)});
    story.push_back(Spacer{5});

    pdf::Table table;
    // One width for each of the seven headings below, 170 mm in all. Adding a column means
    // changing the widths, the headings and the row cells together, and item_columns if the
    // children's columns move.
    table.col_widths_mm = {36, 34, 14, 22, 16, 24, 24};
    table.rows.push_back({QStringLiteral("保護者名"), QStringLiteral("児童名"), QStringLiteral("学年"),
                          QStringLiteral("金額"), QStringLiteral("状態"), QStringLiteral("納入日"),
                          QStringLiteral("受領印")});
    for (const FeeLine& l : lines) {
        QStringList names, grades;
        // Names and grades are parallel lists: the second name belongs to the second grade. A
        // child with an empty name or grade therefore still adds an entry to both, and one_line
        // keeps a stray line break from shifting the pairs.
        for (const Child& c : l.year_children) {
            names << one_line(c.name);
            grades << one_line(c.grade);
        }
        // The date appears only for paid lines, as stored and not in the Japanese form, which
        // suits the narrow column.
        table.rows.push_back({l.parent_name, names.join(QLatin1Char('\n')), grades.join(QLatin1Char('\n')),
                              yen_text(l.amount), l.status, l.status == FEE_PAID ? l.record.paid_on() : QString(),
                              QString()});
    }
    // Counted from 0: the names and the grades, the two columns whose cells hold one entry per
    // child.
    table.item_columns = {1, 2};
    table.font_size = 10;
    table.header_background = QColor(0x4A, 0x90, 0xD9);
    table.header_text = pdf::white();
    table.row_backgrounds = {pdf::white(), QColor(0xF0, 0xF4, 0xF8)};
    table.grid_color = pdf::grey();
    // The table is moved into the story and must not be used after this.
    story.push_back(std::move(table));

    // Computed from the same lines as the table, so the totals match the rows above them.
    const FeeTotals t = fee_totals(lines);
    story.push_back(Spacer{5});
    // Each arg() fills the lowest-numbered placeholder left, so the calls must follow the order of
    // the sentence: families, then count and amount for paid, exempt and unpaid.
    story.push_back(Paragraph{QStringLiteral("対象 %1世帯　納入済 %2世帯 %3　免除 %4世帯 %5　未納 %6世帯 %7")
                                  .arg(t.families)
                                  .arg(t.paid)
                                  .arg(yen_text(t.collected))
                                  .arg(t.exempt)
                                  .arg(yen_text(t.exempted))
                                  .arg(t.unpaid)
                                  .arg(yen_text(t.outstanding)),
                              style(10)});
    story.push_back(Paragraph{credit(), style(9, Qt::AlignLeft, pdf::grey(), 0)});
    return story;
}

// The browser version of collection_story. It puts the children and their grades in one cell
// through children_text, so it has six columns instead of seven. Texts from the records and
// settings are escaped as they are added.
QString collection_html(const std::vector<FeeLine>& lines, const Settings& s, int year, const QDate& today) {
    using print_generator::html_escape;
    QString pta = pta_name(s);
    if (!s.school_name().isEmpty()) pta += ideographic_space() + s.school_name();
    const QString title = year_text(year) + QStringLiteral(" 集金一覧");
    QString body;
    body += QStringLiteral("<div class=\"pta-name\">") + html_escape(pta) + QStringLiteral("</div>\n");
    body += QStringLiteral("<h1>") + html_escape(title) + QStringLiteral("</h1>\n");
    body += QStringLiteral("<div class=\"meta\">印刷日：") + japanese_date(today) + QStringLiteral("</div>\n<hr>\n");
    body += QStringLiteral(
        "<table class=\"fee-table\">\n<tr><th>保護者名</th><th>児童名（学年）</th><th>金額</th><th>状態</th>"
        "<th>納入日</th><th>受領印</th></tr>\n");
    for (const FeeLine& l : lines) {
        body += QStringLiteral("<tr><td>") + html_escape(l.parent_name) + QStringLiteral("</td><td>") +
                html_escape(children_text(l)) + QStringLiteral("</td><td class=\"yen\">") +
                yen_text(l.amount) + QStringLiteral("</td><td class=\"nw\">") + html_escape(l.status) +
                QStringLiteral("</td><td class=\"nw\">") +
                html_escape(l.status == FEE_PAID ? l.record.paid_on() : QString()) +
                QStringLiteral("</td><td class=\"seal\"></td></tr>\n");
    }
    body += QStringLiteral("</table>\n");
    const FeeTotals t = fee_totals(lines);
    // The same sentence as in collection_story; a change to the wording or the order of the values
    // belongs in both places.
    body += QStringLiteral("<div class=\"meta\">対象 %1世帯　納入済 %2世帯 %3　免除 %4世帯 %5　未納 %6世帯 %7</div>\n")
                .arg(t.families)
                .arg(t.paid)
                .arg(yen_text(t.collected))
                .arg(t.exempt)
                .arg(yen_text(t.exempted))
                .arg(t.unpaid)
                .arg(yen_text(t.outstanding));
    body += QStringLiteral("<div class=\"footer\">") + html_escape(pta_name(s)) + ideographic_space() + credit() +
            QStringLiteral("</div>\n");
    // The heading row is the first child but holds th cells, so the odd-row rule for td does not
    // reach it. The first family is row 2 and stays white, the second is row 3 and is shaded,
    // matching the alternation in the PDF.
    const QString table_style = QStringLiteral(
        "<style>\n.fee-table { width: 100%; border-collapse: collapse; margin-bottom: 12px; font-size: 10pt; }\n"
        ".fee-table th { background: #4A90D9; color: #fff; padding: 5px 6px; border: 1px solid #ccc; }\n"
        ".fee-table td { padding: 5px 6px; border: 1px solid #ccc; }\n"
        ".fee-table tr:nth-child(odd) td { background: #F0F4F8; }\n"
        ".fee-table td.yen { text-align: right; }\n.fee-table td.seal { width: 60px; }\n"
        // Amounts, states and dates on one line each; the names take the wrapping.
        ".fee-table td.yen, .fee-table td.nw { white-space: nowrap; }\n</style>\n");
    // The table style follows the base style, so that its rules win where both are equally
    // specific.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>") +
           html_escape(title) + QStringLiteral("</title>\n") + print_generator::_base_style() + table_style +
           print_generator::_print_script() + QStringLiteral("</head>\n<body>\n") + body +
           QStringLiteral("</body>\n</html>\n");
}

// The family name is free text, so both kinds of slash are replaced: otherwise part of the name
// would be read as a folder. Family "A/B" in 2026 gives the stem "領収書_2026年度_A-B". An empty family
// leaves that part out.
QString receipts_file_name(int year, const QString& family, const QDate& today) {
    QString stem = QStringLiteral("領収書_%1年度").arg(year);
    if (!family.isEmpty()) {
        QString f = family;
        f.replace(QLatin1Char('/'), QLatin1Char('-'));
        f.replace(QLatin1Char('\\'), QLatin1Char('-'));
        stem += QLatin1Char('_') + f;
    }
    return fit_file_name(stem, QLatin1Char('_') + compact_date(today) + QStringLiteral(".pdf"));
}

// Built from the year and the date alone, so it needs none of the replacing and fitting done for
// receipts.
QString collection_file_name(int year, const QDate& today) {
    return QStringLiteral("集金一覧_%1年度_").arg(year) + compact_date(today) + QStringLiteral(".pdf");
}

OutputResult export_receipts_pdf(const std::vector<FeeLine>& lines, const Settings& settings, int year,
                                 QWidget* parent) {
    // Collected before anything else, so that a year without payments is reported before a dialog
    // opens. The pointers refer into `lines`, which must stay unchanged while they are used.
    std::vector<const FeeLine*> paid;
    for (const FeeLine& l : lines)
        if (l.status == FEE_PAID) paid.push_back(&l);
    if (paid.empty()) return OutputResult::failure(QStringLiteral("納入済の世帯がありません"));
    // Read once, so the file name and the receipts carry the same day even if midnight passes
    // while the dialog is open.
    const QDate today = platform::today();
    // The file is named after the family only when it holds exactly one receipt. The full list is
    // still passed on below, since receipts_story applies the same paid test itself.
    const QString family = paid.size() == 1 ? paid.front()->member.parent_name() : QString();
    return write_pdf(receipts_file_name(year, family, today), QStringLiteral("領収書 ") + year_text(year), parent,
                     receipts_story(lines, settings, year, today));
}

// Has no check for an empty list: the document then consists of the headings and zero rows of
// families, with the totals below.
OutputResult export_collection_pdf(const std::vector<FeeLine>& lines, const Settings& settings, int year,
                                   QWidget* parent) {
    const QDate today = platform::today();
    return write_pdf(collection_file_name(year, today), year_text(year) + QStringLiteral(" 集金一覧"), parent,
                     collection_story(lines, settings, year, today));
}

// Builds the page with today's date and hands it to the browser; no path is asked for here.
OutputResult print_collection(const std::vector<FeeLine>& lines, const Settings& settings, int year) {
    return print_generator::_open_in_browser(collection_html(lines, settings, year, platform::today()),
                                             QStringLiteral("集金一覧_%1").arg(year));
}

// The order is tied to the cells in ledger_csv_rows, nine in each; a new column has to go into
// both at the same position.
QStringList ledger_headings() {
    return {QStringLiteral("年度"), QStringLiteral("保護者名"), QStringLiteral("児童名（学年）"),
            QStringLiteral("金額"), QStringLiteral("状態"),     QStringLiteral("納入日"),
            QStringLiteral("方法"), QStringLiteral("領収No."),  QStringLiteral("備考")};
}

// The heading row comes first, even without lines. Amounts are plain digits rather than yen_text,
// so that a spreadsheet can calculate with them.
std::vector<QStringList> ledger_csv_rows(const std::vector<FeeLine>& lines, int year) {
    std::vector<QStringList> rows;
    rows.push_back(ledger_headings());
    for (const FeeLine& l : lines) {
        // Any status other than unpaid shows the record's date, method and note. The receipt
        // number is narrower and needs a paid line, so an exempt family has a date but no number.
        const bool marked = l.status != FEE_UNPAID;
        rows.push_back({QString::number(year), l.parent_name, fee_children_display(l),
                        QString::number(l.amount), l.status, marked ? l.record.paid_on() : QString(),
                        marked ? l.record.method() : QString(),
                        l.status == FEE_PAID ? l.record.receipt_no() : QString(),
                        marked ? l.record.note() : QString()});
    }
    return rows;
}

}  // namespace kestrova::fee_documents
