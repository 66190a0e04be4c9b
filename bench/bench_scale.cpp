// A large school's records at several sizes: each figure next to a floor timed in
// the same run, interleaved, so that a busy machine slows both alike.
//   bench_scale [SCALE...]      (default: 0.33 1 3 10; 1 = 3,000 members, 500 events
//                                with 30 attendance entries each, 300 minutes)
//   bench_scale --peak load|parse FILE   (used by itself: peak memory of one process)
// Prints the median of the runs and its ratio to the floor; runs offscreen.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "app.h"
#include "bench_util.h"
#include "frames/attendance_frame.h"
#include "frames/events/month_view.h"
#include "frames/members/member_frame.h"
#include "output/pdf_generator.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using Json = nlohmann::ordered_json;

namespace {

double ms_of(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

struct Pair {
    double figure = 0;
    double floor = 0;
};

// Runs the figure and its floor alternately `runs` times; medians of both.
Pair interleaved(int runs, const std::function<void()>& figure, const std::function<void()>& floor) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        // The order changes with each round, so neither side gets the warmer cache every time.
        // With 9 runs the figure goes first in rounds 0, 2, 4, 6 and 8 and the floor in the other
        // four.
        if (i % 2) {
            b.push_back(ms_of(floor));
            a.push_back(ms_of(figure));
        } else {
            a.push_back(ms_of(figure));
            b.push_back(ms_of(floor));
        }
    }
    // The median takes the element at half the size, so runs must be at least 1. The callers pass
    // odd counts, which makes it the true middle value.
    return {bench::median(a), bench::median(b)};
}

// The ratio is figure over floor: 12 ms against 10 ms prints 1.20x. The lower bound on the floor
// keeps the division from zero. The goal is only text beside the result; nothing is compared with
// it here.
void report(const char* name, const Pair& p, const char* goal) {
    std::printf("  %-44s %9.2f ms  floor %9.2f ms  = %5.2fx  (goal %s)\n", name, p.figure, p.floor,
                p.figure / std::max(p.floor, 1e-6), goal);
}

// Handling one event can post another, as when a layout asks for a repaint, so a single pass may
// leave painting undone. Timed screen work ends with this call so that the paint falls inside the
// time.
void drain() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The month that holds 60 events at every size; the rest are spread over five years.
constexpr int kCalendarYear = 2025;
constexpr int kCalendarMonth = 6;

// The counts are cut to whole numbers: a scale of 0.33 gives 990 members, 165 events and 99
// minutes.
void fill(DataManager& dm, double scale) {
    const int members = int(3000 * scale);
    const int events = int(500 * scale);
    const int minutes = int(300 * scale);
    // Set up before the first add and alive to the end of the function, so the changes below are
    // saved together and not one by one.
    DataManager::DeferredSave once(dm);
    const QStringList ids = add_large_members(dm, members, QStringLiteral("備考"));
    for (int e = 0; e < events; ++e) {
        QDate date;
        if (e < 60) {
            // June has 30 days, so each gets two events: 0 and 30 both fall on the 1st. With fewer
            // than 60 events, at a scale below 0.12, some days get less.
            date = QDate(kCalendarYear, kCalendarMonth, e % 30 + 1);
        } else {
            int month = e % 12 + 1;
            // The years below include the calendar's own, so June is moved to January to keep its
            // 60 events exact. Event 89 gets month 6 and year 2021 + 4, and so goes to January of
            // that year. Days stop at 28, which every month has.
            if (month == kCalendarMonth) month = 1;
            date = QDate(2021 + e % 5, month, e % 28 + 1);
        }
        const QString id = dm.events()
                               .add_event(QStringLiteral("行事 %1").arg(e), date.toString(Qt::ISODate),
                                          QStringLiteral("説明"), {}, QStringLiteral("体育館"))
                               .id();
        QStringList present;
        // The two strides scatter the entries over the school: with 990 members, event 2 and k =
        // 29 give (74 + 2929) % 990 = 33. The test on members also keeps the remainder from a
        // division by zero.
        for (int k = 0; k < 30 && members > 0; ++k) present << ids[(e * 37 + k * 101) % members];
        dm.events().set_attendance_many(id, present, STATUS_PRESENT);
    }
    for (int m = 0; m < minutes; ++m) {
        dm.minutes().add_minutes(QStringLiteral("定例会 %1").arg(m),
                                 QDate(2021 + m % 5, m % 12 + 1, m % 28 + 1).toString(Qt::ISODate),
                                 QStringLiteral("議題と決定事項。").repeated(8));
    }
}

// The plain table that the member list's keystroke is compared with.
class PlainModel : public QAbstractTableModel {
public:
    std::vector<QStringList> rows;
    int rowCount(const QModelIndex&) const override { return int(rows.size()); }
    int columnCount(const QModelIndex&) const override { return 6; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return rows[size_t(i.row())].value(i.column());
    }
    void refill(std::vector<QStringList> next) {
        // The reset makes an attached view drop what it knows of the old rows and ask again. The
        // swap has to stay between the two calls, or the view would go on with row counts that no
        // longer hold.
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

// The kernel's line looks like "VmHWM:   51200 kB": six characters of label, then the number in
// KiB. The mark does not fall when memory is freed, so each figure needs a process of its own.
// Where /proc is absent the result is -1.
long peak_kib() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// One process that only loads (or only parses) the document; prints its peak and
// its peak before the work.
int peak_child(const QString& what, const QString& file) {
    const long before = peak_kib();
    if (what == QLatin1String("load")) {
        // The store takes the folder above data, while the argument is the file inside it:
        // /x/data/pta_data.json leads to /x/data/.., which is /x.
        const QString base = QFileInfo(file).dir().absolutePath() + QStringLiteral("/..");
        DataManager dm(base);
        if (dm.members().get_members().empty()) return 2;
    } else {
        const QByteArray bytes = read_all(file);
        const Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (doc.empty()) return 2;
    }
    // The document is already gone here, but the peak mark keeps its height. The early returns
    // print nothing, which peak_of() turns into the pair -1 and -1.
    std::printf("%ld %ld\n", before, peak_kib());
    return 0;
}

std::pair<long, long> peak_of(const QString& what, const QString& file) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), what, file});
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) return {-1, -1};
    return {parts[0].toLong(), parts[1].toLong()};
}

void run(double scale, testing::FakeDesktop& fake) {
    QTemporaryDir tmp;
    {
        DataManager dm(tmp.path());
        fill(dm, scale);
    }
    const QString file = tmp.filePath(QStringLiteral("data/pta_data.json"));
    const QByteArray bytes = read_all(file);
    // Fewer rounds where each one is long; both counts are odd, and so is runs * 2 + 1 for the
    // save (11 or 19).
    const int runs = scale >= 5 ? 5 : 9;
    DataManager dm(tmp.path());
    std::printf("scale %.2f: %zu members, %zu events, %zu minutes, %.1f MB\n", scale, dm.members().get_members().size(),
                dm.events().get_events().size(), dm.minutes().get_minutes().size(), bytes.size() / 1e6);

    // Load against a bare parse of the same bytes (both read the file).
    report("load", interleaved(runs, [&] { DataManager again(tmp.path()); },
                               [&] {
                                   const QByteArray b = read_all(file);
                                   const Json doc = Json::parse(b.constData(), b.constData() + b.size());
                                   if (doc.empty()) std::abort();
                               }),
           "<= 1.3x");

    // One save against a dump and a QSaveFile commit of the same document.
    const QString floor_file = tmp.filePath(QStringLiteral("floor.json"));
    // More runs: the two syncs of a save vary with the disk.
    report("one save", interleaved(runs * 2 + 1, [&] { dm.save(); },
                                   [&] {
                                       const std::string text = dm.data().dump(2);
                                       // QSaveFile writes a temporary file and renames it over the
                                       // target at commit(), so the floor pays for a whole
                                       // replacement and not just for the bytes. It has its own
                                       // target, which leaves the document of dm alone.
                                       QSaveFile f(floor_file);
                                       if (!f.open(QIODevice::WriteOnly)) std::abort();
                                       f.write(text.data(), qint64(text.size()));
                                       f.commit();
                                   }),
           "<= 1.1x");

    // Start-up: the store loaded and the home screen painted, against a bare parse
    // and a bare window shown.
    report("start-up to the painted home screen", interleaved(std::min(runs, 5),
                                                              [&] {
                                                                  // The window is built on the store, so it is
                                                                  // declared second and destroyed first. Both are torn
                                                                  // down inside the lambda, and that time counts in
                                                                  // the figure, as closing the bare window counts in
                                                                  // the floor.
                                                                  DataManager d(tmp.path());
                                                                  PTAApp app(d);
                                                                  app.resize(1100, 700);
                                                                  app.show();
                                                                  drain();
                                                              },
                                                              [&] {
                                                                  const QByteArray b = read_all(file);
                                                                  const Json doc = Json::parse(b.constData(), b.constData() + b.size());
                                                                  QWidget w;
                                                                  w.resize(1100, 700);
                                                                  w.show();
                                                                  drain();
                                                              }),
           "<= 1.5x");

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();

    // One search keystroke on the member list (filter, table, paint), against a bare
    // refill of a plain table model with the rows shown, painted.
    {
        // The screen is opened before it is looked up. The pointers found here are used without a
        // test, so the object names must match those set in the frame.
        app._show_frame(QStringLiteral("member"));
        auto* frame = qobject_cast<MemberFrame*>(app.frame_if_created(QStringLiteral("member")));
        auto* search = frame->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        auto* table = frame->findChild<QTreeView*>();
        drain();
        PlainModel plain;
        QTreeView bare;
        bare.setRootIsDecorated(false);
        bare.setUniformRowHeights(table->uniformRowHeights());
        bare.setFont(table->font());
        bare.setModel(&plain);
        bare.resize(table->size());
        bare.show();
        drain();
        // The first four texts each extend the one before, like a search being typed. Each
        // setText() counts as one keystroke, and all the texts go into one median: 9 rounds of
        // five give 45 samples.
        const QStringList typed{QStringLiteral("山"), QStringLiteral("山田"), QStringLiteral("山田 保護者1"),
                                QStringLiteral("山田 保護者12"), QStringLiteral("")};
        std::vector<double> figure, floor;
        for (int round = 0; round < runs; ++round) {
            for (const QString& t : typed) {
                figure.push_back(ms_of([&] {
                    search->setText(t);
                    drain();
                }));
                // The rows are read back after the timed search and outside both timings, so the
                // floor shows the rows that the search has just left.
                const QAbstractItemModel* shown = table->model();
                std::vector<QStringList> rows;
                rows.reserve(size_t(shown->rowCount()));
                for (int r = 0; r < shown->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < shown->columnCount(); ++c) cells << shown->index(r, c).data().toString();
                    rows.push_back(cells);
                }
                floor.push_back(ms_of([&] {
                    plain.refill(rows);
                    drain();
                }));
            }
        }
        report("member search keystroke (with paint)", {bench::median(figure), bench::median(floor)}, "<= 1.5x");
    }

    // Attendance: setting all members from the screen, and one status change,
    // against one save of the document.
    {
        app._show_frame(QStringLiteral("attendance"));
        QWidget* frame = app.frame_if_created(QStringLiteral("attendance"));
        auto* list = frame->findChild<QListWidget*>(QStringLiteral("event_list"));
        auto* table = frame->findChild<QTreeWidget*>(QStringLiteral("member_table"));
        // The event is chosen first, as the buttons below need a current one; draining here keeps
        // the cost of that choice out of the first timing.
        list->setCurrentRow(0);
        drain();
        const int bulk_runs = std::min(runs, 5);
        Pair bulk = interleaved(bulk_runs,
                                [&] {
                                    // Set anew and not appended, so each click meets one prepared
                                    // yes, whatever the click before used.
                                    fake.answers = {true};
                                    frame->findChild<QPushButton*>(QStringLiteral("bulk_1"))->click();
                                    drain();
                                },
                                [&] { dm.save(); });
        char name[64];
        std::snprintf(name, sizeof name, "attendance 全員一括, %d members", table->topLevelItemCount());
        report(name, bulk, "<= 2.5x");
        table->setCurrentItem(table->topLevelItem(table->topLevelItemCount() / 2));
        int k = 0;
        report("one attendance status change", interleaved(runs,
                                                           [&] {
                                                               // k lives outside the lambda, so successive clicks
                                                               // press indiv_0, indiv_1, indiv_2 and then indiv_0
                                                               // again. No click repeats the one before, which
                                                               // might leave nothing to change.
                                                               const QString button = QStringLiteral("indiv_%1").arg(k++ % 3);
                                                               frame->findChild<QPushButton*>(button)->click();
                                                               drain();
                                                           },
                                                           [&] { dm.save(); }),
               "<= 1.2x");
    }

    // The calendar's month with 60 events, drawn again.
    {
        MonthView view(nullptr, dm);
        view.resize(900, 560);
        view.show();
        view.draw(kCalendarYear, kCalendarMonth, QDate(kCalendarYear, kCalendarMonth, 15));
        drain();
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            t.push_back(ms_of([&] {
                view.draw(kCalendarYear, kCalendarMonth, QDate(kCalendarYear, kCalendarMonth, 15));
                drain();
            }));
        }
        std::printf("  %-44s %9.2f ms  (goal <= 16 ms)\n", "calendar month redraw, 60 events", bench::median(t));
    }

    // The member list PDF of every member.
    {
        const std::vector<Member> members = dm.members().get_members();
        const std::vector<Department> departments = dm.departments().get_departments();
        const Settings settings = dm.settings().get_settings();
        std::vector<double> t;
        for (int i = 0; i < (scale >= 5 ? 1 : 3); ++i) {
            // One answer is queued for each export, before it runs; the path is the same, so the
            // rounds share one output file.
            fake.save_answers.push_back(tmp.filePath(QStringLiteral("members.pdf")));
            t.push_back(ms_of([&] {
                const auto r = pdf_generator::export_member_list_pdf(members, departments, settings,
                                                                     pdf_generator::Mode::print);
                if (r.status != OutputResult::Status::done) {
                    std::printf("member list PDF failed: %s\n", qPrintable(r.error));
                    std::exit(1);
                }
            }));
        }
        std::printf("  %-44s %9.2f ms  (%zu members)\n", "member list PDF", bench::median(t), members.size());
    }

    // Peak memory: a process that loads the document against one that parses it.
    {
        const auto load = peak_of(QStringLiteral("load"), file);
        const auto parse = peak_of(QStringLiteral("parse"), file);
        // Each peak is reduced by its own process's start: 20,480 to 51,200 KiB is 30,720, printed
        // as 30.0 MB. The lower bound of 1 keeps the ratio from a division by zero.
        const double grown = double(load.second - load.first);
        const double floor = double(parse.second - parse.first);
        std::printf("  %-44s %9.1f MB  floor %9.1f MB  = %5.2fx  (goal <= 1.1x; whole process %.1f / %.1f MB)\n",
                    "peak memory added by the load", grown / 1024, floor / 1024, grown / std::max(floor, 1.0),
                    load.second / 1024.0, parse.second / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Tested first, so that the child has only a QCoreApplication and no window system in its
    // memory.
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        QCoreApplication core(argc, argv);
        return peak_child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    // QApplication reads the platform when it is built, so the variable has to be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication qapp(argc, argv);
    testing::FakeDesktop fake;
    testing::FakeDesktop::Scope scope(fake);
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i) scales.push_back(std::atof(argv[i]));
    if (scales.empty()) scales = {0.33, 1, 3, 10};
    for (double s : scales) run(s, fake);
    return 0;
}
