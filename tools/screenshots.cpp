// Renders every window of the program with a sample document into PNG files:
//   screenshots [OUT_DIR]        (default: ./shots)
// Runs offscreen; today is fixed at 2025-04-15 so that pictures are comparable.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QMenu>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <vector>

#include "app.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "frames/calendar_picker.h"
#include "frames/department_frame.h"
#include "frames/member_frame.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "frames/ui_helpers.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"

using namespace kestrova;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(QWidget* w, const QString& dir, const QString& name) {
    settle();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    qapp.setStyle(fusion);
    QPalette pal = fusion->standardPalette();
    pal.setColor(QPalette::Window, theme::color("gray92"));
    pal.setColor(QPalette::Highlight, theme::color(theme::THEME_BLUE));
    qapp.setPalette(pal);
    qapp.setFont(theme::font(13));

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    testing::FakeDesktop fake;
    fake.desktop_folder = tmp.filePath(QStringLiteral("Desktop"));
    testing::FakeDesktop::Scope scope(fake);

    DataManager dm(tmp.filePath(QStringLiteral("base")));
    fill_sample_data(dm, tmp.filePath(QStringLiteral("scratch")));

    bool ok = true;
    {
        LoginWindow login(dm);
        login.show();
        ok &= save(&login, out, QStringLiteral("login"));
    }

    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    for (const char* key : {"home", "member", "department", "event", "attendance", "minutes", "settings"}) {
        app._show_frame(QLatin1String(key));
        ok &= save(&app, out, QStringLiteral("screen_") + QLatin1String(key));
    }

    // Each screen's own dialogs and states are added below as they are built.
    std::vector<std::pair<QString, std::function<QWidget*()>>> extra;

    // The date field alone, and with its calendar open (drawn with the popup).
    {
        QWidget host;
        host.setWindowFlags(Qt::FramelessWindowHint);
        auto* field = new DateEntry(&host, QDate(2025, 4, 20));
        field->move(12, 12);
        host.resize(field->sizeHint().width() + 24, field->sizeHint().height() + 24);
        host.move(100, 100);
        host.show();
        ok &= save(&host, out, QStringLiteral("date_entry"));
        field->open_popup();
        settle();
        const QString path = QDir(out).filePath(QStringLiteral("calendar_popup.png"));
        const bool shot = save_widget_png(&host, path);
        std::printf("%s %s\n", shot ? "wrote" : "FAILED", qPrintable(path));
        ok &= shot;
        if (field->popup()) field->popup()->close();
        settle();
    }

    // A free-text box with its right-click menu open.
    {
        QWidget host;
        host.setWindowFlags(Qt::FramelessWindowHint);
        auto* box = new QTextEdit(&host);
        box->setPlainText(QStringLiteral("運動会の準備について 📅\n受付は山田さん、会計は佐藤さん。"));
        box->setGeometry(12, 12, 320, 120);
        attach_text_context_menu(box);
        host.resize(344, 144);
        host.move(100, 100);
        host.show();
        settle();
        box->selectAll();
        if (QMenu* menu = text_context_menu(box)) menu->popup(box->mapToGlobal(QPoint(60, 40)));
        settle();
        const QString path = QDir(out).filePath(QStringLiteral("text_context_menu.png"));
        const bool shot = save_widget_png(&host, path);
        std::printf("%s %s\n", shot ? "wrote" : "FAILED", qPrintable(path));
        ok &= shot;
        if (QMenu* menu = text_context_menu(box)) menu->close();
        settle();
    }
    // Attendance: the general meeting holds every status; one row is selected.
    extra.emplace_back(QStringLiteral("attendance_selected"), [&dm]() -> QWidget* {
        auto* w = new PTAApp(dm);
        w->resize(1100, 700);
        w->show();
        w->_show_frame(QStringLiteral("attendance"));
        QWidget* frame = w->frame_if_created(QStringLiteral("attendance"));
        auto* events = frame->findChild<QListWidget*>(QStringLiteral("event_list"));
        for (int i = 0; i < events->count(); ++i) {
            if (events->item(i)->text().contains(QStringLiteral("PTA総会"))) events->setCurrentRow(i);
        }
        auto* table = frame->findChild<QTreeWidget*>(QStringLiteral("member_table"));
        if (table->topLevelItemCount() > 2) table->setCurrentItem(table->topLevelItem(2));
        return w;
    });
    // Member screen with a department filter applied (leaving families and the
    // retired member among the rows); the state is put back afterwards.
    extra.emplace_back(QStringLiteral("screen_member_filtered"), [&]() -> QWidget* {
        app._show_frame(QStringLiteral("member"));
        auto* frame = app.frame_if_created(QStringLiteral("member"));
        auto* dep = frame->findChild<QComboBox*>(QStringLiteral("department_filter"));
        dep->setCurrentText(QStringLiteral("広報部"));
        ok &= save(&app, out, QStringLiteral("screen_member_filtered"));
        dep->setCurrentIndex(0);
        return nullptr;
    });
    // Member dialog for the family with three children.
    extra.emplace_back(QStringLiteral("member_dialog"), [&]() -> QWidget* {
        for (const Member& m : dm.get_members()) {
            if (m.children().size() == 3) {
                auto* d = new MemberDialog(app.frame_if_created(QStringLiteral("member")), dm, m, [] {});
                d->show();
                return d;
            }
        }
        return nullptr;
    });
    // Department screen with a department selected.
    extra.emplace_back(QStringLiteral("screen_department_selected"), [&]() -> QWidget* {
        app._show_frame(QStringLiteral("department"));
        auto* list = app.frame_if_created(QStringLiteral("department"))->findChild<QListWidget*>(
            QStringLiteral("department_list"));
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().trimmed() == QStringLiteral("広報部")) list->setCurrentRow(i);
        }
        ok &= save(&app, out, QStringLiteral("screen_department_selected"));
        return nullptr;
    });
    extra.emplace_back(QStringLiteral("department_dialog"), [&]() -> QWidget* {
        for (const Department& d : dm.get_departments()) {
            if (d.name() == QStringLiteral("広報部")) {
                auto* w = new DepartmentDialog(app.frame_if_created(QStringLiteral("department")), dm, d, [] {});
                w->show();
                return w;
            }
        }
        return nullptr;
    });
    for (auto& [name, make] : extra) {
        if (QWidget* w = make()) {
            ok &= save(w, out, name);
            w->close();
            w->deleteLater();
        }
    }
    settle();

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
