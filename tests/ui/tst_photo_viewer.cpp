// The photo viewer: stepping at both ends by buttons and keys, fitting the window
// without enlarging, the error text, and a 48-megapixel photo.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "frames/events/photo_viewer.h"

using namespace kestrova;

// Each test writes its pictures into a fresh temporary folder, opens one viewer on them, drives it
// with real key and mouse events and reads the result back through the viewer's accessors. The
// viewer may delete itself during a test, so the shared pointer to it can turn null before
// cleanup.
class TestPhotoViewer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Turns null by itself once the viewer is deleted, which lets a test wait for the closing and
    // makes the delete in cleanup harmless afterwards.
    QPointer<PhotoViewer> viewer;

    // The file type follows from the extension in the name. A failed save returns an empty path.
    QString picture(const QString& name, QSize size, QImage::Format format = QImage::Format_RGB32) {
        QImage img(size, format);
        img.fill(Qt::darkGreen);
        const QString path = QDir(tmp->path()).filePath(name);
        return img.save(path) ? path : QString();
    }
    PhotoViewer* open(const QString& path, const QStringList& all) {
        // Without a parent nothing else deletes the viewer, so cleanup does. Call this once per
        // test, since a second call would lose the first viewer.
        viewer = new PhotoViewer(nullptr, path, all);
        viewer->show();
        return viewer;
    }
    // Finds the button by its object name, so renaming it in the viewer breaks these tests.
    void click(const char* name) {
        QTest::mouseClick(viewer->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }

private slots:
    void init() { tmp = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        delete viewer.data();
        tmp.reset();
    }

    void stepping_stops_at_both_ends() {
        const QStringList paths = {picture(QStringLiteral("a.png"), {40, 30}), picture(QStringLiteral("b.png"), {40, 30}),
                                   picture(QStringLiteral("c.png"), {40, 30})};
        open(paths[2], paths);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("写真ビューアー"));
        QCOMPARE(viewer->index_text(), QStringLiteral("3 / 3  c.png"));
        QCOMPARE(viewer->path_text(), paths[2]);
        // Already at the last picture: neither the key nor the button may move on or wrap round to
        // the first.
        QTest::keyClick(viewer, Qt::Key_Right);
        click("next_button");
        QCOMPARE(viewer->current_idx(), 2);
        QTest::keyClick(viewer, Qt::Key_Left);
        QCOMPARE(viewer->index_text(), QStringLiteral("2 / 3  b.png"));
        QCOMPARE(viewer->path_text(), paths[1]);
        click("prev_button");
        // The click before this reached index 0; this key and the next click must leave it there.
        QTest::keyClick(viewer, Qt::Key_Left);
        click("prev_button");
        QCOMPARE(viewer->index_text(), QStringLiteral("1 / 3  a.png"));
        click("next_button");
        QCOMPARE(viewer->current_idx(), 1);
        QTest::keyClick(viewer, Qt::Key_Escape);
        // Waits with the event loop running, because the deletion need not be finished when the
        // key event returns.
        QTRY_VERIFY(!viewer);
    }

    void start_position_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("total");
        // "b" stands at positions 1 and 3 and the first one wins. A start that is not listed falls
        // back to 0 without being added, so its total stays 2.
        QTest::newRow("first occurrence") << "b" << QStringList{"a", "b", "c", "b"} << 1 << 4;
        QTest::newRow("not in the list") << "z" << QStringList{"a", "b"} << 0 << 2;
        QTest::newRow("no list: the path alone") << "z" << QStringList{} << 0 << 1;
    }
    void start_position() {
        QFETCH(QString, start);
        QFETCH(QStringList, all);
        QFETCH(int, index);
        QFETCH(int, total);
        // Only builds paths; no file is written, so each row also takes the unreadable-picture
        // branch.
        auto full = [&](const QString& n) { return QDir(tmp->path()).filePath(n + QStringLiteral(".png")); };
        QStringList paths;
        for (const QString& n : all) paths << full(n);
        open(full(start), paths);
        QCOMPARE(viewer->current_idx(), index);
        QCOMPARE(viewer->all_paths().size(), total);
        // Nothing is there to read: the error goes on the canvas, the lines as usual.
        QVERIFY(viewer->shown().isNull());
        QVERIFY(!viewer->error_text().isEmpty());
        // The text counts from one: index 1 of 4 must read "2 / 4".
        QVERIFY(viewer->index_text().startsWith(QStringLiteral("%1 / %2  ").arg(index + 1).arg(total)));
    }

    void the_picture_fits_the_window_and_is_never_enlarged() {
        const QString path = picture(QStringLiteral("p.png"), {400, 300});
        open(path, {});
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QTRY_COMPARE(viewer->shown().size(), QSize(400, 300));  // 800 x 620 holds it as it is
        viewer->resize(320, 260);
        // The new size reaches the canvas through the layout, so the box below may only be
        // measured after this wait.
        QTRY_COMPARE(viewer->canvas()->width(), 320);
        // The picture gets the canvas less 20 pixels, with each side counted as at least 200. A
        // canvas 320 wide and 150 high gives a box of 300 x 180, and 400 x 300 shrinks to 240 x
        // 180 in it.
        const QSize box(std::max(viewer->canvas()->width(), 200) - 20, std::max(viewer->canvas()->height(), 200) - 20);
        QCOMPARE(viewer->shown().size(), QSize(400, 300).scaled(box, Qt::KeepAspectRatio));
        // Growing again must bring back the full 400 x 300, so scaling has to start from the
        // original and not from the shrunken picture.
        viewer->resize(1200, 900);
        QTRY_COMPARE(viewer->shown().size(), QSize(400, 300));
    }

    void a_48_megapixel_photo_still_shows() {
        const QString path = picture(QStringLiteral("big.jpg"), {8000, 6000}, QImage::Format_Grayscale8);
        QVERIFY(!path.isEmpty());
        // Guards the premise: if a plain read ever succeeded here, the rest would no longer show
        // that the viewer copes with such a photo.
        QVERIFY(QImageReader(path).read().isNull());  // too large to decode whole within Qt's limit
        open(path, {});
        QVERIFY(viewer->error_text().isEmpty());
        QVERIFY(!viewer->shown().isNull());
        QVERIFY(viewer->shown().width() <= viewer->canvas()->width());
        // Compares the ratio without division. The tolerance of 4 allows one pixel of rounding in
        // the height: 780 x 584 gives 2340 against 2336.
        QVERIFY(std::abs(viewer->shown().width() * 3 - viewer->shown().height() * 4) <= 4);  // 4:3 kept
    }
};

QTEST_MAIN(TestPhotoViewer)
#include "tst_photo_viewer.moc"
