// Start-up to the first painted window, as the user waits for it: a whole process
// (libraries loaded, QApplication, the look, the translations, the lock, the store,
// the main window shown and painted), against a process that parses the same
// document and shows a bare window of the same size. Run under a display
// (xvfb-run -a build/bench/bench_startup).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench_util.h"
#include "startup.h"
#include "store/data_manager.h"
#include "store/records.h"
#include "sample_data.h"

using namespace kestrova;

namespace {

// Ends the process once the first paint of a window named `window_name` is done
// (the rest of that paint pass runs before the posted call), telling the parent.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString window_name) : name_(std::move(window_name)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!seen_ && ev->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (w && w->window()->objectName() == name_) {
                seen_ = true;
                QTimer::singleShot(0, [] {
                    std::puts("painted");
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    QString name_;
    bool seen_ = false;
};

int run_program(int argc, char** argv, const QString& base) {
    QApplication app(argc, argv);
    FirstPaint watch(QStringLiteral("PTAApp"));
    app.installEventFilter(&watch);
    // What main() does before the start-up sequence.
    set_light_look(app);
    load_japanese_translations(app);
    return run_application(app, QString(), base);
}

int run_bare(int argc, char** argv, const QString& base) {
    QApplication app(argc, argv);
    FirstPaint watch(QStringLiteral("bare"));
    app.installEventFilter(&watch);
    QFile f(base + QStringLiteral("/data/pta_data.json"));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    const QByteArray b = f.readAll();
    const Json doc = Json::parse(b.constData(), b.constData() + b.size());
    if (doc.empty()) return 2;
    QWidget w;
    w.setObjectName(QStringLiteral("bare"));
    w.resize(1100, 700);
    w.show();
    return app.exec();
}

// Milliseconds from starting the process to its "painted" line.
double time_child(const char* mode, const QString& base) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), base});
    while (!p.canReadLine() && p.state() != QProcess::NotRunning) p.waitForReadyRead(10000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray line = p.readLine().trimmed();
    p.waitForFinished(10000);
    // The child ends at once, leaving its lock: a program closed normally leaves none,
    // and taking over a dead run's lock costs more than a whole start.
    QFile::remove(base + QStringLiteral("/data/pta_data.lock"));
    if (line != "painted") {
        std::fprintf(stderr, "%s did not paint: %s\n", mode, p.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

void measure(const char* what, const QString& base, int runs) {
    std::vector<double> program, bare;
    time_child("--program", base);  // the disk cache warmed for both
    time_child("--bare", base);
    for (int i = 0; i < runs; ++i) {
        program.push_back(time_child("--program", base));
        bare.push_back(time_child("--bare", base));
    }
    const double a = bench::median(program), b = bench::median(bare);
    std::printf("%-44s %8.1f ms  floor %8.1f ms  %.2fx  (goal <= 1.5x)\n", what, a, b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--program") return run_program(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--bare") return run_bare(argc, argv, QString::fromLocal8Bit(argv[2]));

    QApplication app(argc, argv);
    // A sample folder to start the program on by hand.
    if (argc == 3 && std::string(argv[1]) == "--sample") {
        DataManager dm(QString::fromLocal8Bit(argv[2]));
        fill_sample_data(dm, QString::fromLocal8Bit(argv[2]) + QStringLiteral("/scratch"));
        return 0;
    }
    const int runs = 15;
    {
        QTemporaryDir tmp;
        {
            DataManager dm(tmp.path());
            fill_sample_data(dm, tmp.filePath(QStringLiteral("scratch")));
        }
        measure("start-up to first paint, sample records", tmp.path(), runs);
    }
    {
        QTemporaryDir tmp;
        {
            DataManager dm(tmp.path());
            fill_large_data(dm, 3000, 500);
        }
        measure("start-up to first paint, 3,000 members", tmp.path(), runs);
    }
    return 0;
}
