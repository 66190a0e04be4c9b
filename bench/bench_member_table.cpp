// The member list with a large school: how long the table takes to rebuild for
// one search keystroke, for a heading sort and for the CSV bytes.
//   bench_member_table [MEMBERS...]     (default: 1000 3000 10000)
// Runs offscreen; prints milliseconds (median and worst of the runs).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app.h"
#include "frames/members/member_frame.h"
#include "frames/members/member_rows.h"
#include "output/csv_writer.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"

using namespace kestrova;

namespace {

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void run(int members) {
    QTemporaryDir tmp;
    DataManager dm(tmp.path());
    fill_large_data(dm, members, 0);
    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    app._show_frame(QStringLiteral("member"));
    auto* frame = qobject_cast<MemberFrame*>(app.frame_if_created(QStringLiteral("member")));
    auto* search = frame->findChild<QLineEdit*>(QStringLiteral("search_entry"));
    QApplication::processEvents();

    // Typing a name and deleting it again, one character at a time; each change
    // rebuilds the table (textChanged), then the window is painted.
    const QString typed = QStringLiteral("山田 保護者12");
    std::vector<double> rebuild, with_paint;
    for (int round = 0; round < 3; ++round) {
        QString text;
        auto step = [&](const QString& t) {
            QElapsedTimer timer;
            timer.start();
            search->setText(t);
            rebuild.push_back(timer.nsecsElapsed() / 1e6);
            QApplication::processEvents();
            with_paint.push_back(timer.nsecsElapsed() / 1e6);
        };
        for (QChar c : typed) step(text += c);
        while (!text.isEmpty()) {
            text.chop(1);
            step(text);
        }
    }
    const Figures r = summarise(rebuild);
    const Figures p = summarise(with_paint);

    std::vector<double> sorts;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        frame->_sort_by(i % 2 ? QStringLiteral("children") : QStringLiteral("parent_name"));
        sorts.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Figures s = summarise(sorts);

    std::vector<double> csv;
    qsizetype bytes = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        bytes = csv::to_bytes(member_csv_rows(dm)).size();
        csv.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Figures c = summarise(csv);

    std::printf("%6d members | keystroke rebuild %7.2f ms (worst %7.2f) | with paint %7.2f ms (worst %7.2f) | "
                "heading sort all rows %6.2f ms (worst %6.2f) | CSV bytes %6.2f ms (%lld bytes)\n",
                members, r.median, r.worst, p.median, p.worst, s.median, s.worst, c.median,
                static_cast<long long>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    testing::FakeDesktop fake;
    testing::FakeDesktop::Scope scope(fake);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 3000, 10000};
    for (int n : sizes) run(n);
    return 0;
}
