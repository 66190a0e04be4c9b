/*
 * Turns an event or a minutes record into one HTML string, stores it as a file and hands that file
 * to a browser. The two print functions build the page with event_report_html or minutes_html,
 * which share the style, the script, the footer and the page frame, and embed pictures through
 * _img_to_base64. _open_in_browser then creates the folder, writes the page, clears out old pages
 * and starts the browser, in that order. Record text must pass through html_escape exactly once on
 * its way into the markup, so each helper has a fixed rule on whether it escapes its arguments.
 * Nothing is kept in memory between prints; the print folder is the only lasting state.
 */
#include "output/print_generator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include "media/picture_reader.h"
#include "output/output_text.h"
#include "platform/desktop.h"
#include "files/file_store.h"
#include "files/sealed_files.h"

namespace kestrova::print_generator {

using namespace output_text;

namespace {

// Call this on text that is already escaped: "a<b", a line feed and "c" become "a&lt;b<br>c". The
// other way round, html_escape would turn the <br> into visible text.
QString with_breaks(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

// The result is already escaped, so callers put it straight into the markup. The school name
// follows on the same line only when there is one.
QString pta_line(const Settings& s) {
    QString line = pta_name(s);
    if (!s.school_name().isEmpty()) line += ideographic_space() + s.school_name();
    return html_escape(line);
}

// Only the name from the settings is escaped here; credit() goes in as it is and therefore has to
// be valid markup.
QString footer(const Settings& s) {
    return QStringLiteral("<div class=\"footer\">") + html_escape(pta_name(s)) + ideographic_space() + credit() +
           QStringLiteral("</div>\n");
}

// Expects a raw `title`, which it escapes itself, and a `body` that is finished markup. A title
// escaped beforehand would show "&amp;" where the user typed "&".
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>") +
           html_escape(title) + QStringLiteral("</title>\n") + _base_style() + _print_script() +
           QStringLiteral("</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>\n");
}

// `label` is inserted as markup, so pass only fixed text there; `value` is raw and gets escaped. A
// line feed in the value shows as a space, since table cells have no pre-wrap style.
QString info_row(const QString& label, const QString& value) {
    return QStringLiteral("<tr><td>") + label + QStringLiteral("</td><td>") + html_escape(value) +
           QStringLiteral("</td></tr>\n");
}

}  // namespace

// Works in a single pass over the input, so the "&" of a reference just written is not escaped
// again. Both kinds of quote are covered because captions also go inside alt="...". The two halves
// of a surrogate pair fall to the default case and stay together.
QString html_escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case '&': out += QStringLiteral("&amp;"); break;
            case '<': out += QStringLiteral("&lt;"); break;
            case '>': out += QStringLiteral("&gt;"); break;
            case '"': out += QStringLiteral("&quot;"); break;
            case '\'': out += QStringLiteral("&#x27;"); break;
            default: out += c;
        }
    }
    return out;
}

// The class names here are tied to the markup written by the two page functions and must change
// together with it. Pictures are shown at no more than 180 px a side although up to 1600 px are
// embedded, which leaves detail for the printer.
QString _base_style() {
    return QStringLiteral(
        "<style>\n"
        "* { box-sizing: border-box; margin: 0; padding: 0; }\n"
        "body { font-family: \"Yu Gothic\", \"Meiryo\", \"MS Gothic\", sans-serif; font-size: 11pt; color: #222; "
        "padding: 20mm 18mm; }\n"
        "h1 { font-size: 17pt; text-align: center; margin-bottom: 4px; }\n"
        "h2 { font-size: 13pt; border-bottom: 2px solid #4A90D9; padding-bottom: 4px; margin: 18px 0 8px; "
        "color: #2c5f9e; }\n"
        ".meta { text-align: center; color: #666; font-size: 10pt; margin-bottom: 16px; }\n"
        ".pta-name { font-size: 10pt; color: #888; text-align: center; }\n"
        "hr { border: none; border-top: 1px solid #ccc; margin: 12px 0; }\n"
        "pre, .content { white-space: pre-wrap; word-break: break-all; line-height: 1.8; background: #f9f9f9; "
        "padding: 10px 14px; border-radius: 6px; border-left: 4px solid #4A90D9; }\n"
        ".info-table { width: 100%; border-collapse: collapse; margin-bottom: 12px; }\n"
        ".info-table td { padding: 6px 10px; border: 1px solid #ddd; }\n"
        ".info-table td:first-child { background:#f0f4f8; font-weight:bold; width:100px; }\n"
        ".photo-grid { display: flex; flex-wrap: wrap; gap: 12px; margin-top: 8px; }\n"
        ".photo-item { text-align: center; width: 180px; }\n"
        ".photo-item img { max-width: 180px; max-height: 180px; border: 1px solid #ccc; border-radius: 6px; "
        "object-fit: cover; }\n"
        ".photo-caption { font-size: 11pt; color: #333; margin-top: 5px; line-height: 1.7; word-break: break-all; "
        "text-align: left; }\n"
        ".footer { margin-top: 24px; font-size: 9pt; color: #aaa; text-align: right; border-top: 1px solid #eee; "
        "padding-top: 6px; }\n"
        "@media print { body { padding: 10mm 12mm; } .no-print { display: none; } }\n"
        "</style>\n");
}

// The load event comes after the embedded pictures are loaded; a further 800 ms pass before the
// dialog opens.
QString _print_script() {
    return QStringLiteral(
        "<script>\n"
        "window.onload = function() { setTimeout(function() { window.print(); }, 800); };\n"
        "</script>\n");
}

namespace {

// True when some pixel is not fully opaque (an alpha channel alone is not enough:
// many PNGs carry one and use none of it).
bool has_transparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    // One 32-bit value per pixel whatever the source format was, which the QRgb cast below relies
    // on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Stops at the first pixel below 255, so only a fully opaque picture is scanned to the end: up
    // to 1600 x 1600, or 2.56 million pixels.
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return true;
    }
    return false;
}

// Base64 is plain ASCII without quotes or angle brackets, so the result can stand in a src
// attribute unescaped.
QString data_uri(const QString& subtype, const QByteArray& bytes) {
    return QStringLiteral("data:image/") + subtype + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Tries two ways in turn: decode and compress again, then the file's own bytes. An empty result
// means that both failed, and the page functions then leave the picture out.
QString _img_to_base64(const QString& path) {
    // Phone photos are 3-8 MB each: decoded upright at print size and compressed
    // again, twenty of them make a page a browser opens at once.
    media::PictureReader reader(path);
    const QImage image = reader.read(QSize(kMaxPictureSide, kMaxPictureSide));
    if (!image.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // JPEG cannot hold transparency, so a picture that uses it stays PNG. An opaque one loses
        // its unused alpha channel through RGB32 and becomes a JPEG.
        const bool png = has_transparency(image);
        const bool saved = png ? image.save(&buffer, "PNG")
                               : image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality);
        // When encoding fails, control falls through to embedding the file unchanged.
        if (saved) return data_uri(png ? QStringLiteral("png") : QStringLiteral("jpeg"), bytes);
    }

    // A file no decoder here reads is embedded as it is: the browser may still show it.
    const QString ext = extension(path).mid(1);
    // The default also serves ".jpg", whose registered subtype is "jpeg"; the four formats below
    // are named the same as their extensions.
    QString subtype = QStringLiteral("jpeg");
    if (ext == QLatin1String("png") || ext == QLatin1String("gif") || ext == QLatin1String("bmp") ||
        ext == QLatin1String("webp"))
        subtype = ext;
    const auto bytes = sealed_files::read_file(path);
    if (!bytes) return {};
    return data_uri(subtype, *bytes);
}

QString event_report_html(const Event& event, const std::vector<Member>& members, const Settings& settings,
                          const PathResolver& resolve) {
    const QStringList names = assignee_names(members, event.assignee_ids());

    // Collected before the body is put together, so that the photo heading appears only if at
    // least one picture could be embedded.
    QString photos;
    for (const Attachment& a : event.photos()) {
        const QString file = file_of(a, resolve);
        if (!is_existing_file(file)) continue;
        // A photo without a caption gets the attachment's shown name, unlike in the minutes, where
        // the caption is left out.
        QString caption = a.caption.trimmed();
        if (caption.isEmpty()) caption = a.shown_name();
        const QString uri = _img_to_base64(file);
        if (uri.isEmpty()) continue;
        // The caption is used twice: escaped only in alt, where a <br> would be read as literal
        // text, and with breaks under the picture.
        photos += QStringLiteral("<div class=\"photo-item\"><img src=\"") + uri + QStringLiteral("\" alt=\"") +
                  html_escape(caption) + QStringLiteral("\"><div class=\"photo-caption\">") +
                  with_breaks(html_escape(caption)) + QStringLiteral("</div></div>\n");
    }

    QString body;
    body += QStringLiteral("<div class=\"pta-name\">") + pta_line(settings) + QStringLiteral("</div>\n");
    body += QStringLiteral("<h1>活動報告書</h1>\n");
    body += QStringLiteral("<div class=\"meta\">印刷日：") + japanese_date(platform::today()) +
            QStringLiteral("</div>\n");
    body += QStringLiteral("<hr>\n");
    body += QStringLiteral("<table class=\"info-table\">\n");
    // Title and date always get a row, even when empty; place and assignees only when there is
    // something to show.
    body += info_row(QStringLiteral("行事名"), event.title());
    body += info_row(QStringLiteral("日時"), event.date());
    if (!event.location().isEmpty()) body += info_row(QStringLiteral("場所"), event.location());
    if (!names.isEmpty()) body += info_row(QStringLiteral("担当者"), names.join(QStringLiteral("、")));
    body += QStringLiteral("</table>\n");
    // The content blocks keep their line feeds, shown by "white-space: pre-wrap".
    if (!event.description().isEmpty())
        body += QStringLiteral("<h2>📋 内容・説明</h2><div class='content'>") + html_escape(event.description()) +
                QStringLiteral("</div>\n");
    if (!event.activity_log().isEmpty())
        body += QStringLiteral("<h2>📝 活動記録</h2><div class='content'>") + html_escape(event.activity_log()) +
                QStringLiteral("</div>\n");
    if (!photos.isEmpty())
        body += QStringLiteral("<h2>📷 写真・画像</h2>\n<div class=\"photo-grid\">\n") + photos +
                QStringLiteral("</div>\n");
    body += footer(settings);

    return page(text_or(event, "title", event.title(), QStringLiteral("活動報告")), body);
}

// One pass over the attachments fills two strings, pictures and PDFs, each in the stored order; a
// section is written only if its string is not empty. A PDF is listed, not embedded.
QString minutes_html(const Minutes& minutes, const Settings& settings, const PathResolver& resolve) {
    QString images, pdfs;
    for (const Attachment& a : minutes.attachments()) {
        const QString file = file_of(a, resolve);
        if (!is_existing_file(file)) continue;
        const QString caption = a.caption.trimmed();
        // Taken from the resolved file, with its leading dot, hence the comparison with ".pdf"
        // below.
        const QString ext = extension(file);
        if (is_image_extension(ext)) {
            const QString uri = _img_to_base64(file);
            if (uri.isEmpty()) continue;
            images += QStringLiteral("<div class=\"photo-item\"><img src=\"") + uri + QStringLiteral("\" alt=\"\">");
            if (!caption.isEmpty())
                images += QStringLiteral("<div class=\"photo-caption\">") + with_breaks(html_escape(caption)) +
                          QStringLiteral("</div>");
            images += QStringLiteral("</div>\n");
        } else if (ext == QLatin1String(".pdf")) {
            pdfs += QStringLiteral("<div style=\"margin:4px 0;\">📄");
            if (!caption.isEmpty()) pdfs += QLatin1Char(' ') + html_escape(caption);
            pdfs += QStringLiteral("</div>\n");
        }
        // Other files (Excel, Word, ...) cannot be shown on the page.
    }

    // Kept raw because it is used twice: the heading escapes it here, and page() escapes it again
    // for itself from the raw text.
    const QString title = text_or(minutes, "title", minutes.title(), QStringLiteral("議事録"));
    QString body;
    body += QStringLiteral("<div class=\"pta-name\">") + pta_line(settings) + QStringLiteral("</div>\n");
    body += QStringLiteral("<h1>") + html_escape(title) + QStringLiteral("</h1>\n");
    body += QStringLiteral("<div class=\"meta\">日時：") + html_escape(minutes.date()) + ideographic_space() +
            ideographic_space() + QStringLiteral("印刷日：") + japanese_date(platform::today()) +
            QStringLiteral("</div>\n");
    body += QStringLiteral("<hr>\n");
    // The line feeds are replaced, not added to, so the pre-wrap style of this block does not
    // double them.
    body += QStringLiteral("<div class=\"content\">") + with_breaks(html_escape(minutes.content())) +
            QStringLiteral("</div>\n");
    if (!images.isEmpty())
        body += QStringLiteral("<h2>📎 添付画像</h2>\n<div class=\"photo-grid\">\n") + images +
                QStringLiteral("</div>\n");
    if (!pdfs.isEmpty())
        body += QStringLiteral("<h2>📎 添付PDF</h2>\n<div style=\"background:#f9f9f9;padding:10px 14px;"
                               "border-radius:6px;border-left:4px solid #4A90D9;font-size:10pt;\">\n") +
                pdfs + QStringLiteral("</div>\n");
    body += footer(settings);
    return page(title, body);
}

// The title goes in unescaped because it ends up in a file name, not in markup. The prefix
// survives safe_title, so even an empty title gives a usable name.
OutputResult print_event_report(const Event& event, const std::vector<Member>& members, const Settings& settings,
                                const PathResolver& resolve) {
    return _open_in_browser(event_report_html(event, members, settings, resolve),
                            QStringLiteral("活動報告_") + event.title());
}

OutputResult print_minutes(const Minutes& minutes, const Settings& settings, const PathResolver& resolve) {
    return _open_in_browser(minutes_html(minutes, settings, resolve), QStringLiteral("議事録_") + minutes.title());
}

// Only works out the path; _open_in_browser creates the folder.
QString print_folder() { return QDir(platform::desktop().desktop_dir()).filePath(QStringLiteral("PTA印刷")); }

// Goes by code points, not UTF-16 units, so a supplementary-plane kanji is judged as one letter
// instead of being lost as two surrogates. Dots and slashes are dropped: "4/1 春祭り(雨天)" becomes "41
// 春祭り雨天".
QString safe_title(const QString& title) {
    QString out;
    for (char32_t c : title.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        const bool letter = cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase ||
                            cat == QChar::Letter_Titlecase || cat == QChar::Letter_Modifier ||
                            cat == QChar::Letter_Other;
        if (letter || QChar::isNumber(c) || c == U'_' || c == U' ' || c == U'-') out += QString::fromUcs4(&c, 1);
    }
    return out.isEmpty() ? QStringLiteral("print") : out;
}

// Has to accept the names that safe_title and the time stamp in _open_in_browser produce; if
// either changes without this pattern, old pages are no longer removed. "議事録_12345678_123456.html"
// matches, since the digits are counted but not checked as a date; "memo.html" does not.
bool is_page_name(const QString& name) {
    // The safe title (letters, numbers, "_", " ", "-"), "_", the time stamp, ".html".
    static const QRegularExpression form(QStringLiteral("^[\\p{L}\\p{N}_ -]+_[0-9]{8}_[0-9]{6}\\.html$"));
    return form.match(name).hasMatch();
}

void remove_old_pages(const QString& folder, const QString& keep) {
    const QDateTime limit = platform::now().addDays(-kPageKeepDays);
    // Only the folder itself, and only regular files named as pages are named here:
    // whatever else the user keeps in it stays.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        // isFile() follows links, so links need their own test. Absolute paths are compared so
        // that `keep` is recognised even if one path is relative.
        if (info.isSymLink() || !info.isFile() || info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (!is_page_name(info.fileName())) continue;
        // Age is the file's modification time, not the stamp in its name; a page changed exactly
        // kPageKeepDays ago still stays.
        if (info.lastModified() >= limit) continue;
        QFile::remove(info.absoluteFilePath());  // a page that will not go simply stays
    }
}

// Old pages are removed only after the new one is written, so a failed write deletes nothing.
// Failures after that point also return the path, because the page exists even though no browser
// showed it.
OutputResult _open_in_browser(const QString& html, const QString& title) {
    const QString folder = print_folder();
    if (!QDir().mkpath(folder))
        return OutputResult::failure(QStringLiteral("印刷用フォルダを作成できませんでした:\n%1").arg(folder));

    // Eight digits, "_" and six digits, as is_page_name expects; there are no colons, which
    // Windows forbids in file names.
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString path =
        QDir(folder).filePath(fit_file_name(safe_title(title), QLatin1Char('_') + stamp + QStringLiteral(".html")));
    QString error;
    if (!write_export_atomically(path, html.toUtf8(), &error))
        return OutputResult::failure(QStringLiteral("印刷用ファイルを書き込めませんでした:\n%1\n%2").arg(path, error));
    remove_old_pages(folder, path);

#ifdef Q_OS_WIN
    static const QStringList browsers = {
        QStringLiteral("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"),
        QStringLiteral("C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"),
        QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"),
        QStringLiteral("C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"),
        QStringLiteral("C:\\Program Files\\Mozilla Firefox\\firefox.exe"),
        QStringLiteral("C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe"),
    };
    // The first browser found in list order is the only one tried: if it does not start, the
    // failure is reported without going on to the next.
    for (const QString& browser : browsers) {
        if (!QFileInfo::exists(browser)) continue;
        if (!platform::desktop().start_program(browser, {QDir::toNativeSeparators(path)}))
            return OutputResult::failure(
                QStringLiteral("ブラウザを起動できませんでした:\n%1").arg(QDir::toNativeSeparators(browser)), path);
        return OutputResult::done_at(path);
    }
    // Reached only when none of the listed browsers is installed; the system then chooses the
    // program for the file.
    if (!platform::desktop().open_path(path))
        return OutputResult::failure(QStringLiteral("印刷用ファイルを開けませんでした:\n%1").arg(path), path);
#else
    // A proper file URL: spaces, '#' and non-ASCII letters in the path are encoded.
    if (!platform::desktop().open_url(QUrl::fromLocalFile(path)))
        return OutputResult::failure(QStringLiteral("ブラウザを起動できませんでした:\n%1").arg(path), path);
#endif
    return OutputResult::done_at(path);
}

}  // namespace kestrova::print_generator
