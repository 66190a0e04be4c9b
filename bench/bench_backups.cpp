// The list of copies on the settings page with a large school: 30 daily copies and
// two copies made before advances. How long the first look at the folder takes
// (every copy read), a later one (nothing changed), and a visit of the settings
// screen with the list already read.
//   bench_backups [MEMBERS...]     (default: 1000 3000)
// Runs offscreen; prints milliseconds.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "app.h"
#include "sample_data.h"
#include "store/backups.h"
#include "store/data_manager.h"

using namespace kestrova;

namespace {

double ms_since(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void run(int members) {
    QTemporaryDir tmp;
    DataManager dm(tmp.path());
    fill_large_data(dm, members, 300);
    dm.save();
    const QString dir = backups::backups_dir(dm.base_dir());
    QDir().mkpath(dir);
    for (int day = 1; day <= 30; ++day)
        QFile::copy(dm.path(), QDir(dir).filePath(QStringLiteral("pta_data-202504%1.json").arg(day, 2, 10, QLatin1Char('0'))));
    backups::write_backup(dm, backups::Kind::BeforeAdvance);
    backups::write_backup(dm, backups::Kind::BeforeAdvance);
    const double doc_kb = QFileInfo(dm.path()).size() / 1024.0;

    backups::BackupCatalog catalog;
    QElapsedTimer t;
    t.start();
    const size_t n = catalog.list(dm.base_dir()).size();
    const double cold = ms_since(t);
    t.restart();
    catalog.list(dm.base_dir());
    const double warm = ms_since(t);

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    app._show_frame(QStringLiteral("settings"));  // first visit reads every copy
    QApplication::processEvents();
    app._show_frame(QStringLiteral("home"));
    t.restart();
    app._show_frame(QStringLiteral("settings"));
    const double visit = ms_since(t);

    std::printf("%6d members, %zu copies of %.0f KB: first list %.1f ms, again %.2f ms, settings visit %.1f ms\n",
                members, n, doc_kb, cold, warm, visit);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.empty()) sizes = {1000, 3000};
    for (int m : sizes) run(m);
    return 0;
}
