#pragma once
// Reads written PDFs back with poppler-utils.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrova::testing {

inline QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF, or of one page of it (1-based).
inline QString pdf_text(const QString& path, int page = 0) {
    QStringList args;
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run_tool(QStringLiteral("pdftotext"), args << QStringLiteral("-layout") << path << QStringLiteral("-"));
}

inline int pdf_pages(const QString& path) {
    const QString info = run_tool(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lines of the PDF's text in the order it was written, as a reader copies it.
inline QStringList pdf_raw_lines(const QString& path) {
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")})
        .split(QLatin1Char('\n'));
}

struct Word {
    QString text;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    int page = 0;  // 1-based
};
// Every word with its box in points from the top left of its page.
inline std::vector<Word> pdf_words(const QString& path) {
    const QString html = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<Word> out;
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.push_back({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble(), page});
    }
    return out;
}

// One page (1-based) drawn at `dpi`, as pdftoppm draws it.
inline QImage pdf_page_image(const QString& path, int page, int dpi) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

// The rows of `pdffonts`: font name and whether it is embedded.
inline std::vector<std::pair<QString, bool>> pdf_fonts(const QString& path) {
    std::vector<std::pair<QString, bool>> out;
    const QStringList lines = run_tool(QStringLiteral("pdffonts"), {path}).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() >= 7) out.emplace_back(f.first(), f.at(f.size() - 5) == QLatin1String("yes"));
    }
    return out;
}

// The rows of `pdfimages -list`: width and height of each image (masks left out).
inline std::vector<std::pair<int, int>> pdf_image_sizes(const QString& path) {
    std::vector<std::pair<int, int>> out;
    const QStringList lines = run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() > 4 && f.at(2) == QLatin1String("image")) out.emplace_back(f.at(3).toInt(), f.at(4).toInt());
    }
    return out;
}

}  // namespace kestrova::testing
