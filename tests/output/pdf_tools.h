#pragma once
// Reads written PDFs back with poppler-utils.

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

struct Word {
    QString text;
    double x_min = 0, y_min = 0;
};
// Every word with its position in points from the top left of its page.
inline std::vector<Word> pdf_words(const QString& path) {
    const QString html = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    std::vector<Word> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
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
