// Importing a large roster: reading, decoding and checking a CSV file of many
// rows against a store of a large school, and showing the preview dialog, next to
// a floor measured in the same run (reading the same file's bytes and splitting
// them into rows).
//   bench_member_import [ROWS...]     (default: 1000 5000)
// Runs offscreen; prints milliseconds (median of five runs) and the ratio to the floor.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "frames/members/member_import.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_rows.h"
#include "output/csv_reader.h"
#include "output/csv_writer.h"
#include "sample_data.h"
#include "store/data_manager.h"

using namespace kestrova;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(int rows) {
    QTemporaryDir tmp;
    DataManager dm(tmp.path());
    fill_large_data(dm, 3000, 0);
    std::vector<QStringList> csv_rows = {member_headings()};
    for (int i = 0; i < rows; ++i)
        csv_rows.push_back({QStringLiteral("保護者 %1").arg(i), QStringLiteral("児童 %1(%2年)").arg(i).arg(i % 6 + 1),
                            QStringLiteral("一般会員"), QStringLiteral("部%1").arg(i % 8), QString()});
    const QString path = tmp.filePath(QStringLiteral("roster.csv"));
    if (!csv::write_file(path, csv_rows)) return;

    std::vector<double> floor, plan_ms, shown_ms;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return;
            const auto parsed = csv::parse(QString::fromUtf8(f.readAll()));
            if (parsed.empty()) return;
        }
        floor.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        ImportPlan plan = read_member_csv(path, dm);
        plan_ms.push_back(t.nsecsElapsed() / 1e6);
        {
            auto* dialog = new MemberImportDialog(nullptr, dm, std::move(plan), [] {});
            dialog->show();
            QApplication::processEvents();
            shown_ms.push_back(t.nsecsElapsed() / 1e6);
            dialog->close();
        }
        QApplication::processEvents();
    }
    const double f = median(floor);
    std::printf("rows %5d  floor (read + split) %7.1f ms  checked plan %7.1f ms (%.1fx)  preview shown %7.1f ms (%.1fx)\n",
                rows, f, median(plan_ms), median(plan_ms) / f, median(shown_ms), median(shown_ms) / f);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 5000};
    for (int n : sizes) run(n);
    return 0;
}
