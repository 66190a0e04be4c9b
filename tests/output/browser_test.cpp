// A written print page loaded in a real browser (headless Chromium): the pictures
// decode from their data URIs and nothing from the records runs as script.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "output/print_generator.h"
#include "records_fixture.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;
using kestrova::testing::json_string;
using kestrova::testing::RecordsFixture;

namespace {

// Runs headless Chromium on `page` with `mode_args`; returns its standard output.
QByteArray run_chromium(const QString& chromium, const QString& profile, const QString& page,
                        const QStringList& mode_args) {
    QProcess p;
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--no-sandbox"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-quic"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--user-data-dir=") + profile,
                     // Long enough for the page's own load handlers to have run.
                     QStringLiteral("--virtual-time-budget=3000")};
    // The mode's switches come after the common ones and the page last, as a file URL, so that
    // blanks or Japanese characters in its path are encoded.
    args << mode_args << QUrl::fromLocalFile(page).toString();
    p.start(chromium, args);
    // Also false when the program could not be started. The check does not end the function: the
    // output read so far, perhaps none, is still returned, and the caller has to test it.
    EXPECT_TRUE(p.waitForFinished(120000)) << "chromium did not finish";
    return p.readAllStandardOutput();
}

}  // namespace

// Puts one hostile text into the record fields and loads the written page twice: once to read the
// DOM as it stands after scripts had their chance, once to take a picture of it.
TEST(BrowserPage, PicturesDecodeAndRecordTextsNeverRun) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is needed (scripts/deps.sh installs it)";

    QTemporaryDir dir;
    FakeDesktop desktop;
    // The fake desktop's folder lies in the temporary directory, which is removed at the end of
    // the test.
    desktop.desktop_folder = dir.filePath(QStringLiteral("Desktop"));
    FakeDesktop::Scope scope(desktop);

    // A picture of one colour that the page can only show if the data URI decodes.
    const QString photo =
        kestrova::testing::write_image(dir.filePath(QStringLiteral("photo.PNG")), 300, 200, QColor(255, 0, 255));

    RecordsFixture fx;
    // Two ways to run: a script element, and a picture that cannot load and so fires its error
    // handler. Either would set the title to PWNED.
    const QString hostile = QStringLiteral("<script>document.title='PWNED'</script><img src=x onerror=\"document.title='PWNED'\">");
    // The placeholders have no quotes around them in the JSON, since json_string supplies a whole
    // literal. Passing both texts to one arg call fills them in a single pass, so a percent sign
    // in a text is not taken for a placeholder.
    const Event event = fx.event(QStringLiteral(R"({"id": "e1", "title": %1, "date": "2025-04-20",
        "description": %1, "location": %1, "activity_log": %1,
        "photos": [{"path": %2, "caption": %1}], "pdfs": []})")
                                     .arg(json_string(hostile), json_string(photo)));
    const Member member = fx.member(QStringLiteral(R"({"id": "m1", "parent_name": %1})").arg(json_string(hostile)));
    const Settings settings = fx.settings(QStringLiteral(R"({"pta_name": %1, "school_name": "小学校"})").arg(json_string(hostile)));

    const OutputResult r = print_generator::print_event_report(event, {member}, settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();

    const QString profile = dir.filePath(QStringLiteral("profile"));
    const QByteArray dom = run_chromium(chromium, profile, r.path, {QStringLiteral("--dump-dom")});
    // Must hold before the next checks: an empty dump would pass both EXPECT_FALSE lines.
    ASSERT_FALSE(dom.isEmpty());
    EXPECT_FALSE(dom.contains("<title>PWNED</title>"));
    EXPECT_FALSE(dom.contains("<script>document.title"));
    EXPECT_TRUE(dom.contains("&lt;script&gt;"));  // the text is shown as text

    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    // A screenshot covers the window only, so the window is 3000 pixels high to take in a photo
    // far down the page.
    run_chromium(chromium, profile, r.path,
                 {QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=1000,3000"),
                  QStringLiteral("--hide-scrollbars")});
    QImage page(shot);
    ASSERT_FALSE(page.isNull()) << "no screenshot";
    qsizetype magenta = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Limits instead of the exact colour, because scaling blends pixels at the picture's
            // edges.
            if (c.red() > 240 && c.green() < 20 && c.blue() > 240) ++magenta;
        }
    }
    // The photo has 300 x 200 = 60000 pixels; a thirtieth of that is enough, which leaves room for
    // it to be drawn smaller.
    EXPECT_GT(magenta, 2000) << "the photo was not drawn";
}
