// The main window, the login window and the home screen.
#include <QAccessible>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "app.h"
#include "frames/home_frame.h"
#include "frames/widgets/emoji_pictures.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "version.h"

using namespace kestrova;

namespace {

// Runs the main window, the login window and the home screen against a real store in a temporary
// folder, and checks what a user would see, down to measured pixel contrast. init gives each test
// a new folder and a fake desktop with a fixed date, and the test then builds its own store and
// windows on them. Clicks and store changes go in at one end; titles, labels, files on disk and
// the boxes the fake desktop recorded are compared at the other. The two functions here turn
// grabbed pixels into a contrast ratio for the icon tests.
double luminance(QColor c) {
    // Undoes the gamma of a channel given from 0 to 1: a middle grey of 0.5 comes out near 0.214.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The contrast of a glyph against `bg`: glyph pixels are those clearly unlike the
// background (not the antialiased blend at the glyph's edge); 0 when none are.
double contrast(const QImage& img, QColor bg) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The three channel differences are added up: on white, a grey of 215 differs by 3 ×
            // 40 = 120 and counts as glyph, while 216 differs by 117 and is left out.
            if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) < 120)
                continue;
            // Luminance is averaged, not colour: the curve is not linear, so the luminance of a
            // mean colour would be another figure.
            sum += luminance(c);
            ++n;
        }
    // A few stray pixels do not make a glyph. This also keeps the division below from meeting n =
    // 0.
    if (n < 20) return 0.0;  // nothing drawn
    const double a = sum / n, b = luminance(bg);
    // The lighter side goes on top, so a drawn glyph gives at least 1 whichever side is lighter,
    // and 0 stays free to mean nothing drawn. A mean of 0.18 on white gives 1.05 / 0.23, about
    // 4.6.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace
using kestrova::testing::FakeDesktop;

// Tests share no state through this class: the members below are made anew by init and freed by
// cleanup. A test that needs to see what reached the disk opens a second DataManager on the same
// folder.
class TestApp : public QObject {
    Q_OBJECT

private:
    // Plain pointers, so that init and cleanup decide the lifetime for each test, not the test
    // object, which lives through the whole run.
    QTemporaryDir* tmp = nullptr;
    FakeDesktop* fake = nullptr;
    FakeDesktop::Scope* scope = nullptr;

    // The file the store writes below its base folder. Its presence or bytes show whether a save
    // took place.
    QString data_file() const { return tmp->filePath(QStringLiteral("data/pta_data.json")); }
    // Reads the selection from the button's style sheet, so it works without drawing anything. It
    // depends on the exact text "background-color: " followed by the theme's gray75.
    static bool selected(PTAApp& app, const char* key) {
        return app.nav_button(QLatin1String(key))->styleSheet().contains(
            QStringLiteral("background-color: %1").arg(theme::css("gray75")));
    }
    // Titles come in the order of the child widgets, so comparing the list checks the order of the
    // events as well as the choice of them.
    static QStringList event_titles(HomeFrame* home) {
        QStringList out;
        for (QLabel* l : home->event_frame->findChildren<QLabel*>(QStringLiteral("event_title"))) out << l->text();
        return out;
    }

private Q_SLOTS:
    void init() {
        tmp = new QTemporaryDir;
        fake = new FakeDesktop;
        // "Today" for the tests: the home screen's date and its choice of upcoming events are
        // compared against this day.
        fake->fixed_today = QDate(2025, 4, 15);
        scope = new FakeDesktop::Scope(*fake);
    }
    void cleanup() {
        // Windows go first, while the fake desktop can still answer what closing them may ask.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        // The scope was built on the fake and has to end before it.
        delete scope;
        delete fake;
        delete tmp;
    }

    void login_refuses_wrong_and_accepts_exact_text() {
        DataManager dm(tmp->path());
        dm.settings().set_password(QStringLiteral("abcd "));  // the trailing space belongs to it
        LoginWindow w(dm);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Kestrova - ログイン"));
        QCOMPARE(w.size(), QSize(400, 320));
        auto* entry = w.findChild<QLineEdit*>(QStringLiteral("password"));
        auto* error = w.findChild<QLabel*>(QStringLiteral("error"));
        auto* button = w.findChild<QPushButton*>(QStringLiteral("login"));
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        QCOMPARE(entry->placeholderText(), QStringLiteral("パスワード"));
        QVERIFY(error->text().isEmpty());

        // Near misses on purpose: the trailing space left off, nothing at all, and a space added
        // in front. Trimming either the stored or the typed text would let one of the first or
        // last through.
        for (const QString& wrong : {QStringLiteral("abcd"), QString(), QStringLiteral(" abcd ")}) {
            entry->setText(wrong);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(w.isVisible());
            QVERIFY(!w.authenticated);
            QCOMPARE(error->text(), QStringLiteral("パスワードが正しくありません"));
            // The refused text is cleared, so the next attempt starts from an empty field.
            QVERIFY(entry->text().isEmpty());
        }
        entry->setText(QStringLiteral("abcd "));
        QTest::keyClick(entry, Qt::Key_Return);  // Enter works as the button does
        QVERIFY(w.authenticated);
        QVERIFY(!w.isVisible());
    }

    // Assistive technology meets the login as a window with its title, not a nameless filler.
    void login_is_a_titled_window_for_screen_readers() {
        DataManager dm(tmp->path());
        LoginWindow w(dm);
        w.show();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Dialog);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Kestrova - ログイン"));
        QVERIFY(w.isWindow());
    }

    // Closing the window is not a login and must leave the data as it was, which is checked by the
    // write counter and by the bytes of the file.
    void closing_login_ends_without_writing() {
        {
            // This store lives in a block of its own, so it is gone before the file is read below.
            DataManager dm(tmp->path());
            dm.settings().set_password(QStringLiteral("pw"));
        }
        const QByteArray before = [&] {
            QFile f(data_file());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        DataManager dm(tmp->path());
        // Taken after loading, so only writes made from here on are counted.
        const int writes = dm.write_count();
        LoginWindow w(dm);
        w.show();
        w.close();
        QVERIFY(!w.authenticated);
        QCOMPARE(dm.write_count(), writes);
        QFile f(data_file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared with the bytes from before the second store was opened, so a write during
        // loading would show up here too.
        QCOMPARE(f.readAll(), before);
    }

    void window_title_size_and_close_writes() {
        DataManager dm(tmp->path());
        {
            PTAApp app(dm);
            QCOMPARE(app.windowTitle(), QStringLiteral("🏫 Kestrova"));
            QCOMPARE(app.minimumSize(), QSize(900, 600));
            QCOMPARE(app.size(), QSize(1100, 700));
            app.show();
            // Below the minimum in both directions: 500 × 300 has to end up at 900 × 600 or more.
            app.resize(500, 300);
            QVERIFY(app.width() >= 900 && app.height() >= 600);
            // Opening and showing the window must not write, otherwise the check after close would
            // prove nothing.
            QVERIFY(!QFile::exists(data_file()));
            QVERIFY(app.close());
            QVERIFY(QFile::exists(data_file()));  // written on close although nothing changed
        }
        dm.settings().update_settings({QStringLiteral("○○小学校PTA"), std::nullopt, std::nullopt});
        // A second window on the same store, built after the name was saved, takes its title from
        // the store at construction.
        PTAApp named(dm);
        QCOMPARE(named.windowTitle(), QStringLiteral("🏫 ○○小学校PTA"));
    }

    void a_name_of_any_length_is_cut_in_the_title() {
        DataManager dm(tmp->path());
        // A name of megabytes made the window system refuse the title and end the program.
        dm.settings().update_settings({QString(100'000, QChar(0x5B66)), std::nullopt, std::nullopt});
        PTAApp app(dm);
        // The name is held to 80 characters with the mark included: 79 of the 100,000 and then
        // "…".
        QCOMPARE(app.windowTitle(), QStringLiteral("🏫 ") + QString(79, QChar(0x5B66)) + QStringLiteral("…"));
        const QString emoji = QStringLiteral("😀");
        // Each of these emoji takes two UTF-16 units, so 81 of them are 162 units. Counting units
        // would keep only about half as many.
        app.set_title_from_pta_name(emoji.repeated(81));  // cut by code points, never inside one
        QCOMPARE(app.windowTitle(), QStringLiteral("🏫 ") + emoji.repeated(79) + QStringLiteral("…"));
        // Exactly 80 is the longest name that stays whole and gets no mark.
        app.set_title_from_pta_name(emoji.repeated(80));
        QCOMPARE(app.windowTitle(), QStringLiteral("🏫 ") + emoji.repeated(80));
    }

    void a_daily_copy_that_cannot_be_made_is_told_once() {
        { DataManager(tmp->path()).departments().add_department(QStringLiteral("部")); }  // a document to copy
        QFile blocker(tmp->filePath(QStringLiteral("data/backups")));  // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Opened once the blocker is in place, so the first attempt at a copy from this store
        // already fails.
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        for (int i = 0; i < 3; ++i) dm.departments().add_department(QStringLiteral("部%1").arg(i));
        // Polls with the event loop running, since the box may come only after the calls above
        // have returned.
        QTRY_COMPARE(fake->of_kind(QStringLiteral("warning")).size(), size_t(1));
        const auto box = fake->of_kind(QStringLiteral("warning")).front();
        QCOMPARE(box.title, QStringLiteral("警告"));
        QVERIFY(box.text.contains(QStringLiteral("バックアップを作れませんでした")));
        QVERIFY(box.text.contains(QStringLiteral("backups")));
        QVERIFY(fake->of_kind(QStringLiteral("error")).empty());  // the saves themselves went through
        // Read back by a fresh store: the one department from the start and the three added since
        // make 4 on disk.
        QCOMPARE(DataManager(tmp->path()).departments().get_departments().size(), size_t(4));
        dm.departments().add_department(QStringLiteral("部4"));
        // That a second box does not come cannot be polled for, so it is given some time to appear
        // before the count.
        QTest::qWait(50);
        QCOMPARE(fake->of_kind(QStringLiteral("warning")).size(), size_t(1));
    }

    // Screens are built on the first visit and kept. Later visits show the same widget, filled
    // again from the store.
    void sidebar_creates_once_and_refreshes_every_visit() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        QVERIFY(selected(app, "home"));
        QCOMPARE(app.frame_if_created(QStringLiteral("member")), nullptr);
        app.refresh_frame(QStringLiteral("member"));  // never visited: nothing is created
        QCOMPARE(app.frame_if_created(QStringLiteral("member")), nullptr);

        QTest::mouseClick(app.nav_button(QStringLiteral("member")), Qt::LeftButton);
        QWidget* member = app.frame_if_created(QStringLiteral("member"));
        QVERIFY(member && member->isVisible());
        QVERIFY(selected(app, "member"));
        QVERIFY(!selected(app, "home"));
        QVERIFY(!app.frame_if_created(QStringLiteral("home"))->isVisible());
        QTest::mouseClick(app.nav_button(QStringLiteral("member")), Qt::LeftButton);
        // The same pointer, so a second click did not build the screen again.
        QCOMPARE(app.frame_if_created(QStringLiteral("member")), member);

        // A visit re-reads the store: the home counters follow a change made elsewhere.
        auto* home = qobject_cast<HomeFrame*>(app.frame_if_created(QStringLiteral("home")));
        QCOMPARE(home->cards.value(QStringLiteral("total_events"))->text(), QStringLiteral("0"));
        // Added straight to the store, with the member screen showing. The visit that follows has
        // to pick it up.
        dm.events().add_event(QStringLiteral("総会"), QStringLiteral("2025-05-01"));
        QTest::mouseClick(app.nav_button(QStringLiteral("home")), Qt::LeftButton);
        QCOMPARE(home->cards.value(QStringLiteral("total_events"))->text(), QStringLiteral("1"));
        dm.events().add_event(QStringLiteral("役員会"), QStringLiteral("2025-05-02"));
        QTest::mouseClick(app.nav_button(QStringLiteral("home")), Qt::LeftButton);  // the shown screen again
        QCOMPARE(home->cards.value(QStringLiteral("total_events"))->text(), QStringLiteral("2"));
        QVERIFY(selected(app, "home"));
    }

    // Drawn under the pointer: another screen's button shows a hover colour that
    // stands apart from the sidebar; the selected one keeps its own colour.
    void sidebar_hover_is_visible_and_keeps_the_selection() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        // Somewhere for the pointer to rest that is not a sidebar button.
        QWidget* away = app.main_area();
        // Returns the colour drawn at one point of a button, four pixels in from its left edge at
        // half height, with the pointer on it or away from it.
        const auto fill = [&app, away](QPushButton* b, bool under_pointer) {
            QTest::mouseMove(under_pointer ? static_cast<QWidget*>(b) : away);
            // The move has to be handled and the button repainted before the pixel is read.
            QApplication::processEvents();
            // Grabbed from the window: a clear button shows the sidebar through it.
            const QPoint at = b->mapTo(&app, QPoint(4, b->height() / 2));
            return app.grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
        };
        // The sidebar's own grey, read from the drawn widget near its corner. It is the reference
        // for the comparisons below.
        const QColor sidebar = app.findChild<QFrame*>(QStringLiteral("sidebar"))->grab().toImage().pixelColor(2, 2);
        QPushButton* selected = app.nav_button(QStringLiteral("home"));
        QPushButton* other = app.nav_button(QStringLiteral("member"));
        QCOMPARE(fill(selected, false), theme::color("gray75"));
        QCOMPARE(fill(selected, true), theme::color("gray75"));
        QCOMPARE(fill(other, false), sidebar);
        const QColor hover = fill(other, true);
        // Differing from both is not enough by itself, since one level apart would pass here and
        // not be seen.
        QVERIFY2(hover != sidebar && hover != theme::color("gray75"), qPrintable(hover.name()));
        // Told apart by eye: at least 8 levels darker than the sidebar's grey.
        QVERIFY2(sidebar.value() - hover.value() >= 8, qPrintable(hover.name() + QStringLiteral(" on ") + sidebar.name()));
    }

    void save_failures_are_told_once_per_action() {
        DataManager dm(tmp->path());
        bool fail = true;
        // Stands in for the disk: returning false with a text in `e` is how a writer reports a
        // failed save, and that text must reach the box.
        dm.set_writer([&](const QString& p, const QByteArray& b, QString* e) {
            if (!fail) return write_file_atomically(p, b, e);
            *e = QStringLiteral("ディスクがいっぱいです");
            return false;
        });
        PTAApp app(dm);
        app.show();
        // Three failing saves in a row, without the event loop running in between, count as one
        // action and give one box.
        for (int i = 0; i < 3; ++i) dm.departments().add_department(QStringLiteral("部%1").arg(i));
        QTRY_COMPARE(fake->of_kind(QStringLiteral("error")).size(), size_t(1));
        const auto box = fake->of_kind(QStringLiteral("error")).front();
        QCOMPARE(box.title, QStringLiteral("エラー"));
        QVERIFY(box.text.contains(QStringLiteral("ディスクがいっぱいです")));
        // The box names the file as well as the reason.
        QVERIFY(box.text.contains(QStringLiteral("pta_data.json")));

        // Closing with a failing save asks first; "no" keeps the window open.
        fake->answers = {false};
        // close() returns false when the window refuses to close.
        QVERIFY(!app.close());
        QVERIFY(app.isVisible());
        QCOMPARE(fake->of_kind(QStringLiteral("question")).size(), size_t(1));
        fake->answers = {true};
        // With "yes" the window closes even though the data could not be saved.
        QVERIFY(app.close());
        QCOMPARE(fake->of_kind(QStringLiteral("error")).size(), size_t(1));  // no extra box on close
    }

    // Each counter card's icon is measured against what it is drawn on: the mean
    // luminance of the glyph's pixels against the background's (WCAG contrast). The
    // blue 👤 straight on the blue card measured 0 (no pixel clearly unlike the card):
    // on its white disc it must reach 3:1; the others stay on their cards, where
    // each must stand out clearly.
    // An emoji is drawn once per size and ratio, and kept for the next run: a run
    // that starts without this run's pictures reads the kept one and draws nothing.
    void emoji_pictures_are_drawn_once_and_kept_between_runs() {
        // A folder of its own, so pictures kept by other runs cannot spare a drawing and upset the
        // counts.
        QTemporaryDir kept;
        emoji::set_kept_folder(kept.path());
        emoji::forget_drawn_pictures();
        // The counter belongs to the process and earlier tests may have drawn pictures, so the
        // checks below are relative to this value.
        const int before = emoji::drawn_count();
        const QImage first = emoji::picture(QStringLiteral("🏠"), 13, 2.0).toImage();
        QCOMPARE(emoji::drawn_count(), before + 1);
        // 34 device pixels are 17 at ratio 2.0. Asking for the height fetches the same picture a
        // second time, which the next check relies on.
        QCOMPARE(first.size(), QSize(34, emoji::picture(QStringLiteral("🏠"), 13, 2.0).height()));
        QCOMPARE(emoji::drawn_count(), before + 1);  // this run's copy
        emoji::picture(QStringLiteral("🏠"), 13, 1.0);
        QCOMPARE(emoji::drawn_count(), before + 2);  // another ratio is another picture
        // One file for ratio 2.0 and one for 1.0; the repeated request added none.
        QCOMPARE(QDir(kept.filePath(QStringLiteral("emoji"))).entryList(QDir::Files).size(), 2);

        // Plays the start of a new run: the pictures in memory are gone and the files remain.
        emoji::forget_drawn_pictures();
        const QPixmap again = emoji::picture(QStringLiteral("🏠"), 13, 2.0);
        // An unchanged count shows that the picture came from the file.
        QCOMPARE(emoji::drawn_count(), before + 2);
        // The ratio has to survive the way through the file, or the picture would show at twice
        // its size.
        QCOMPARE(again.devicePixelRatio(), 2.0);
        // A file may load in another pixel format, and images of different formats do not compare
        // equal, so one is converted first.
        QCOMPARE(again.toImage().convertToFormat(first.format()), first);

        // Without a folder to keep them in, pictures are drawn as before.
        emoji::set_kept_folder(QString());
        emoji::forget_drawn_pictures();
        emoji::picture(QStringLiteral("🏠"), 13, 2.0);
        // Third drawing in this test: first ratio 2.0, then 1.0, and now 2.0 again.
        QCOMPARE(emoji::drawn_count(), before + 3);
    }

    void home_card_icons_stand_out_from_their_background() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        // The icons are checked for visibility and grabbed as drawn, so the window has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* home = qobject_cast<HomeFrame*>(app.frame_if_created(QStringLiteral("home")));
        QVERIFY(home);
        // Lowest contrast accepted for a card's icon, with a higher bar for the members card than
        // for the rest.
        const struct {
            const char* key;
            double least;
        } cards[] = {{"total_members", 3.0}, {"total_departments", 2.0}, {"total_events", 2.0}, {"total_minutes", 2.0}};
        for (const auto& c : cards) {
            auto* title = home->findChild<QWidget*>(QStringLiteral("title_") + QLatin1String(c.key));
            QVERIFY(title);
            auto* icon = title->findChild<QLabel*>(QStringLiteral("card_icon"));
            QVERIFY(icon && icon->isVisible());
            // The whole card is grabbed, not the icon label alone, so that whatever lies behind
            // the icon is in the picture.
            QWidget* card = title->parentWidget();
            const QImage drawn = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Inside the icon, clear of a disc's antialiased rim.
            const QRect r(icon->mapTo(card, QPoint(4, 4)), icon->size() - QSize(8, 8));
            // Four pixels are cut off on each side: an icon of 30 × 30 leaves the 22 × 22 in its
            // middle.
            const QImage glyph = drawn.copy(r);
            // The corner of the cut is taken as the background, so a glyph must not reach into it.
            const QColor bg = glyph.pixelColor(0, 0);
            const double measured = contrast(glyph, bg);
            const QString figure = QStringLiteral("%1 %2:1 on %3").arg(icon->text()).arg(measured, 0, 'f', 1).arg(bg.name());
            // Logged for a pass as well, so a figure sinking towards its limit can be seen before
            // it fails.
            qInfo("%s", qPrintable(figure));
            QVERIFY2(measured >= c.least, qPrintable(figure));
        }
    }

    // The same for the quick-access buttons: what shows a button's emoji (its
    // picture, or the emoji in the text on the button's blue) must stand out from
    // what it is drawn on. 👤 in the text measured 0 on the blue.
    void home_quick_button_icons_stand_out() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        auto* home = qobject_cast<HomeFrame*>(app.frame_if_created(QStringLiteral("home")));
        QVERIFY(home);
        // The full names as read out, with emoji and text parted by one space; the checks below
        // split them there.
        const struct {
            const char* key;
            const char* name;
        } buttons[] = {{"member", "👤 会員追加"}, {"event", "📅 イベント追加"}, {"minutes", "📝 議事録追加"}, {"settings", "⚙️ 設定"}};
        for (const auto& q : buttons) {
            auto* b = home->findChild<QPushButton*>(QStringLiteral("quick_") + QLatin1String(q.key));
            QVERIFY(b);
            const QString name = QString::fromUtf8(q.name);
            // For "👤 会員追加" this is "👤", and the rest from section 1 on is "会員追加".
            const QString emoji = name.section(QLatin1Char(' '), 0, 0);
            double measured = 0;
            // A button may carry its emoji as an icon or in its text. Each way is measured against
            // the background it is drawn on.
            if (!b->icon().isNull()) {
                // The picture carries the emoji; the text and the name read out stay whole.
                QCOMPARE(b->accessibleName(), name);
                QCOMPARE(b->text(), name.section(QLatin1Char(' '), 1));
                const QImage pic = b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_RGB32);
                // Drops a quarter on each side, which leaves the middle half: 40 × 40 gives the 20
                // × 20 from (10, 10). The picture's edge stays out of the measurement.
                const QRect inner = QRect(QPoint(0, 0), pic.size()).adjusted(pic.width() / 4, pic.height() / 4,
                                                                             -pic.width() / 4, -pic.height() / 4);
                // Measured against white, the ground the emoji is expected to stand on inside its
                // picture.
                measured = contrast(pic.copy(inner), Qt::white);
            } else {
                // Without a picture the emoji has to be in the text itself, so the text is the
                // whole name.
                QCOMPARE(b->text(), name);
                const QColor blue = theme::color(theme::THEME_BLUE);
                // Draws the emoji alone, in the button's font on the button's blue, so the white
                // label beside it cannot raise the figure.
                QImage drawn(40, 40, QImage::Format_RGB32);
                drawn.fill(blue);
                QPainter p(&drawn);
                p.setFont(b->font());
                p.drawText(drawn.rect(), Qt::AlignCenter, emoji);
                // Painting has to be finished before the image is read.
                p.end();
                measured = contrast(drawn, blue);
            }
            const QString figure = QStringLiteral("%1 %2:1").arg(name).arg(measured, 0, 'f', 1);
            qInfo("%s", qPrintable(figure));
            QVERIFY2(measured >= 2.0, qPrintable(figure));
        }
    }

    void home_header_counters_and_upcoming_events() {
        DataManager dm(tmp->path());
        // Entered in the 6th grade and then moved on a year, this member must no longer be
        // counted. The one added after the move is the 1 expected below, so the order of these
        // calls matters.
        dm.members().add_member(QStringLiteral("退会"), {{QStringLiteral("a"), QStringLiteral("6年")}},
                                QStringLiteral("一般会員"));
        dm.advance_year();
        dm.members().add_member(QStringLiteral("在籍"), {{QStringLiteral("b"), QStringLiteral("1年")}},
                                QStringLiteral("一般会員"));
        dm.departments().add_department(QStringLiteral("広報部"));
        dm.minutes().add_minutes(QStringLiteral("議事録"), QStringLiteral("2025-04-01"));
        // The day before the fixed date: it counts in the total but must not be listed as
        // upcoming.
        dm.events().add_event(QStringLiteral("昨日"), QStringLiteral("2025-04-14"));
        // Added from the latest to the earliest, so a list in the order of entry would fail. i = 8
        // gives "2025-05-08".
        for (int i = 8; i >= 1; --i)
            dm.events().add_event(QStringLiteral("行事%1").arg(i),
                                  QStringLiteral("2025-05-%1").arg(i, 2, 10, QLatin1Char('0')));
        dm.events().add_event(QStringLiteral("今日A"), QStringLiteral("2025-04-15"), QString(), {},
                              QStringLiteral("体育館"));
        dm.events().add_event(QStringLiteral("今日B"), QStringLiteral("2025-04-15"));

        PTAApp app(dm);
        auto* home = qobject_cast<HomeFrame*>(app.frame_if_created(QStringLiteral("home")));
        QVERIFY(home);
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("home_title"))->text(), QStringLiteral("PTA名未設定"));
        // isHidden rather than !isVisible: the window is never shown in this test, so isVisible
        // would be false for every label.
        QVERIFY(home->findChild<QLabel*>(QStringLiteral("home_school"))->isHidden());
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("home_date"))->text(), QStringLiteral("2025年04月15日"));
        QCOMPARE(home->cards.value(QStringLiteral("total_members"))->text(), QStringLiteral("1"));
        QCOMPARE(home->cards.value(QStringLiteral("total_departments"))->text(), QStringLiteral("1"));
        // One yesterday, eight in May and two today.
        QCOMPARE(home->cards.value(QStringLiteral("total_events"))->text(), QStringLiteral("11"));
        QCOMPARE(home->cards.value(QStringLiteral("total_minutes"))->text(), QStringLiteral("1"));
        // Five at most: the two of today, which still count as upcoming, and then the first three
        // of the eight in May.
        QCOMPARE(event_titles(home), (QStringList{QStringLiteral("今日A"), QStringLiteral("今日B"), QStringLiteral("行事1"),
                                                  QStringLiteral("行事2"), QStringLiteral("行事3")}));
        const auto locations = home->event_frame->findChildren<QLabel*>(QStringLiteral("event_location"));
        // Only 今日A was given a place; events without one get no location label.
        QCOMPARE(locations.size(), 1);
        QCOMPARE(locations.front()->text(), QStringLiteral("体育館"));
        QVERIFY(!home->findChild<QLabel*>(QStringLiteral("no_events")));

        // Names saved later show on the next visit, as the lists do.
        dm.settings().update_settings({QStringLiteral("新PTA"), QStringLiteral("新小学校"), std::nullopt});
        // The ids are gathered first, so the store's events are not walked while they are being
        // deleted.
        QStringList ids;
        for (const Event& e : dm.events().get_events()) ids << e.id();
        for (const QString& id : ids) dm.events().delete_event(id);
        // The home screen is already the current one; showing it again still has to read the
        // store.
        app._show_frame(QStringLiteral("home"));
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("home_title"))->text(), QStringLiteral("新PTA"));
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("home_school"))->text(), QStringLiteral("新小学校"));
        QVERIFY(!home->findChild<QLabel*>(QStringLiteral("home_school"))->isHidden());
        // The titles from the earlier visit have to be gone as child widgets, not just emptied.
        QVERIFY(event_titles(home).isEmpty());
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("no_events"))->text(), QStringLiteral("直近のイベントはありません"));
        // And back: a name cleared reads "PTA名未設定" again, without a school line.
        dm.settings().update_settings({QString(), QString(), std::nullopt});
        app._show_frame(QStringLiteral("home"));
        QCOMPARE(home->findChild<QLabel*>(QStringLiteral("home_title"))->text(), QStringLiteral("PTA名未設定"));
        QVERIFY(home->findChild<QLabel*>(QStringLiteral("home_school"))->isHidden());
    }

    // One version, from the project's: the sidebar, the settings screen and (a test
    // of its own in CMake) `kestrova --version`.
    void the_version_is_the_same_everywhere() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        const QString v = QLatin1String(version());
        // Three numbers parted by dots and nothing around them, so an empty or suffixed version
        // fails before it is compared.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(v).hasMatch());
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("sidebar_version"))->text(), QStringLiteral("ver ") + v);
        // The settings screen, and its label with it, exists only once it has been visited.
        app._show_frame(QStringLiteral("settings"));
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("settings_version"))->text(), QStringLiteral("Kestrova  ver ") + v);
    }

    // 会員追加 also opens the dialog for a new member; the others switch screens only.
    void quick_buttons_switch_screens_and_member_adds() {
        DataManager dm(tmp->path());
        PTAApp app(dm);
        app.show();
        // Each button's object name with the key of the screen it leads to.
        const std::pair<const char*, const char*> cases[] = {
            {"quick_member", "member"}, {"quick_event", "event"}, {"quick_minutes", "minutes"}, {"quick_settings", "settings"}};
        for (const auto& [button, key] : cases) {
            // The buttons sit on the home screen, which the click before has left.
            app._show_frame(QStringLiteral("home"));
            auto* b = app.findChild<QPushButton*>(QLatin1String(button));
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY(app.frame_if_created(QLatin1String(key))->isVisible());
            QVERIFY(selected(app, key));
            // The click has returned although a dialog may be open, so the test can look at the
            // dialog instead of waiting for it to end.
            QWidget* modal = QApplication::activeModalWidget();
            if (QLatin1String(key) == QLatin1String("member")) {
                QVERIFY(modal);
                QCOMPARE(modal->objectName(), QStringLiteral("member_dialog"));
                // An open modal dialog would block the clicks of the next rounds, and would be
                // found again by the check for none.
                delete modal;
            } else {
                QCOMPARE(modal, nullptr);
            }
        }
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
