// Every screen with the sample document (long titles, places and names among
// it): whole at the smallest window and at the starting size, still whole with
// the longest rows chosen, and every label readable against what is behind it.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/attendance_frame.h"
#include "frames/login_window.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/elided_text.h"
#include "sample_data.h"
#include "startup.h"
#include "store/data_manager.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"
#include "support/window_fit.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// The keys _show_frame() is called with; they also name the test rows.
const char* const kScreens[] = {"home", "member", "department", "event", "attendance", "committee", "minutes", "settings"};

// Handling one event can post others, a resize leading to a new layout and that to a repaint, so
// one pass may not be enough before measuring or grabbing.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives (1 + 0.05) / (0 + 0.05) = 21; the 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Labels of the window whose text colour reads below 4.5:1 on what is drawn
// behind them (white on the accent fills is judged by the theme's shades). A
// scrolled page is checked at every scroll position, so labels below the fold
// are seen too.
QStringList unreadable_labels(QWidget* window) {
    QStringList out;
    auto check_shown = [&] {
        // Grabbed anew on each call, because scrolling changes what is drawn.
        const QImage shot = window->grab().toImage();
        for (QLabel* l : window->findChildren<QLabel*>()) {
            // Skips labels on hidden pages, labels without text and those scrolled or clipped out
            // of sight; the latter get their turn at another scroll position.
            if (!l->isVisibleTo(window) || l->text().trimmed().isEmpty() || l->visibleRegion().isEmpty()) continue;
            const QColor fg = l->palette().color(l->foregroundRole());
            if (fg == QColor(Qt::white)) continue;
            // The label's top left corner stands for its background, as text seldom reaches it.
            // The corner of a partly scrolled label can lie outside the picture, and then it is
            // passed over at this position.
            const QPoint at = l->mapTo(window, QPoint(0, 0));
            if (!shot.rect().contains(at)) continue;
            const double ratio = contrast(fg, shot.pixelColor(at));
            const QString line = QStringLiteral("\"%1\" %2 on %3: %4:1")
                                     .arg(l->text().left(20), fg.name(), shot.pixelColor(at).name())
                                     .arg(ratio, 0, 'f', 2);
            // A label seen at several scroll positions gives the same line, which is listed once.
            // A ratio of exactly 4.5 passes.
            if (ratio < 4.5 && !out.contains(line)) out << line;
        }
    };
    check_shown();
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        if (!area->isVisibleTo(window) || bar->maximum() == 0) continue;
        // The upper bound lets the last step land on the end: with a page step of 500 and a
        // maximum of 1200, v runs 500, 1000, 1500 and the bar goes to 500, 1000, 1200. The page
        // step must be above zero for the loop to end.
        for (int v = bar->pageStep(); v < bar->maximum() + bar->pageStep(); v += bar->pageStep()) {
            bar->setValue(std::min(v, bar->maximum()));
            QCoreApplication::processEvents();
            check_shown();
        }
        // Back to the top, so the next area and the next test start from an unscrolled page.
        bar->setValue(0);
    }
    return out;
}

template <class T>
T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QLatin1String(name));
    // Ends the whole test program, not just one test, which is why callers use the result without
    // a null check.
    if (!w) qFatal("no widget %s", name);
    return w;
}

}  // namespace

// One main window on one filled store serves the tests, so a selection or filter set in one is
// still there for the next. Each test brings up the screen it needs itself.
class TestWholeScreens : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    FakeDesktop fake;
    // Built from fake and therefore declared after it: members are destroyed in reverse order, so
    // fake outlives it.
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;

    // Resizes, switches the screen and lets events settle, so callers can measure at once. Returns
    // the screen's widget.
    QWidget* show(const char* key, QSize size) {
        app->resize(size);
        app->_show_frame(QLatin1String(key));
        settle();
        return app->frame_if_created(QLatin1String(key));
    }
    // Reports all problems together, one per line. As with any QVERIFY in a helper, a failure does
    // not stop the calling test.
    void verify_whole(const QString& where) {
        const QStringList problems = kestrova::testing::window_fit_problems(app.get());
        QVERIFY2(problems.isEmpty(),
                 qPrintable(where + QStringLiteral(":\n  ") + problems.join(QStringLiteral("\n  "))));
    }

private Q_SLOTS:
    void initTestCase() {
        set_light_look(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        // In force before the store and the window are built, and released after both in
        // cleanupTestCase().
        scope = std::make_unique<FakeDesktop::Scope>(fake);
        dm = kestrova::testing::make_store(tmp.filePath(QStringLiteral("base")));
        // The store is filled before the window is built on it, so the screens find the sample
        // data from the start.
        fill_sample_data(*dm, tmp.filePath(QStringLiteral("scratch")));
        app = std::make_unique<PTAApp>(*dm);
        app->show();
    }
    void cleanupTestCase() {
        // The window was built on a reference to the store, so it has to go first.
        app.reset();
        dm.reset();
        scope.reset();
    }

    void screen_is_whole_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size");
        // Two sizes for eight screens give 16 rows, named like "home 900x600".
        for (QSize size : {QSize(900, 600), QSize(1100, 700)}) {
            for (const char* key : kScreens) {
                QTest::addRow("%s %dx%d", key, size.width(), size.height()) << QString::fromLatin1(key) << size;
            }
        }
    }
    void screen_is_whole() {
        QFETCH(QString, key);
        QFETCH(QSize, size);
        show(key.toLatin1().constData(), size);
        // A screen whose least size is larger would have pushed the window out.
        QCOMPARE(app->size(), size);
        verify_whole(key);
    }

    // The longest texts chosen at the smallest window: cut with "…", whole as tool tip.
    void longest_rows_chosen_stay_whole() {
        QWidget* attendance = show("attendance", QSize(900, 600));
        auto* events = child<QListWidget>(attendance, "event_list");
        // value(0) gives null when nothing matches, so the check below reports it instead of a
        // crash.
        QListWidgetItem* long_event = events->findItems(QStringLiteral("交通安全教室"), Qt::MatchContains).value(0);
        QVERIFY(long_event);
        events->setCurrentItem(long_event);
        // One title that is cut and one that is not are both checked, so an answer that is the
        // same for all rows would fail.
        QVERIFY(qobject_cast<AttendanceFrame*>(attendance)->event_title_cut(events->row(long_event)));
        QVERIFY(!qobject_cast<AttendanceFrame*>(attendance)->event_title_cut(
            events->row(events->findItems(QStringLiteral("校外清掃"), Qt::MatchContains).value(0))));
        auto* table = child<QTreeWidget>(attendance, "member_table");
        QTreeWidgetItem* long_name = table->findItems(QStringLiteral("勅使河原"), Qt::MatchStartsWith).value(0);
        QVERIFY(long_name);
        table->setCurrentItem(long_name);
        settle();
        // Checked with the long event and the long name chosen at once, the widest case for this
        // screen.
        verify_whole(QStringLiteral("attendance"));
        auto* title = child<ElidedLabel>(attendance, "event_title");
        QVERIFY(title->is_elided());
        // text() keeps the whole title even while a cut one is drawn; the tool tip has to match
        // it.
        QCOMPARE(title->toolTip(), title->text());
        QVERIFY(title->text().contains(QStringLiteral("見守りボランティア説明会")));
        // The start of the name shows; what the buttons do stays readable.
        auto* line = child<ElidedLabel>(attendance, "indiv_label");
        QVERIFY(line->is_elided());
        QVERIFY2(line->shown_text().startsWith(QStringLiteral("選択中: 勅使河原")), qPrintable(line->shown_text()));
        // The cut falls within the line: its start and the closing "→ 変更:" both have to survive,
        // with "…" between them.
        QVERIFY(line->shown_text().endsWith(QStringLiteral("…　→ 変更:")));
        QCOMPARE(line->toolTip(), QStringLiteral("選択中: %1　現在: 未入力　→ 変更:").arg(long_name->text(0)));

        QWidget* department = show("department", QSize(900, 600));
        auto* list = child<QListWidget>(department, "department_list");
        list->setCurrentItem(list->findItems(QStringLiteral("通学路"), Qt::MatchContains).value(0));
        settle();
        QCOMPARE(child<QTreeWidget>(department, "department_members")->topLevelItemCount(), 1);
        verify_whole(QStringLiteral("department"));

        QWidget* member = show("member", QSize(900, 600));
        auto* filter = child<QComboBox>(member, "department_filter");
        // An entry that is not found gives -1 and an empty choice, which the tool tip check
        // further down would catch.
        filter->setCurrentIndex(filter->findText(QStringLiteral("通学路"), Qt::MatchContains));
        settle();
        verify_whole(QStringLiteral("member"));
        // Five filter fields: the row goes on onto a second line instead of squeezing the search field.
        QCOMPARE(child<QLineEdit>(member, "search_entry")->width(), 240);
        QVERIFY(child<QComboBox>(member, "status_filter")->isVisible());
        QCOMPARE(filter->toolTip(), QStringLiteral("校外指導・通学路安全見守り推進委員会"));
        // The first entry needs no tool tip, so the old one must be gone. This also puts the
        // shared window's filter back for later tests.
        filter->setCurrentIndex(0);
        QVERIFY(filter->toolTip().isEmpty());
    }

    void labels_are_readable_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : kScreens) QTest::newRow(key) << QString::fromLatin1(key);
    }
    void labels_are_readable() {
        QFETCH(QString, key);
        show(key.toLatin1().constData(), QSize(1100, 700));
        const QStringList unreadable = unreadable_labels(app.get());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("\n"))));
    }

    void calendar_labels_are_readable() {
        DateEntry field(nullptr, QDate(2025, 4, 20));
        field.show();
        // The popup is a window of its own, so it is grabbed and searched by itself rather than
        // through the field.
        field.open_popup();
        settle();
        QVERIFY(field.popup());
        const QStringList unreadable = unreadable_labels(field.popup());
        // Closed before the check, since a failing QVERIFY2 returns at once and would leave the
        // popup open.
        field.popup()->close();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("\n"))));
    }

    void login_labels_are_readable() {
        // A store of its own keeps the password out of the shared one. Declared before the login
        // window, it also outlives it.
        const auto guarded = kestrova::testing::make_store(tmp.filePath(QStringLiteral("login")));
        guarded->settings().set_password(QStringLiteral("pw"));
        LoginWindow login(*guarded);
        login.show();
        login._login();  // a wrong (empty) password: the error line shows
        settle();
        // unreadable_labels() skips labels without text, so an empty error line would pass
        // unjudged.
        QVERIFY(!child<QLabel>(&login, "error")->text().isEmpty());
        const QStringList unreadable = unreadable_labels(&login);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(TestWholeScreens)
#include "tst_whole_screens.moc"
