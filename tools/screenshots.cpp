// Renders every window of the program with a sample document into PNG files:
//   screenshots [OUT_DIR]        (default: ./shots)
// Runs offscreen; today is fixed at 2025-04-15 so that pictures are comparable.
// Every screen is drawn at the starting size (1100x700) and at the smallest
// window (900x600, "_900x600"); each picture is also checked for widgets past the
// window, horizontal scroll bars and texts cut without "…", and the tool fails
// when it finds one.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <vector>

#include "app.h"
#include "startup.h"
#include "platform/desktop.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/department_frame.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_frame.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "frames/widgets/ui_helpers.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"
#include "support/window_fit.h"

using namespace kestrova;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// One picture: `open` brings up what is to be drawn and returns it; `close` puts
// things back (closing a dialog, undoing a selection). With `popups`, the popups
// open over the widget (a calendar, a menu) are drawn too.
struct Shot {
    QString name;
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> close = [](QWidget*) {};
    bool popups = false;
};

const QSize kStart(1100, 700);
const QSize kSmallest(900, 600);

QString size_suffix(QSize size) {
    return size == kStart ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
}

// Closes and frees a window a shot opened for itself.
void close_window(QWidget* w) {
    w->close();
    w->deleteLater();
}

QWidget* find_shown_frame(PTAApp& app, const char* key) {
    app._show_frame(QLatin1String(key));
    return app.frame_if_created(QLatin1String(key));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    set_light_look(qapp);
    if (!load_japanese_translations(qapp)) std::printf("warning: Qt's Japanese translations are not installed\n");

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    testing::FakeDesktop fake;
    fake.desktop_folder = tmp.filePath(QStringLiteral("Desktop"));
    testing::FakeDesktop::Scope scope(fake);

    DataManager dm(tmp.filePath(QStringLiteral("base")), platform::store_clock());
    fill_sample_data(dm, tmp.filePath(QStringLiteral("scratch")));

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    const auto on_app = [&app](const char* key, QSize size) {
        return [&app, key, size]() -> QWidget* {
            app.resize(size);
            app._show_frame(QLatin1String(key));
            return &app;
        };
    };

    std::vector<Shot> shots;
    shots.push_back({QStringLiteral("login"), [&dm]() -> QWidget* {
                         auto* w = new LoginWindow(dm);
                         w->show();
                         return w;
                     },
                     close_window});
    for (QSize size : {kStart, kSmallest}) {
        for (const char* key : {"home", "member", "department", "event", "attendance", "minutes", "settings"})
            shots.push_back({QStringLiteral("screen_") + QLatin1String(key) + size_suffix(size), on_app(key, size)});
    }

    // Qt's own boxes and dialogs as the program shows them: Japanese buttons, no icons on them.
    shots.push_back({QStringLiteral("message_question"),
                     []() -> QWidget* {
                         QMessageBox* box = platform::build_message_box(
                             nullptr, platform::MessageKind::Question, QStringLiteral("確認"),
                             QStringLiteral("「勅使河原 ひかり＝エリザベス」を削除しますか？"));
                         box->show();
                         return box;
                     },
                     close_window});
    shots.push_back({QStringLiteral("message_warning"),
                     []() -> QWidget* {
                         QMessageBox* box = platform::build_message_box(
                             nullptr, platform::MessageKind::Warning, QStringLiteral("入力エラー"),
                             QStringLiteral("保護者名を入力してください"));
                         box->show();
                         return box;
                     },
                     close_window});
    shots.push_back({QStringLiteral("save_dialog"),
                     [&tmp]() -> QWidget* {
                         // A folder with an earlier export and a subfolder, so the list shows both kinds.
                         const QDir dir(tmp.filePath(QStringLiteral("exports")));
                         dir.mkpath(QStringLiteral("昨年度"));
                         QFile earlier(dir.filePath(QStringLiteral("PTA会員名簿_20250401.csv")));
                         if (earlier.open(QIODevice::WriteOnly)) earlier.write("\xEF\xBB\xBF");
                         earlier.close();
                         QFileDialog* dlg = platform::build_save_dialog(
                             nullptr, QStringLiteral("CSV出力"), QStringLiteral("PTA会員名簿_20250415.csv"),
                             QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
                         dlg->setDirectory(dir.path());
                         dlg->selectFile(QStringLiteral("PTA会員名簿_20250415.csv"));
                         dlg->show();
                         // The folder is read in the background.
                         QElapsedTimer waited;
                         waited.start();
                         while (waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
                         return dlg;
                     },
                     close_window});

    // The date field alone, and with its calendar open.
    {
        auto* host = new QWidget;
        host->setWindowFlags(Qt::FramelessWindowHint);
        auto* field = new DateEntry(host, QDate(2025, 4, 20));
        field->move(12, 12);
        host->resize(field->sizeHint().width() + 24, field->sizeHint().height() + 24);
        host->move(100, 100);
        shots.push_back({QStringLiteral("date_entry"), [host]() -> QWidget* {
                             host->show();
                             return host;
                         }});
        shots.push_back({QStringLiteral("calendar_popup"),
                         [host, field]() -> QWidget* {
                             field->open_popup();
                             return host;
                         },
                         [field](QWidget* w) {
                             if (field->popup()) field->popup()->close();
                             close_window(w);
                         },
                         true});
    }
    // A free-text box with its right-click menu open.
    shots.push_back({QStringLiteral("text_context_menu"),
                     []() -> QWidget* {
                         auto* host = new QWidget;
                         host->setWindowFlags(Qt::FramelessWindowHint);
                         auto* box = new QTextEdit(host);
                         box->setObjectName(QStringLiteral("box"));
                         box->setPlainText(QStringLiteral("運動会の準備について 📅\n受付は山田さん、会計は佐藤さん。"));
                         box->setGeometry(12, 12, 320, 120);
                         attach_text_context_menu(box);
                         host->resize(344, 144);
                         host->move(100, 100);
                         host->show();
                         settle();
                         box->selectAll();
                         if (QMenu* menu = text_context_menu(box)) menu->popup(box->mapToGlobal(QPoint(60, 40)));
                         return host;
                     },
                     [](QWidget* host) {
                         if (QMenu* menu = text_context_menu(host->findChild<QTextEdit*>(QStringLiteral("box"))))
                             menu->close();
                         close_window(host);
                     },
                     true});
    // Attendance: the general meeting holds every status; the member with the
    // longest name is selected. At the smallest window the long-titled event is chosen.
    for (QSize size : {kStart, kSmallest}) {
        const QString event = size == kStart ? QStringLiteral("PTA総会") : QStringLiteral("交通安全教室");
        shots.push_back({QStringLiteral("attendance_selected") + size_suffix(size),
                         [&dm, size, event]() -> QWidget* {
                             auto* w = new PTAApp(dm);
                             w->resize(size);
                             w->show();
                             QWidget* frame = find_shown_frame(*w, "attendance");
                             auto* events = frame->findChild<QListWidget*>(QStringLiteral("event_list"));
                             for (int i = 0; i < events->count(); ++i) {
                                 if (events->item(i)->text().contains(event)) events->setCurrentRow(i);
                             }
                             auto* table = frame->findChild<QTreeWidget*>(QStringLiteral("member_table"));
                             for (int i = 0; i < table->topLevelItemCount(); ++i) {
                                 if (table->topLevelItem(i)->text(0).startsWith(QStringLiteral("勅使河原")))
                                     table->setCurrentItem(table->topLevelItem(i));
                             }
                             return w;
                         },
                         close_window});
    }
    // Member screen with a department filter applied (leaving families and the
    // retired member among the rows).
    shots.push_back({QStringLiteral("screen_member_filtered"),
                     [&app]() -> QWidget* {
                         app.resize(kStart);
                         find_shown_frame(app, "member")
                             ->findChild<QComboBox*>(QStringLiteral("department_filter"))
                             ->setCurrentText(QStringLiteral("広報部"));
                         return &app;
                     },
                     [&app](QWidget*) {
                         app.frame_if_created(QStringLiteral("member"))
                             ->findChild<QComboBox*>(QStringLiteral("department_filter"))
                             ->setCurrentIndex(0);
                     }});
    // Member dialog for the family with three children and the longest names.
    shots.push_back({QStringLiteral("member_dialog"),
                     [&]() -> QWidget* {
                         for (const Member& m : dm.get_members()) {
                             if (m.parent_name().startsWith(QStringLiteral("勅使河原"))) {
                                 auto* d = new MemberDialog(find_shown_frame(app, "member"), dm, m, [] {});
                                 d->show();
                                 return d;
                             }
                         }
                         return nullptr;
                     },
                     close_window});
    // Department screen with the department of long names selected, at both sizes.
    for (QSize size : {kStart, kSmallest}) {
        shots.push_back({QStringLiteral("screen_department_selected") + size_suffix(size), [&app, size]() -> QWidget* {
                             app.resize(size);
                             auto* list = find_shown_frame(app, "department")
                                              ->findChild<QListWidget*>(QStringLiteral("department_list"));
                             for (int i = 0; i < list->count(); ++i) {
                                 if (list->item(i)->text().contains(QStringLiteral("通学路"))) list->setCurrentRow(i);
                             }
                             return &app;
                         },
                         [&app](QWidget*) { app.resize(kStart); }});
    }
    shots.push_back({QStringLiteral("department_dialog"),
                     [&]() -> QWidget* {
                         for (const Department& d : dm.get_departments()) {
                             if (d.name() == QStringLiteral("広報部")) {
                                 auto* w = new DepartmentDialog(find_shown_frame(app, "department"), dm, d, [] {});
                                 w->show();
                                 return w;
                             }
                         }
                         return nullptr;
                     },
                     close_window});

    bool ok = true;
    for (const Shot& shot : shots) {
        QWidget* w = shot.open();
        if (!w) {
            std::printf("FAILED %s (nothing to draw)\n", qPrintable(shot.name));
            ok = false;
            continue;
        }
        settle();
        const QString path = QDir(out).filePath(shot.name + QStringLiteral(".png"));
        const bool written = shot.popups ? save_widget_png(w, path) : w->grab().save(path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", qPrintable(path));
        ok &= written;
        // Qt's own dialogs are Qt's business; every window of the program is checked.
        if (!qobject_cast<QMessageBox*>(w) && !qobject_cast<QFileDialog*>(w)) {
            QStringList problems = testing::window_fit_problems(w);
            if (qobject_cast<PTAApp*>(w) && w->size() != kStart && w->size() != kSmallest)
                problems << QStringLiteral("the window is %1x%2").arg(w->width()).arg(w->height());
            for (const QString& p : problems) std::printf("  NOT WHOLE %s: %s\n", qPrintable(shot.name), qPrintable(p));
            ok &= problems.isEmpty();
        }
        shot.close(w);
        settle();
    }

    // The documents: the three PDFs and the two print pages, written from the sample records.
    {
        const Event report = [&] {
            for (const Event& e : dm.get_events())
                if (!e.photos().empty()) return e;
            return dm.get_events().front();
        }();
        const Minutes minutes = dm.get_minutes().back().attachments().empty() ? dm.get_minutes().front()
                                                                              : dm.get_minutes().back();
        const Minutes with_files = [&] {
            for (const Minutes& m : dm.get_minutes())
                if (!m.attachments().empty()) return m;
            return minutes;
        }();
        fake.save_answers = {QDir(out).absoluteFilePath(QStringLiteral("minutes.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("member_list.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("event_report.pdf"))};
        const OutputResult results[] = {
            pdf_generator::export_minutes_pdf(with_files, dm.get_settings()),
            pdf_generator::export_member_list_pdf(dm.get_members(true), dm.get_departments(), dm.get_settings()),
            pdf_generator::export_event_report_pdf(report, dm.get_members(), dm.get_settings()),
            print_generator::print_event_report(report, dm.get_members(), dm.get_settings()),
            print_generator::print_minutes(with_files, dm.get_settings()),
        };
        for (const OutputResult& r : results) {
            std::printf("%s %s\n", r.ok() ? "wrote" : "FAILED", qPrintable(r.ok() ? r.path : r.error));
            ok &= r.ok();
        }
        // The print pages sit in the fake desktop folder; keep copies beside the pictures.
        const QDir pages(fake.desktop_folder + QStringLiteral("/PTA印刷"));
        int n = 0;
        for (const QString& f : pages.entryList(QDir::Files, QDir::Name))
            QFile::copy(pages.filePath(f), QDir(out).filePath(QStringLiteral("print_page_%1.html").arg(++n)));
    }
    return ok ? 0 : 1;
}
