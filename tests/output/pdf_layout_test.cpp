// The flowing layout: line heights, spaces, wrapping and page breaks, measured on
// the written PDF.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "output/pdf_generator.h"
#include "output/pdf_layout.h"
#include "pdf_tools.h"

using namespace kestrova;
using kestrova::testing::Word;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

class PdfLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        family = pdf_generator::font_family(pdf_generator::_get_font());
    }
    // Renders `story` with 20 mm margins; the words of the written file.
    std::vector<Word> words(const pdf::Story& story, int* pages = nullptr) {
        QString error;
        const QByteArray bytes = pdf::render(story, pdf::PageSetup{20, family, QStringLiteral("t")}, &error);
        EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
        const QString path = dir.filePath(QStringLiteral("layout%1.pdf").arg(++n));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        if (pages) *pages = kestrova::testing::pdf_pages(path);
        return kestrova::testing::pdf_words(path);
    }
    static double top_of(const std::vector<Word>& ws, const QString& text) {
        for (const Word& w : ws)
            if (w.text == text) return w.y_min;
        ADD_FAILURE() << "no word " << text.toStdString();
        return -1000;
    }
    static pdf::Paragraph para(const QString& text) {
        return pdf::Paragraph{text, pdf::ParagraphStyle{QStringLiteral("body"), 11, 18, Qt::black, Qt::AlignLeft, 0}};
    }

    QTemporaryDir dir;
    QString family;
    int n = 0;
};

}  // namespace

TEST_F(PdfLayout, LinesSpacesAndRulesAdvanceByTheirHeights) {
    const auto base = words({para("上"), para("下")});
    EXPECT_NEAR(top_of(base, "下") - top_of(base, "上"), 18, 0.3);  // one leading

    const auto spaced = words({para("上"), pdf::Spacer{10}, para("下")});
    EXPECT_NEAR(top_of(spaced, "下") - top_of(spaced, "上"), 18 + 10 * kPtPerMm, 0.3);

    // An empty paragraph keeps the height of one line.
    const auto empty = words({para("上"), para(""), para("下")});
    EXPECT_NEAR(top_of(empty, "下") - top_of(empty, "上"), 36, 0.3);

    // A line feed inside a paragraph starts a new line.
    const auto broken = words({para("上\n下")});
    EXPECT_NEAR(top_of(broken, "下") - top_of(broken, "上"), 18, 0.3);

    // A rule takes its thickness and one point above and below.
    const auto ruled = words({para("上"), pdf::Rule{1, Qt::black}, para("下")});
    EXPECT_NEAR(top_of(ruled, "下") - top_of(ruled, "上"), 18 + 3, 0.3);
}

TEST_F(PdfLayout, LongTextWrapsInsideTheFrameAndFlowsOntoNewPages) {
    pdf::Story story;
    for (int i = 0; i < 60; ++i) story.push_back(para(QStringLiteral("行%1 ").arg(i) + QString(80, QChar(0x3042))));
    int pages = 0;
    const auto ws = words(story, &pages);
    EXPECT_GE(pages, 2);
    const double right_edge = (210 - 20) * kPtPerMm;
    for (const Word& w : ws) {
        EXPECT_GE(w.x_min, 20 * kPtPerMm - 0.5) << w.text.toStdString();
        EXPECT_LT(w.x_min + 1, right_edge);
        EXPECT_GE(w.y_min, 20 * kPtPerMm - 0.5);
        EXPECT_LE(w.y_min, (297 - 20) * kPtPerMm);
    }
}
