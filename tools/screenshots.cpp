// Renders every window of the program with a sample document into PNG files:
//   screenshots [OUT_DIR]        (default: ./shots)
// Runs offscreen; today is fixed at 2025-04-15 so that pictures are comparable.
// Every screen is drawn at the starting size (1100x700) and at the smallest
// window (900x600, "_900x600"); each picture is also checked for widgets past the
// window, horizontal scroll bars and texts cut without "…", and the tool fails
// when it finds one.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "app.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
#include "frames/committee/committee_frame.h"
#include "frames/department_frame.h"
#include "frames/document_watch.h"
#include "frames/encryption_dialogs.h"
#include "frames/events/event_dialog.h"
#include "frames/events/event_frame.h"
#include "frames/events/month_view.h"
#include "frames/events/photo_viewer.h"
#include "frames/events/year_list.h"
#include "frames/fees/fee_import.h"
#include "frames/fees/fee_import_dialog.h"
#include "frames/fees/fee_mark_dialog.h"
#include "frames/fees/fees_frame.h"
#include "frames/login_window.h"
#include "frames/members/kana_batch_dialog.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_frame.h"
#include "frames/members/member_import_dialog.h"
#include "frames/members/member_rows.h"
#include "frames/minutes/minutes_dialog.h"
#include "frames/minutes/minutes_frame.h"
#include "frames/settings/backup_panel.h"
#include "frames/settings/conflict_list_dialog.h"
#include "frames/settings/encryption_section.h"
#include "frames/settings/merge_section.h"
#include "frames/settings/settings_frame.h"
#include "frames/theme.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/attachment_view.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/ui_helpers.h"
#include "output/committee_output.h"
#include "output/csv_reader.h"
#include "output/fee_documents.h"
#include "output/pdf_generator.h"
#include "output/print_generator.h"
#include "platform/desktop.h"
#include "sample_data.h"
#include "startup.h"
#include "store/committee_store.h"
#include "store/conflict_log.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/fees.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/window_fit.h"

using namespace kestrova;

namespace {

// One pass can post further events, such as a layout that asks for a repaint, so several passes
// are run. It does not wait for other threads; settle_until is for those.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// One picture: `open` brings up what is to be drawn and returns it; `close` puts
// things back (closing a dialog, undoing a selection). With `popups`, the popups
// open over the widget (a calendar, a menu) are drawn too.
struct Shot {
    // The file name without ".png". It has to be unique, as a second shot of the same name would
    // overwrite the first picture.
    QString name;
    // A null result means there is nothing to draw: the main loop counts a failure and does not
    // call `close`. An opener that gives up must therefore undo by itself what it has changed.
    std::function<QWidget*()> open;
    // Receives the widget that `open` returned. The default does nothing, which suits a shot of a
    // lasting window whose state the next shots set for themselves.
    std::function<void(QWidget*)> close = [](QWidget*) {};
    // Chooses the way the picture is taken: save_widget_png instead of QWidget::grab, which draws
    // only a widget and its children.
    bool popups = false;
};

// The main loop reports a PTAApp of any size other than these two, so a shot that resizes such a
// window has to use one of them.
const QSize kStart(1100, 700);
const QSize kSmallest(900, 600);

// The starting size adds nothing to the name, and the smallest gives "_900x600", so the two
// pictures of one screen sort side by side.
QString size_suffix(QSize size) {
    return size == kStart ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
}

// Copies the folder `from` with everything in it to `to`.
bool copy_folder(const QString& from, const QString& to) {
    // Stops at the first failure and leaves what was copied so far. `to` is created with its
    // parents.
    if (!QDir().mkpath(to)) return false;
    const QDir src(from);
    // Hidden entries are taken along so that the copy is complete. "." and ".." are left out, or
    // the recursion would go into the folder itself and its parent.
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(fi.fileName());
        // A folder recurses and a file is copied. QFile::copy does not overwrite, so a target that
        // already exists counts as a failure.
        if (fi.isDir() ? !copy_folder(fi.filePath(), target) : !QFile::copy(fi.filePath(), target)) return false;
    }
    return true;
}

// Closes and frees a window a shot opened for itself.
void close_window(QWidget* w) {
    // The freeing is left to the event loop, so that the window is not destroyed while one of its
    // own handlers may still be running.
    w->close();
    w->deleteLater();
}

// Lets worker threads finish (thumbnails) for up to two seconds.
void settle_until(const std::function<bool()>& done) {
    // `done` is asked about every 10 ms, with events handled in between so that results posted by
    // the workers arrive. Running out of time is not reported: the picture then shows whatever is
    // ready.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    settle();
}

// Goes through the window's own way of changing screens, then fetches the frame by the same key.
// Several callers static_cast the result to a frame class, so the key has to belong to that class.
QWidget* find_shown_frame(PTAApp& app, const char* key) {
    app._show_frame(QLatin1String(key));
    return app.frame_if_created(QLatin1String(key));
}

// A message box as the program shows it, for a question or notice the fake desktop
// recorded (the program itself never builds one outside the desktop seam). With
// `expanded`, the details are shown as a click on the details button shows them.
QWidget* message_box(const testing::FakeDesktop::Message& m, bool expanded = false) {
    // The fake desktop records the kind as text. Anything other than the three names tested here
    // becomes an information box.
    const platform::MessageKind kind = m.kind == QLatin1String("question") ? platform::MessageKind::Question
                                       : m.kind == QLatin1String("warning") ? platform::MessageKind::Warning
                                       : m.kind == QLatin1String("error")   ? platform::MessageKind::Error
                                                                            : platform::MessageKind::Info;
    // Without a parent the box is a window of its own. It is shown rather than run, so control
    // comes back for the picture, and the caller frees it through close_window.
    QMessageBox* box = platform::build_message_box(nullptr, kind, m.title, m.text, m.details);
    box->show();
    if (expanded) {
        // Qt gives its details button the action role, which tells it from the answer buttons,
        // whatever its translated label reads.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
    }
    return box;
}

// Shows the settings page whose entry in the list reads `name`.
QWidget* show_settings_page(QWidget* frame, const QString& name) {
    // The name has to equal the entry's text exactly. Without a match the page shown before stays,
    // so a renamed page must be renamed in the calls as well.
    auto* list = frame->findChild<QListWidget*>(QStringLiteral("settings_sections"));
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) list->setCurrentItem(found.first());
    QCoreApplication::processEvents();
    return frame;
}
// Undoes show_settings_page, so that a later picture of the settings screen starts from the first
// entry.
void show_first_settings_page(QWidget* frame) {
    frame->findChild<QListWidget*>(QStringLiteral("settings_sections"))->setCurrentRow(0);
}

}  // namespace

// Works in three stages: it prepares stores and windows, collects the shots as closures, and runs
// them in order near the end before writing the documents. The closures hold references to locals
// of main, which therefore have to live until that loop is over. The order of the shots matters,
// as many of them change a store that later ones read.
int main(int argc, char** argv) {
    // Has to come before the QApplication is made, because Qt picks its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    set_light_look(qapp);
    // Only a warning: without the translations the run goes on, with Qt's own buttons in another
    // language.
    if (!load_japanese_translations(qapp)) std::printf("warning: Qt's Japanese translations are not installed\n");

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    // Takes the place of the real desktop: it records messages, and answers questions and file
    // dialogs from queues that the shots fill beforehand. Nothing here waits for a person.
    testing::FakeDesktop fake;
    fake.desktop_folder = tmp.filePath(QStringLiteral("Desktop"));
    // Lives until main returns, so the shots and the documents written after them both go through
    // the fake.
    testing::FakeDesktop::Scope scope(fake);

    {
        // The sample is made in one folder and shown from a copy of it elsewhere, as a
        // data folder carried to another computer: every stored path names the old
        // place, which is gone.
        DataManager first(tmp.filePath(QStringLiteral("old/base")), platform::store_clock());
        // The inner block ends this store before its folder is copied and removed.
        fill_sample_data(first, tmp.filePath(QStringLiteral("scratch")));
    }
    // Removing the old folder is part of the setup: while it existed, a stored path into it could
    // still be opened, and the pictures would not show whether paths are resolved against the new
    // place.
    if (!copy_folder(tmp.filePath(QStringLiteral("old/base")), tmp.filePath(QStringLiteral("base"))) ||
        !QDir(tmp.filePath(QStringLiteral("old"))).removeRecursively()) {
        std::printf("FAILED to move the sample's data folder\n");
        return 1;
    }
    DataManager dm(tmp.filePath(QStringLiteral("base")), platform::store_clock());

    // The main window for most shots. It is shared, so a shot that changes a filter, view or size
    // either puts it back in its `close` or leaves it to the next shot to set its own.
    PTAApp app(dm);
    app.resize(1100, 700);
    app.show();
    // Makes an opener instead of showing the screen now. `key` and `size` are copied into it
    // because it runs long after the loop that calls this has ended; `key` points to a string
    // literal, which stays valid.
    const auto on_app = [&app](const char* key, QSize size) {
        return [&app, key, size]() -> QWidget* {
            app.resize(size);
            app._show_frame(QLatin1String(key));
            return &app;
        };
    };

    // Only the closures wait for the main loop. Statements between the push_back calls, such as
    // filling the other stores, run at once and before the first picture.
    std::vector<Shot> shots;
    shots.push_back({QStringLiteral("login"), [&dm]() -> QWidget* {
                         auto* w = new LoginWindow(dm);
                         w->show();
                         return w;
                     },
                     close_window});
    // Eight screens at two sizes make sixteen pictures. Nothing is put back here, so the window
    // stays at the smallest size until a later shot resizes it.
    for (QSize size : {kStart, kSmallest}) {
        for (const char* key : {"home", "member", "department", "event", "attendance", "committee", "minutes", "settings"})
            shots.push_back({QStringLiteral("screen_") + QLatin1String(key) + size_suffix(size), on_app(key, size)});
    }

    // Qt's own boxes and dialogs as the program shows them: Japanese buttons, no icons on them.
    shots.push_back({QStringLiteral("message_question"),
                     []() -> QWidget* {
                         // The same builder the program uses, so the picture shows its buttons and
                         // look. show() returns at once, where exec() would wait for an answer.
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
                         // mkpath makes the folder `exports` on the way to the subfolder, and the
                         // file below can then be created in it.
                         dir.mkpath(QStringLiteral("昨年度"));
                         // Only the name in the list matters, so the file holds next to nothing.
                         QFile earlier(dir.filePath(QStringLiteral("PTA会員名簿_20250401.csv")));
                         if (earlier.open(QIODevice::WriteOnly)) earlier.write("\xEF\xBB\xBF");
                         earlier.close();
                         QFileDialog* dlg = platform::build_save_dialog(
                             nullptr, QStringLiteral("CSV出力"), QStringLiteral("PTA会員名簿_20250415.csv"),
                             QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
                         // The folder is changed on the finished dialog, so the file name is
                         // selected again afterwards to stand in the new folder.
                         dlg->setDirectory(dir.path());
                         dlg->selectFile(QStringLiteral("PTA会員名簿_20250415.csv"));
                         dlg->show();
                         // The folder is read in the background.
                         QElapsedTimer waited;
                         // Waits the whole second, in slices of at most 50 ms, whether or not the
                         // list is filled sooner.
                         waited.start();
                         while (waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
                         return dlg;
                     },
                     close_window});

    // The date field alone, and with its calendar open.
    {
        // Made once and shared by the next two shots. The first leaves it open, and the second
        // opens the calendar over it and then frees it, so the two have to stay in this order.
        auto* host = new QWidget;
        host->setWindowFlags(Qt::FramelessWindowHint);
        auto* field = new DateEntry(host, QDate(2025, 4, 20));
        field->move(12, 12);
        // The field sits at (12, 12); 24 more pixels in each direction leave the same margin of 12
        // on the far sides.
        host->resize(field->sizeHint().width() + 24, field->sizeHint().height() + 24);
        host->move(100, 100);
        shots.push_back({QStringLiteral("date_entry"), [host]() -> QWidget* {
                             host->show();
                             return host;
                         }});
        shots.push_back({QStringLiteral("calendar_popup"),
                         [host, field]() -> QWidget* {
                             // The host is still on screen from the shot before, which gives the
                             // calendar a visible field to open from.
                             field->open_popup();
                             return host;
                         },
                         [field](QWidget* w) {
                             // The calendar is a window of its own and is closed before the host
                             // that owns the field. It may be gone already, hence the test.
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
                         // `close` is given only the host, so the box carries a name by which it
                         // can be found again.
                         box->setObjectName(QStringLiteral("box"));
                         box->setPlainText(QStringLiteral("運動会の準備について 📅\n受付は山田さん、会計は佐藤さん。"));
                         box->setGeometry(12, 12, 320, 120);
                         attach_text_context_menu(box);
                         // The box is 320 x 120 at (12, 12), so 12 + 320 + 12 = 344 and 12 + 120 +
                         // 12 = 144 give an even margin.
                         host->resize(344, 144);
                         host->move(100, 100);
                         host->show();
                         // The host has to be in its place on screen before mapToGlobal below
                         // turns a point of the box into a screen position.
                         settle();
                         box->selectAll();
                         // popup() opens the menu and returns, where exec() would wait for a
                         // choice. A box without a menu is drawn alone.
                         if (QMenu* menu = text_context_menu(box)) menu->popup(box->mapToGlobal(QPoint(60, 40)));
                         return host;
                     },
                     [](QWidget* host) {
                         // The menu goes first, while the box it was opened for still exists.
                         if (QMenu* menu = text_context_menu(host->findChild<QTextEdit*>(QStringLiteral("box"))))
                             menu->close();
                         close_window(host);
                     },
                     true});
    // Attendance: the general meeting holds every status; the member with the
    // longest name is selected. At the smallest window the long-titled event is chosen.
    for (QSize size : {kStart, kSmallest}) {
        // Part of an event's title, looked for in the text of the list entries. Both titles come
        // from the sample data.
        const QString event = size == kStart ? QStringLiteral("PTA総会") : QStringLiteral("交通安全教室");
        shots.push_back({QStringLiteral("attendance_selected") + size_suffix(size),
                         [&dm, size, event]() -> QWidget* {
                             // A window of its own over the same store, so the selections made
                             // here do not reach the shared window, and closing it is the only
                             // thing to undo.
                             auto* w = new PTAApp(dm);
                             w->resize(size);
                             w->show();
                             QWidget* frame = find_shown_frame(*w, "attendance");
                             auto* events = frame->findChild<QListWidget*>(QStringLiteral("event_list"));
                             // The loop does not stop at a match, so the last entry that contains
                             // the text ends up selected.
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
                         // The size is set first, because the shots before this one may have left
                         // the window at the smallest size.
                         app.resize(kStart);
                         find_shown_frame(app, "member")
                             ->findChild<QComboBox*>(QStringLiteral("department_filter"))
                             ->setCurrentText(QStringLiteral("広報部"));
                         return &app;
                     },
                     [&app](QWidget*) {
                         // The frame was created by `open`, so it is fetched without being shown
                         // again. Index 0 takes the filter off; otherwise later pictures of the
                         // member list would have rows missing.
                         app.frame_if_created(QStringLiteral("member"))
                             ->findChild<QComboBox*>(QStringLiteral("department_filter"))
                             ->setCurrentIndex(0);
                     }});
    // The enrolment filter on its other two choices ("すべて" is screen_member), at both sizes.
    for (QSize size : {kStart, kSmallest}) {
        for (int choice : {1, 2}) {
            // The two choices and two sizes make four names, from "screen_member_active" to
            // "screen_member_retired_900x600".
            shots.push_back({QStringLiteral("screen_member_%1").arg(choice == 1 ? "active" : "retired") +
                                 size_suffix(size),
                             [&app, size, choice]() -> QWidget* {
                                 app.resize(size);
                                 find_shown_frame(app, "member")
                                     ->findChild<QComboBox*>(QStringLiteral("status_filter"))
                                     ->setCurrentIndex(choice);
                                 return &app;
                             },
                             [&app](QWidget*) {
                                 // Back to index 0 and the starting size, as the filter stays set
                                 // on the shared frame and would narrow the member shots that
                                 // follow.
                                 app.frame_if_created(QStringLiteral("member"))
                                     ->findChild<QComboBox*>(QStringLiteral("status_filter"))
                                     ->setCurrentIndex(0);
                                 app.resize(kStart);
                             }});
        }
    }
    // Member dialog for the family with three children and the longest names.
    shots.push_back({QStringLiteral("member_dialog"),
                     [&]() -> QWidget* {
                         // The family is looked up by its name each time the shot runs. If the
                         // sample no longer has it, the null result below makes the run fail
                         // instead of leaving out a picture in silence.
                         for (const Member& m : dm.members().get_members()) {
                             if (m.parent_name().startsWith(QStringLiteral("勅使河原"))) {
                                 // The dialog belongs to the member frame, as in the program. The
                                 // callback it is given does nothing.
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
                             // Of the four sample departments only the one with the long name
                             // contains 通学路, so the partial match is enough.
                             for (int i = 0; i < list->count(); ++i) {
                                 if (list->item(i)->text().contains(QStringLiteral("通学路"))) list->setCurrentRow(i);
                             }
                             return &app;
                         },
                         [&app](QWidget*) { app.resize(kStart); }});
    }
    shots.push_back({QStringLiteral("department_dialog"),
                     [&]() -> QWidget* {
                         for (const Department& d : dm.departments().get_departments()) {
                             // Compared as a whole, since this is the exact name of the first
                             // sample department.
                             if (d.name() == QStringLiteral("広報部")) {
                                 auto* w = new DepartmentDialog(find_shown_frame(app, "department"), dm, d, [] {});
                                 w->show();
                                 return w;
                             }
                         }
                         return nullptr;
                     },
                     close_window});

    // The roster preview: good rows, rows with problems, a duplicate of a stored
    // family, a department that does not exist yet and families without children
    // (one of them the stored retired family).
    shots.push_back({QStringLiteral("member_import_dialog"),
                     [&]() -> QWidget* {
                         // Starts from the first member, so that there is a value in any case, and
                         // ends with the last family that has exactly two children. The store must
                         // not be empty, as front() needs an element.
                         Member stored = dm.members().get_members().front();
                         for (const Member& m : dm.members().get_members())
                             if (m.children().size() == 2) stored = m;
                         QString text = QStringLiteral("保護者名,児童名（学年）,役職,専門部,備考\n");
                         // The children are written with the store's own display text, so the row
                         // should be recognised as the stored family. Three commas after them
                         // leave position, department and note empty, which makes the five columns
                         // of the header.
                         text += stored.parent_name() + QLatin1Char(',') + MemberStore::get_children_display(stored) +
                                 QStringLiteral(",,,\n");
                         // In order: a good family in a stored department; a grade with a
                         // full-width digit and a department not stored yet; no parent's name; a
                         // grade past 6年; a position that is refused; another new department; a
                         // family without children; and the retired family of the sample.
                         text += QStringLiteral(
                             "新井 由美,\"新井 陽菜(2年)、新井 蒼(5年)\",一般会員,広報部,\n"
                             "𠮷田 髙志,𠮷田 﨑人（１年）,会計,図書部,新しい専門部\n"
                             ",岡本 葵(3年),,,保護者名なし\n"
                             "石井 誠,石井 翼(7年),一般会員,,\n"
                             "松本 恵,松本 結衣(4年),校長,,\n"
                             "小林 直子,小林 湊(1年),PTA副会長,文化部,\n"
                             "森 和子,,一般会員,,昨年度退会\n"
                             "吉田 明美,,一般会員,広報部,\n");
                         // The same two steps as a real import: the text is parsed, then planned
                         // against the store. The plan is only shown here, and the dialog is
                         // closed without being accepted.
                         auto* d = new MemberImportDialog(find_shown_frame(app, "member"), dm,
                                                          plan_member_import(csv::parse(text), dm), [] {});
                         d->show();
                         return d;
                     },
                     close_window});
    // Readings: most sample families get theirs (田中, 小林 and 勅使河原 stay without);
    // the member dialog with ふりがな and a suggestion, the list in 五十音順, a
    // per-child roster with readings and siblings split, and the batch suggestions.
    const auto give_readings = [&dm] {
        // Pairs of stored name and reading; a name has to match the whole parent's name. Calling
        // this again changes nothing, because members that have a reading are passed over, so each
        // shot that needs readings can call it.
        const std::pair<const char*, const char*> readings[] = {
            {"山田 花子", "やまだ はなこ"}, {"佐藤 美咲", "さとう みさき"}, {"鈴木 由美", "すずき ゆみ"},
            {"高橋 直子", "たかはし なおこ"}, {"伊藤 智子", "いとう ともこ"}, {"渡辺 久美子", "わたなべ くみこ"},
            {"中村 あゆみ", "なかむら あゆみ"}, {"加藤 ゆかり", "かとう ゆかり"}};
        for (const Member& m : dm.members().get_members()) {
            for (const auto& [name, kana] : readings) {
                if (m.parent_name() != QString::fromUtf8(name) || !m.parent_kana().isEmpty()) continue;
                std::vector<Child> kids = m.children();
                // One child gets a reading as well and the sibling does not, so the dialog shows a
                // filled and an empty field.
                if (!kids.empty() && m.parent_name() == QStringLiteral("佐藤 美咲")) kids[0].kana = QStringLiteral("さとう ひな");
                // Only the reading and the children are set in the update. The children are handed
                // over as a whole list, even where none of them changed.
                MemberFields f;
                f.parent_kana = QString::fromUtf8(kana);
                f.children = kids;
                dm.members().update_member(m.id(), f);
                break;
            }
        }
    };
    shots.push_back({QStringLiteral("member_dialog_kana"),
                     [&, give_readings]() -> QWidget* {
                         // Called when the shot runs and not while the list is built, so the
                         // member pictures before this one still show the sample without readings.
                         give_readings();
                         for (const Member& m : dm.members().get_members()) {
                             if (m.parent_name() == QStringLiteral("佐藤 美咲")) {
                                 auto* d = new MemberDialog(find_shown_frame(app, "member"), dm, m, [] {});
                                 d->show();
                                 return d;
                             }
                         }
                         return nullptr;
                     },
                     close_window});
    for (QSize size : {kStart, kSmallest}) {
        shots.push_back({QStringLiteral("screen_member_gojuon") + size_suffix(size),
                         [&app, size, give_readings]() -> QWidget* {
                             give_readings();
                             app.resize(size);
                             QWidget* f = find_shown_frame(app, "member");
                             // The readings went straight into the store, past the frame, so it is
                             // told to read the members again before the order is chosen.
                             static_cast<MemberFrame*>(f)->refresh();
                             // Chosen by its visible text and put back by index, so 五十音順 has to be
                             // an entry of the menu.
                             f->findChild<QComboBox*>(QStringLiteral("order_menu"))->setCurrentText(QStringLiteral("五十音順"));
                             return &app;
                         },
                         [&app](QWidget*) {
                             app.frame_if_created(QStringLiteral("member"))
                                 ->findChild<QComboBox*>(QStringLiteral("order_menu"))
                                 ->setCurrentIndex(0);
                             app.resize(kStart);
                         }});
    }
    shots.push_back({QStringLiteral("member_import_per_child"),
                     [&]() -> QWidget* {
                         // A title line stands above the header. Below it: one family on two rows
                         // whose name is written with a full-width and a half-width space;
                         // siblings with readings in brackets; siblings joined by a middle dot;
                         // the same row twice with half-width kana; and a parent without a child.
                         const QString text = QStringLiteral(
                             "令和7年度 児童名簿,,,,,\n"
                             "保護者名,フリガナ,児童名,学年,組,役職\n"
                             "佐藤　美咲,サトウ ミサキ,佐藤 陽菜,3年,2,\n"
                             "佐藤 美咲,サトウ ミサキ,佐藤 蓮,1年,1,\n"
                             "東海林 恵,ショウジ メグミ,\"東海林 結衣（ゆい）、東海林 颯太（そうた）\",小3,1,ＰＴＡ副会長\n"
                             "小鳥遊 彩,タカナシ アヤ,\"小鳥遊 凛・小鳥遊 蒼\",６年,3,会長\n"
                             "西村 香織,ﾆｼﾑﾗ ｶｵﾘ,西村 樹,5年生,2,\n"
                             "西村 香織,ﾆｼﾑﾗ ｶｵﾘ,西村 樹,5年生,2,\n"
                             "森 和子,モリ カズコ,,,,\n");
                         // Planned when the shot runs, so the families and readings in the store
                         // at that moment decide which rows count as known.
                         auto* d = new MemberImportDialog(find_shown_frame(app, "member"), dm,
                                                          plan_member_import(csv::parse(text), dm), [] {});
                         d->show();
                         return d;
                     },
                     close_window});
    // Next spring's roster: stored families with a new 1年 sibling are updates (the
    // children added, the grades that change), and a family with one refused row
    // is refused whole.
    shots.push_back({QStringLiteral("member_import_update"),
                     [&]() -> QWidget* {
                         // The sample holds 佐藤 with 3年 and 1年 and 小林 with 5年, so one year on these
                         // rows give 4年, 2年 and 6年, and each family gains a child in 1年. The
                         // second row of 坂口 has a refused position, which takes the first row with
                         // it. 新井 was only previewed above and is still unknown to the store.
                         const QString text = QStringLiteral(
                             "令和8年度 児童名簿,,,,,\n"
                             "保護者名,フリガナ,児童名,学年,組,役職\n"
                             "佐藤 美咲,,佐藤 陽菜,4年,1,\n"
                             "佐藤 美咲,,佐藤 蓮,2年,3,\n"
                             "佐藤 美咲,,佐藤 陽翔,1年,2,\n"
                             "小林 真理,,小林 陸,6年,2,\n"
                             "小林 真理,,小林 結菜,1年,1,\n"
                             "坂口 健一,サカグチ ケンイチ,坂口 蒼,6年,1,会長\n"
                             "坂口 健一,サカグチ ケンイチ,坂口 葵,4年,2,校長\n"
                             "新井 由美,アライ ユミ,新井 湊,1年,3,書記\n");
                         auto* d = new MemberImportDialog(find_shown_frame(app, "member"), dm,
                                                          plan_member_import(csv::parse(text), dm), [] {});
                         d->show();
                         return d;
                     },
                     close_window});
    shots.push_back({QStringLiteral("kana_batch_dialog"),
                     [&]() -> QWidget* {
                         // Depends on the shots above having given their readings: the families
                         // that still lack one are what this dialog has to offer.
                         auto* d = new KanaBatchDialog(find_shown_frame(app, "member"), dm, [] {});
                         d->show();
                         return d;
                     },
                     close_window});
    // Events: April 2025 (today the 15th) with five events on the 12th, more than
    // its cell shows ("+2"); the detail panel of that day; the same at the smallest window;
    // the list view; the dialog of a stored event with its photos and file plus a
    // chosen unreadable picture and a chosen file; the photo viewer.
    const auto event_frame = [&app]() { return static_cast<EventFrame*>(find_shown_frame(app, "event")); };
    // The view is set each time even where it should be set already, because the event frame is
    // shared and keeps the view last chosen.
    shots.push_back({QStringLiteral("event_calendar_detail"), [&, event_frame]() -> QWidget* {
                         EventFrame* f = event_frame();
                         f->_switch_view(EventFrame::CALENDAR);
                         f->month_view()->show_day(QStringLiteral("2025-04-12"));
                         return &app;
                     }});
    // The 12th reached by keyboard: its focus frame, and its cards shown by the focus.
    shots.push_back({QStringLiteral("event_calendar_keyboard"),
                     [&, event_frame]() -> QWidget* {
                         EventFrame* f = event_frame();
                         f->_switch_view(EventFrame::CALENDAR);
                         // Keyboard focus goes only to a widget in the active window. The passes
                         // after this let the activation arrive before the focus is set.
                         app.activateWindow();
                         settle();
                         // The Tab reason makes this count as focus from the keyboard, which a
                         // click or a plain call would not.
                         f->month_view()->cell_for(QDate(2025, 4, 12))->setFocus(Qt::TabFocusReason);
                         settle();
                         return &app;
                     },
                     [&app](QWidget*) { app.setFocus(); }});
    shots.push_back({QStringLiteral("event_calendar_900x600"),
                     [&, event_frame]() -> QWidget* {
                         app.resize(900, 600);
                         // Lets the month cells take their size in the smaller window before the
                         // day and its cards are shown.
                         settle();
                         event_frame()->month_view()->show_day(QStringLiteral("2025-04-12"));
                         return &app;
                     },
                     [&app](QWidget*) { app.resize(1100, 700); }});
    shots.push_back({QStringLiteral("event_list"),
                     [&, event_frame]() -> QWidget* {
                         // The list view stays on the shared frame, so `close` switches back to
                         // the calendar for the event shots that follow.
                         EventFrame* f = event_frame();
                         f->_switch_view(EventFrame::LIST);
                         return &app;
                     },
                     [event_frame](QWidget*) { event_frame()->_switch_view(EventFrame::CALENDAR); }});
    shots.push_back({QStringLiteral("event_list_900x600"),
                     [&, event_frame]() -> QWidget* {
                         app.resize(900, 600);
                         event_frame()->_switch_view(EventFrame::LIST);
                         return &app;
                     },
                     [&app, event_frame](QWidget*) {
                         // Both changes are undone, the view and the window size.
                         event_frame()->_switch_view(EventFrame::CALENDAR);
                         app.resize(1100, 700);
                     }});
    // The list's 年度 menu open: the school years that hold events.
    shots.push_back({QStringLiteral("event_list_year_menu"),
                     [&, event_frame]() -> QWidget* {
                         EventFrame* f = event_frame();
                         f->_switch_view(EventFrame::LIST);
                         // The list has to be laid out first, as the menu opens at the place of
                         // its button.
                         settle();
                         f->year_list()->year_menu()->showPopup();
                         return &app;
                     },
                     [event_frame](QWidget*) {
                         // The menu is a popup over the window and would stay open over the next
                         // picture, so it is hidden before the view changes.
                         event_frame()->year_list()->year_menu()->hidePopup();
                         event_frame()->_switch_view(EventFrame::CALENDAR);
                     },
                     true});
    // A new event with a date that does not exist: the dialog stays open with the
    // field marked, and the box it showed.
    shots.push_back({QStringLiteral("event_dialog_bad_date"),
                     [&, event_frame]() -> QWidget* {
                         // An empty Event makes this the dialog of a new record, and the last
                         // argument is the day it starts with.
                         auto* d = new EventDialog(event_frame(), dm, Event(), [] {}, QStringLiteral("2025-04-12"));
                         d->show();
                         d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->setText(QStringLiteral("卒業式"));
                         // Typed into the inner text field, as the calendar would not offer a day
                         // that does not exist.
                         d->findChild<DateEntry*>(QStringLiteral("date_entry"))->entry()->setText(
                             QStringLiteral("2025-02-30"));
                         // Saves as the button does. The date is refused, so the dialog stays open
                         // for the picture, and the message goes to the fake desktop, where the
                         // shot message_bad_date picks it up.
                         d->_save();
                         return d;
                     },
                     close_window});
    // The assignees: a search above one list; a typed reading leaves its families,
    // one of them ticked.
    shots.push_back({QStringLiteral("event_dialog_assignees"),
                     [&, event_frame]() -> QWidget* {
                         auto* d = new EventDialog(event_frame(), dm, Event(), [] {}, QStringLiteral("2025-04-12"));
                         d->show();
                         // Typing narrows the list by hiding entries and not by removing them,
                         // which is why the loop below skips hidden ones.
                         d->assignee_search()->setText(QStringLiteral("た"));
                         for (int i = 0; i < d->assignee_list()->count(); ++i) {
                             if (d->assignee_list()->item(i)->isHidden()) continue;
                             // The first family left by the search is ticked, and the loop stops
                             // there.
                             d->assignee_list()->item(i)->setCheckState(Qt::Checked);
                             break;
                         }
                         auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("event_scroll"));
                         // The list lies further down in a scrolled form, so it is brought into
                         // view before the picture is taken.
                         scroll->ensureWidgetVisible(d->assignee_list());
                         d->assignee_list()->setFocus();
                         return d;
                     },
                     close_window});
    shots.push_back({QStringLiteral("message_bad_date"),
                     [&fake]() -> QWidget* {
                         // Draws the message recorded by event_dialog_bad_date. It takes the
                         // latest one, so a shot placed between the two must not bring up a
                         // message of its own.
                         return fake.messages.empty() ? nullptr : message_box(fake.messages.back());
                     },
                     close_window});
    // The folder of the sample's source files. It lies beside the removed folder and not in it, so
    // its files are still there.
    const QString scratch = tmp.filePath(QStringLiteral("scratch"));
    // Finds the one sample event with photos. Without one it returns an empty Event, which callers
    // test with `!e`.
    const auto stored_with_photos = [&dm]() {
        for (const Event& e : dm.events().get_events())
            if (!e.photos().empty()) return e;
        return Event();
    };
    // Shared by three shots: the stored event, the same scrolled to its end, and the same once the
    // sample is encrypted. Each call builds a new dialog, which the shot closes.
    const auto open_stored_dialog = [&, event_frame, scratch, stored_with_photos](bool scrolled) -> QWidget* {
        const Event e = stored_with_photos();
        if (!e) return nullptr;
        auto* d = new EventDialog(event_frame(), dm, e, [] {});
        d->show();
        // Chosen in the dialog, not yet stored: a file that is no picture, and a document.
        QFile broken(QDir(scratch).filePath(QStringLiteral("壊れた写真.jpg")));
        // Plain text under a .jpg name, so the file exists but no picture can be read from it.
        if (broken.open(QIODevice::WriteOnly)) broken.write("not a picture");
        // Closed before the dialog looks at it, so that the bytes are in the file by then.
        broken.close();
        // One inner list for each file dialog, used in turn: the photo button takes the first and
        // the file button the second. The two calls below have to stay in this order.
        fake.open_answers = {{broken.fileName()}, {QDir(scratch).filePath(QStringLiteral("名簿.xlsx"))}};
        d->_add_photos();
        d->_add_pdfs();
        // The thumbnails are made by worker threads. Without this wait the strip could be drawn
        // half empty.
        settle_until([d] { return d->photo_strip()->thumbnails_loading() == 0; });
        if (scrolled) {
            // Read only after the thumbnails are in, when the form has its full height and the
            // maximum is the real end.
            QScrollBar* bar = d->findChild<QScrollArea*>(QStringLiteral("event_scroll"))->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
        return d;
    };
    shots.push_back({QStringLiteral("event_dialog"), [open_stored_dialog] { return open_stored_dialog(false); },
                     close_window});
    // The lower half of the same dialog, which does not fit in one picture with the upper.
    shots.push_back({QStringLiteral("event_dialog_attachments"),
                     [open_stored_dialog] { return open_stored_dialog(true); }, close_window});
    shots.push_back({QStringLiteral("event_dialog_new"),
                     [&, event_frame]() -> QWidget* {
                         auto* d = new EventDialog(event_frame(), dm, Event(), [] {}, QStringLiteral("2025-04-12"));
                         d->show();
                         return d;
                     },
                     close_window});
    // キャンセル after typing: the question before the typed text is thrown away.
    shots.push_back({QStringLiteral("discard_question"),
                     [&, event_frame]() -> QWidget* {
                         auto* d = new EventDialog(event_frame(), dm, Event(), [] {}, QStringLiteral("2025-04-12"));
                         d->show();
                         d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->setText(QStringLiteral("運動会"));
                         // The question whether to throw the text away is answered with no, so the
                         // dialog should stay open.
                         fake.answers = {false};
                         d->findChild<QPushButton*>(QStringLiteral("cancel_button"))->click();
                         // Turns the picture into a check as well: a dialog that closed in spite
                         // of the no gives a null result, and the run fails.
                         const bool kept = d->isVisible();
                         // The picture is of the question alone, so the dialog is freed here;
                         // `close` only sees the message box.
                         delete d;
                         return kept ? message_box(fake.messages.back()) : nullptr;
                     },
                     close_window});
    shots.push_back({QStringLiteral("photo_viewer"),
                     [&, event_frame, stored_with_photos]() -> QWidget* {
                         const Event e = stored_with_photos();
                         if (!e) return nullptr;
                         QStringList files, names;
                         // Two lists in step, the path and the shown name of each photo. Stored
                         // paths name the folder the sample was made in, so each is resolved
                         // against the present one.
                         for (const Attachment& a : e.photos()) {
                             files << dm.resolve_path(a.path);
                             names << a.shown_name();
                         }
                         // Opens at the last photo, so the viewer is seen with others before it.
                         auto* v = new PhotoViewer(event_frame(), files.last(), files, names);
                         v->show();
                         return v;
                     },
                     close_window});
    // Minutes: the record with two pictures, a PDF, a spreadsheet and a file gone
    // from the disk selected, at both sizes; its dialog with those five attachments,
    // at its own size and as high as a 600 px screen lets it be; a new record.
    const auto minutes_frame = [&app]() { return static_cast<MinutesFrame*>(find_shown_frame(app, "minutes")); };
    // Finds the minutes record with attachments, or gives an empty one when there is none.
    const auto minutes_with_files = [&dm]() {
        for (const Minutes& m : dm.minutes().get_minutes())
            if (!m.attachments().empty()) return m;
        return Minutes();
    };
    for (QSize size : {kStart, kSmallest}) {
        shots.push_back({QStringLiteral("screen_minutes_selected") + size_suffix(size),
                         [&app, size, minutes_frame, minutes_with_files]() -> QWidget* {
                             app.resize(size);
                             MinutesFrame* f = minutes_frame();
                             QTreeWidget* list = f->minutes_list();
                             // The record is found by the id kept in each row and not by its
                             // title, so the right row is chosen even if two titles are alike.
                             const QString id = minutes_with_files().id();
                             for (int i = 0; i < list->topLevelItemCount(); ++i) {
                                 if (list->topLevelItem(i)->data(0, MinutesFrame::IdRole).toString() == id)
                                     list->setCurrentItem(list->topLevelItem(i));
                             }
                             // Ensures that the frame took the selection; without it the picture
                             // would show an empty preview and still pass.
                             if (f->selected_id() != id) return nullptr;
                             settle_until([f] { return f->preview_strip()->thumbnails_loading() == 0; });
                             return &app;
                         },
                         [&app, minutes_frame](QWidget*) {
                             // The frame is refreshed and the size put back, since the same frame
                             // is used again for the minutes dialogs.
                             minutes_frame()->refresh();
                             app.resize(kStart);
                         }});
    }
    const auto open_minutes_dialog = [&, minutes_frame](const Minutes& m, int height) -> QWidget* {
        auto* d = new MinutesDialog(minutes_frame(), dm, m, [] {});
        // The width is fixed and the caller gives the height: 750 for the usual dialog, 600 for a
        // low screen. Set before show(), so the first layout already has it.
        d->resize(660, height);
        d->show();
        settle_until([d] { return d->attachment_strip()->thumbnails_loading() == 0; });
        return d;
    };
    shots.push_back({QStringLiteral("minutes_dialog"),
                     [open_minutes_dialog, minutes_with_files] { return open_minutes_dialog(minutes_with_files(), 750); },
                     close_window});
    shots.push_back({QStringLiteral("minutes_dialog_low_screen"),
                     [open_minutes_dialog, minutes_with_files] {
                         return open_minutes_dialog(minutes_with_files(), 600);
                     },
                     close_window});
    shots.push_back({QStringLiteral("minutes_dialog_new"),
                     [open_minutes_dialog] { return open_minutes_dialog(Minutes(), 750); }, close_window});

    // Every page of the settings, at the usual window and at the smallest.
    {
        // The texts have to equal the entries in the settings list. Their order gives the file
        // names: 基本情報 is settings_page_1 and このソフトについて settings_page_9, and the second size
        // doubles these to eighteen pictures.
        const char* const pages[] = {"基本情報", "パスワードと暗号化", "年度更新", "委員選出のルール", "会費",
                                     "バックアップと復元", "他のファイルから統合", "出力", "このソフトについて"};
        for (QSize size : {kStart, kSmallest}) {
            for (int i = 0; i < int(std::size(pages)); ++i) {
                const QString page = QString::fromUtf8(pages[i]);
                shots.push_back({QStringLiteral("settings_page_%1").arg(i + 1) + size_suffix(size),
                                 [&app, size, page]() -> QWidget* {
                                     app.resize(size);
                                     show_settings_page(find_shown_frame(app, "settings"), page);
                                     return &app;
                                 },
                                 [&app](QWidget*) {
                                     app.resize(kStart);
                                     // The frame keeps its page, so it goes back to the first one
                                     // for the shots that follow.
                                     show_first_settings_page(app.frame_if_created(QStringLiteral("settings")));
                                 }});
            }
        }
    }

    // The school-year advance on a copy of the sample with seven leaving families,
    // then restoring the copy made before it.
    DataManager adv_dm(tmp.filePath(QStringLiteral("advance")), platform::store_clock());
    // A second full sample, so that the advance and the other changes below do not touch the store
    // behind the main window. It is filled now, before its window is made.
    fill_sample_data(adv_dm, tmp.filePath(QStringLiteral("scratch2")));
    // Five families with one child in 6年 each. With 山田 and 伊藤 of the sample, whose only child is
    // also in 6年, that makes the seven that leave.
    const std::pair<const char*, const char*> leaving[] = {
        {"松本 香織", "松本 陽翔"}, {"井上 さやか", "井上 結菜"}, {"木村 恭子", "木村 湊"},
        {"林 美穂", "林 咲良"},     {"清水 千尋", "清水 蒼"}};
    for (const auto& [parent, child] : leaving)
        adv_dm.members().add_member(QString::fromUtf8(parent), {{QString::fromUtf8(child), QStringLiteral("6年")}},
                                    QStringLiteral("一般会員"));
    // Daily copies as the store keeps them, one of them damaged.
    {
        // The copies below are made from the document's file, so the store has to be written to
        // disk first.
        adv_dm.save();
        const QString dir = QDir(get_data_dir(adv_dm.base_dir())).filePath(QStringLiteral("backups"));
        QDir().mkpath(dir);
        // Three copies, pta_data-20250412.json to pta_data-20250414.json, the last three days
        // before the fixed today.
        for (int day = 12; day <= 14; ++day) {
            const QString copy = QDir(dir).filePath(QStringLiteral("pta_data-202504%1.json").arg(day));
            QFile::copy(adv_dm.path(), copy);
            QFile f(copy);
            // Opened for reading and writing, which keeps the content; opening for writing alone
            // would empty the copy.
            if (!f.open(QIODevice::ReadWrite)) continue;
            if (day == 12) f.resize(100);  // cut short: listed as unreadable
            // The time is set last, because shortening the file would change it again. It is made
            // to agree with the day in the name.
            f.setFileTime(QDateTime(QDate(2025, 4, day), QTime(7, 45)), QFileDevice::FileModificationTime);
        }
    }
    // A second main window over the second store. It stays hidden until the backup shot shows it,
    // and its frames can be used before that.
    PTAApp adv_app(adv_dm);
    adv_app.resize(1100, 700);
    const auto adv_settings = [&adv_app]() {
        return static_cast<SettingsFrame*>(find_shown_frame(adv_app, "settings"));
    };
    // The sample's own advance was made "today": its warning is passed with a yes.
    const auto past_second_run_warning = [&adv_dm]() -> std::deque<bool> {
        // An answer is queued only if the warning is going to be asked. A needless yes would be
        // taken by the next question and start the advance.
        return adv_dm.advance_made_today().isEmpty() ? std::deque<bool>{} : std::deque<bool>{true};
    };
    shots.push_back({QStringLiteral("advance_confirm"),
                     [&]() -> QWidget* {
                         fake.answers = past_second_run_warning();
                         // The no to the confirmation stops the run before anything changes, so
                         // the confirmation is the latest message and the next shot still finds
                         // the families in place.
                         fake.answers.push_back(false);
                         adv_settings()->_run_advance_year();
                         return message_box(fake.messages.back());
                     },
                     close_window});
    shots.push_back({QStringLiteral("advance_done"),
                     [&]() -> QWidget* {
                         fake.answers = past_second_run_warning();
                         // This time the advance really runs, and its report is the latest
                         // message. The later shots on this store see the state after it.
                         fake.answers.push_back(true);
                         adv_settings()->_run_advance_year();
                         return message_box(fake.messages.back());
                     },
                     close_window});
    // Later the same day: the warning before a second run.
    shots.push_back({QStringLiteral("advance_second_run"),
                     [&]() -> QWidget* {
                         // Relies on advance_done having run just before. The warning is now the
                         // first question, and the no to it ends the attempt.
                         fake.answers = {false};
                         adv_settings()->_run_advance_year();
                         return message_box(fake.messages.back());
                     },
                     close_window});
    // Deleting an event with two photos, a file and a minutes record linked to it.
    shots.push_back({QStringLiteral("event_delete_question"),
                     [&]() -> QWidget* {
                         QString id;
                         // The id is looked up when the shot runs; only one event of the sample
                         // has photos.
                         for (const Event& e : adv_dm.events().get_events())
                             if (!e.photos().empty()) id = e.id();
                         if (id.isEmpty()) return nullptr;
                         // The sample's minutes are linked to another event, so a linked record is
                         // added for the question to mention. The preview is asked first, so that
                         // it is not added when one is there.
                         if (adv_dm.events().preview_delete_event(id).minutes.empty())
                             adv_dm.minutes().add_minutes(QStringLiteral("第3回運営委員会"),
                                                          QStringLiteral("2025-04-27"), {}, id);
                         // Answered with no, so the event stays. write_conflict_log below looks
                         // for this same event, 春の運動会 準備.
                         fake.answers = {false};
                         static_cast<EventFrame*>(find_shown_frame(adv_app, "event"))->_delete_event(id);
                         return message_box(fake.messages.back());
                     },
                     close_window});
    // A busy school's advance: 72 families leave. The report must fit an 800 px high screen.
    DataManager busy_dm(tmp.filePath(QStringLiteral("busy")), platform::store_clock());
    {
        const char* const family[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤",
                                      "吉田", "山田"};
        const char* const given[] = {"美咲", "由美", "恵子", "直子", "真理", "裕子"};
        // Held only for this block, so it ends before the window over this store is made.
        DataManager::DeferredSave once(busy_dm);
        // The remainder picks one of 12 family names and the quotient one of 6 given names, so all
        // 72 names differ: i = 13 gives 鈴木 由美 and i = 71 山田 裕子.
        for (int i = 0; i < 72; ++i)
            busy_dm.members().add_member(
                QString::fromUtf8(family[i % 12]) + QLatin1Char(' ') + QString::fromUtf8(given[i / 12]),
                {{QStringLiteral("子"), QStringLiteral("6年")}}, QStringLiteral("一般会員"));
        // Forty families in 3年 stay, so the school is not empty after the advance.
        for (int i = 0; i < 40; ++i)
            busy_dm.members().add_member(QStringLiteral("継続 %1").arg(i + 1),
                                         {{QStringLiteral("子"), QStringLiteral("3年")}}, QStringLiteral("一般会員"));
    }
    PTAApp busy_app(busy_dm);
    // Filled by the next shot and drawn again by the one after it, so those two have to run in
    // this order.
    testing::FakeDesktop::Message busy_report;
    busy_app.resize(1100, 700);
    shots.push_back({QStringLiteral("advance_done_72"),
                     [&]() -> QWidget* {
                         // One yes is enough: no advance has been made on this store today, so the
                         // warning of a second run does not come up.
                         fake.answers = {true};
                         static_cast<SettingsFrame*>(find_shown_frame(busy_app, "settings"))->_run_advance_year();
                         busy_report = fake.messages.back();
                         QWidget* box = message_box(busy_report);
                         settle();
                         // Includes the window frame, as the whole box has to fit on the screen.
                         // The passes before this let it take its final size.
                         const int h = box->frameGeometry().height();
                         std::printf("advance_done_72: the box is %dx%d\n", box->width(), h);
                         // The limit leaves 40 of the 800 pixels free. A box that is too high
                         // gives no picture, and through the null result the run fails.
                         if (h > 760) {
                             std::printf("  NOT WHOLE advance_done_72: %d px high\n", h);
                             return nullptr;
                         }
                         return box;
                     },
                     close_window});
    // The same box with its details open: every name, in a scrolled field.
    shots.push_back({QStringLiteral("advance_done_72_details"),
                     [&]() -> QWidget* {
                         auto* box = static_cast<QMessageBox*>(message_box(busy_report));
                         // The details are opened with the same kind of click that message_box
                         // makes when asked for an expanded box.
                         for (QAbstractButton* b : box->buttons())
                             if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
                         settle();
                         std::printf("advance_done_72_details: the box is %dx%d\n", box->width(), box->height());
                         return box;
                     },
                     close_window});
    shots.push_back({QStringLiteral("settings_backups"), [&]() -> QWidget* {
                         // This window has been used hidden up to here; now it is the subject of
                         // the picture and has to be shown.
                         adv_app.show();
                         QWidget* frame = adv_settings();
                         // Lets the window just shown lay itself out before the page is changed.
                         settle();
                         show_settings_page(frame, QStringLiteral("バックアップと復元"));
                         auto* list = frame->findChild<QTreeWidget*>(QStringLiteral("backup_list"));
                         // An empty list is left without a selection and the page is still drawn.
                         if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
                         return &adv_app;
                     }});
    // Merging another computer's copy by hand: the section and the preview of a file.
    shots.push_back({QStringLiteral("settings_merge"), [&]() -> QWidget* {
                         adv_app.show();
                         QWidget* frame = adv_settings();
                         settle();
                         show_settings_page(frame, QStringLiteral("他のファイルから統合"));
                         return &adv_app;
                     }});
    shots.push_back({QStringLiteral("merge_preview"),
                     [&]() -> QWidget* {
                         using W = MergeRow::What;
                         // Made up here and not planned from a file, so that the preview shows one
                         // of each kind of change, added, changed and deleted, over three kinds of
                         // record.
                         const std::vector<MergeRow> rows = {
                             {"members", "会員", "佐藤 美咲", W::Added},
                             {"members", "会員", "鈴木 由美", W::Changed},
                             {"members", "会員", "高橋 恵子", W::Deleted},
                             {"events", "イベント", "秋の運動会 🏃", W::Changed},
                             {"minutes", "議事録", "第3回 運営委員会", W::Added}};
                         auto* dlg = new MergePreviewDialog(&adv_app, QStringLiteral("/media/usb/pta_data.json"), rows);
                         dlg->show();
                         return dlg;
                     },
                     close_window});
    // The same with records that name photos not found beside the chosen file.
    shots.push_back({QStringLiteral("merge_preview_missing"),
                     [&]() -> QWidget* {
                         using W = MergeRow::What;
                         const std::vector<MergeRow> rows = {{"events", "イベント", "秋の運動会 🏃", W::Changed},
                                                             {"minutes", "議事録", "第3回 運営委員会", W::Added}};
                         // Seven entries of record and file name, one of them long, so that the
                         // list of files is seen with several lines.
                         const QStringList missing = {
                             QStringLiteral("秋の運動会 🏃: IMG_0012.jpg"), QStringLiteral("秋の運動会 🏃: IMG_0013.jpg"),
                             QStringLiteral("秋の運動会 🏃: IMG_0014.jpg"), QStringLiteral("秋の運動会 🏃: 当日の案内.pdf"),
                             QStringLiteral("第3回 運営委員会: 議事録_第3回_運営委員会_2025年度.docx"),
                             QStringLiteral("第3回 運営委員会: 予算案.xlsx"), QStringLiteral("第3回 運営委員会: 配布資料.pdf")};
                         auto* dlg = new MergePreviewDialog(&adv_app, QStringLiteral("/media/usb/pta_data.json"), rows,
                                                            missing);
                         dlg->show();
                         return dlg;
                     },
                     close_window});
    // The values merges did not keep: a log in the store's form with a member's note,
    // an event's place, an attendance mark, the PTA name, a record deleted since and
    // a line of an earlier version (a whole record).
    const auto write_conflict_log = [&adv_dm]() -> bool {
        // The log names records by id, and ids differ from run to run, so they are looked up by
        // name each time.
        QString takahashi, sato, undokai, sokai, suzuki;
        for (const Member& m : adv_dm.members().get_members()) {
            if (m.parent_name() == QStringLiteral("高橋 直子")) takahashi = m.id();
            if (m.parent_name() == QStringLiteral("佐藤 美咲")) sato = m.id();
            if (m.parent_name() == QStringLiteral("鈴木 由美")) suzuki = m.id();
        }
        for (const Event& e : adv_dm.events().get_events()) {
            if (e.title() == QStringLiteral("春の運動会 準備")) undokai = e.id();
            if (e.title() == QStringLiteral("PTA総会")) sokai = e.id();
        }
        // A renamed sample record ends here: the caller then returns nothing to draw, and the run
        // fails instead of showing a log that points nowhere.
        if (takahashi.isEmpty() || sato.isEmpty() || suzuki.isEmpty() || undokai.isEmpty() || sokai.isEmpty()) return false;
        // One line of the log: time, label, name and id, each followed by a tab, then the record
        // as JSON. Compact JSON has no line breaks of its own, which keeps each entry on one line.
        const auto line = [](const QString& at, const QString& label, const QString& name, const QString& id,
                             const QJsonObject& o) {
            return (QStringList{at, label, name, id}.join(QLatin1Char('\t')) + QLatin1Char('\t')).toUtf8() +
                   QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        };
        // The arguments do not run in pairs to the end: value and time come kept first, then lost,
        // but the last two name the computer of the lost value before that of the kept one. In
        // each call below the kept time is the later.
        const auto field = [](const char* kind, const QString& field, const QJsonValue& kept, const QJsonValue& lost,
                              const char* kept_at, const char* lost_at, const char* lost_on, const char* kept_on) {
            return QJsonObject{{"kind", kind},       {"field", field},     {"kept", kept},
                               {"lost", lost},       {"kept_at", kept_at}, {"lost_at", lost_at},
                               {"lost_on", lost_on}, {"kept_on", kept_on}};
        };
        // Read from the store, so that the kept value in the log is the name the settings really
        // hold.
        const QString pta = adv_dm.settings().get_settings().pta_name();
        QByteArray log;
        // An earlier version's line: the whole record not kept.
        log += line(QStringLiteral("2025-04-10T18:05:12.000000"), QStringLiteral("会員"), QStringLiteral("佐藤 美咲"), sato,
                    QJsonObject{{"id", sato},
                                {"parent_name", "佐藤 美咲"},
                                {"children", QJsonArray{QJsonObject{{"name", "佐藤 陽菜"}, {"grade", "3年"}}}},
                                {"position", "PTA副会長"},
                                {"note", "4月から連絡は夕方以降"},
                                {"updated_at", "2025-04-10T17:58:40.000000"}});
        // The id belongs to no stored event, so this is the entry for a record that is gone.
        log += line(QStringLiteral("2025-04-12T09:14:03.512000"), QStringLiteral("行事"), QStringLiteral("秋のバザー"),
                    QStringLiteral("e-deleted"),
                    field("events", QStringLiteral("location"), "体育館", "多目的室", "2025-04-12T09:02:11",
                          "2025-04-11T20:40:00", "KAICHO-NOTE", "PTA-ROOM-PC"));
        // Settings are not a record with a name, so both the name and the id stay empty.
        log += line(QStringLiteral("2025-04-14T16:30:45.120000"), QStringLiteral("設定"), QString(), QString(),
                    field("settings", QStringLiteral("pta_name"), pta, "桜ヶ丘第一小PTA", "2025-04-14T16:21:09",
                          "2025-04-14T16:18:30", "PTA-ROOM-PC", "KAICHO-NOTE"));
        // The field joins "attendance" and the member's id with a bar, and the two values are
        // whole marks, each with its own time.
        log += line(QStringLiteral("2025-04-15T10:12:02.004000"), QStringLiteral("行事"), QStringLiteral("PTA総会"), sokai,
                    field("events", QStringLiteral("attendance|") + suzuki,
                          QJsonObject{{"member_id", suzuki}, {"status", STATUS_PROXY}, {"updated_at", "2025-04-15T10:09:40"}},
                          QJsonObject{{"member_id", suzuki}, {"status", STATUS_PRESENT}, {"updated_at", "2025-04-15T10:05:10"}},
                          "2025-04-15T10:09:40", "2025-04-15T10:05:10", "PTA-ROOM-PC", "KAICHO-NOTE"));
        // Has the same time as the next line, as two values from one merge would. The kept place,
        // 校庭, is the one the sample event holds.
        log += line(QStringLiteral("2025-04-15T10:24:31.250000"), QStringLiteral("行事"), QStringLiteral("春の運動会 準備"),
                    undokai,
                    field("events", QStringLiteral("location"), "校庭", "第2グラウンド（雨天時は体育館）",
                          "2025-04-15T10:23:02", "2025-04-15T10:19:55", "PTA-ROOM-PC", "KAICHO-NOTE"));
        // The kept text is the note the sample gives this member, and the lost one is long, so the
        // table is seen with text that needs room.
        log += line(QStringLiteral("2025-04-15T10:24:31.250000"), QStringLiteral("会員"), QStringLiteral("高橋 直子"),
                    takahashi,
                    field("members", QStringLiteral("note"), "平日午後可",
                          "平日午後可。4月から土曜の見守り当番も可（校外指導部長と相談済み）", "2025-04-15T10:22:18",
                          "2025-04-15T10:20:07", "PTA-ROOM-PC", "KAICHO-NOTE"));
        // Written afresh for each of the two shots, so the number of entries stays six. Comparing
        // the size catches a write that stopped short.
        QFile f(adv_dm.conflict_log_path());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(log) == log.size();
    };
    for (const bool smallest : {false, true}) {
        shots.push_back({smallest ? QStringLiteral("conflict_list_smallest") : QStringLiteral("conflict_list"),
                         [&, smallest]() -> QWidget* {
                             if (!write_conflict_log()) return nullptr;
                             std::vector<ConflictEntry> entries = ConflictLog(adv_dm).entries();
                             // Six lines were written. Any other number means that the log was not
                             // read back whole, and the picture is refused.
                             if (entries.size() != 6) return nullptr;
                             // The dialog takes over the entries and is given an empty callback.
                             auto* dlg = new ConflictListDialog(&adv_app, adv_dm, adv_app, std::move(entries), {});
                             if (smallest) {
                                 // A record deleted since: its reason instead of the button.
                                 dlg->resize(dlg->minimumSize());
                                 // Rows count from 0. The event with the unknown id is the second
                                 // line of six, so it stands in row 4 when the newest comes first.
                                 auto* table = dlg->findChild<QTreeWidget*>(QStringLiteral("conflict_table"));
                                 table->setCurrentItem(table->topLevelItem(4));
                             }
                             dlg->show();
                             return dlg;
                         },
                         close_window});
    }
    // The box after a merge that replaced this computer's own saved changes.
    shots.push_back({QStringLiteral("merge_replaced_notice"),
                     [&]() -> QWidget* {
                         // The notice is filled by hand with two replaced values and one deletion;
                         // replaced_text then words it as the program does.
                         MergeNotice notice;
                         notice.summary = QStringLiteral("会員 1件、イベント 1件");
                         notice.replaced << QStringLiteral("高橋 直子の備考: 他のパソコンの変更（10:22）を採用しました")
                                         << QStringLiteral("春の運動会 準備の場所: 他のパソコンの変更（10:23）を採用しました");
                         notice.deletions << QStringLiteral(
                             "佐藤 美咲: 他のパソコンで削除されました（10:18）。こちらの変更は削除より前のため取り消されました");
                         // Built as a recorded message of kind, title, text and details, so the
                         // box is made the same way as for the others.
                         return message_box({QStringLiteral("warning"), QStringLiteral("他のパソコンの変更"),
                                             replaced_text(notice), QString()});
                     },
                     close_window});
    shots.push_back({QStringLiteral("restore_confirm"),
                     [&]() -> QWidget* {
                         // Answered with no: the question is what gets drawn, and nothing is
                         // restored.
                         fake.answers = {false};
                         QWidget* frame = adv_settings();  // refreshed: nothing selected
                         auto* list = frame->findChild<QTreeWidget*>(QStringLiteral("backup_list"));
                         list->setCurrentItem(list->topLevelItem(0));
                         // The panel is found by its type. The call asks about the selected copy,
                         // so the selection above has to come first.
                         frame->findChild<BackupPanel*>()->_restore_selected();
                         return message_box(fake.messages.back());
                     },
                     close_window});

    // Start-up: a damaged document with copies beside it (the newest one cut short),
    // the offer of the newest readable copy, with its details opened; a data folder
    // that cannot be written; the home header after a new name was saved.
    std::unique_ptr<DataManager> damaged_store;
    {
        const QString base = tmp.filePath(QStringLiteral("damaged"));
        // Makes an intact document first. Its file serves for the good copy and is overwritten
        // only after that.
        DataManager source(base, platform::store_clock());
        fill_sample_data(source, tmp.filePath(QStringLiteral("scratch3")));
        source.save();
        const QString dir = QDir(get_data_dir(base)).filePath(QStringLiteral("backups"));
        QDir().mkpath(dir);
        // The older copy is whole, so it is the one to be offered.
        QFile::copy(source.path(), QDir(dir).filePath(QStringLiteral("pta_data-20250414.json")));
        QFile cut(QDir(dir).filePath(QStringLiteral("pta_data-20250415.json")));
        // Ends in the middle of a value, so this newest copy cannot be read and has to be passed
        // over.
        if (cut.open(QIODevice::WriteOnly)) cut.write("{\"settings\": {\"pta_name\": ");
        cut.close();
        QFile doc(source.path());
        // The comma before the closing brace is not valid JSON, so the document itself cannot be
        // read either.
        if (doc.open(QIODevice::WriteOnly | QIODevice::Truncate)) doc.write("{\"settings\": {\"pta_name\": \"青空小PTA\",}");
        doc.close();
        // Opened last, when the document and both copies are in the state the start-up is to find.
        damaged_store = std::make_unique<DataManager>(base, platform::store_clock());
    }
    // The closures take the plain pointer, as a std::function needs a target that can be copied
    // and a unique_ptr cannot be. The owner above lives until main ends.
    DataManager* damaged = damaged_store.get();
    for (bool expanded : {false, true}) {
        shots.push_back({expanded ? QStringLiteral("start_damaged_offer_details") : QStringLiteral("start_damaged_offer"),
                         [&fake, damaged, expanded]() -> QWidget* {
                             // The offer is declined, so nothing is restored and the second of
                             // these shots meets the same damage.
                             fake.answers = {false};
                             tell_load_problem(*damaged);
                             return message_box(fake.messages.back(), expanded);
                         },
                         close_window});
    }
    shots.push_back({QStringLiteral("start_unwritable_folder"),
                     [&fake, &dm]() -> QWidget* {
                         // Only the path goes into the text; the folder itself is left writable.
                         tell_unwritable_folder(dm.base_dir());
                         return message_box(fake.messages.back());
                     },
                     close_window});
    shots.push_back({QStringLiteral("home_after_rename"),
                     [&app]() -> QWidget* {
                         app.resize(kStart);
                         QWidget* settings = find_shown_frame(app, "settings");
                         // Typed and saved as a person would do it, so the picture shows that the
                         // home screen takes up the new name.
                         settings->findChild<QLineEdit*>(QStringLiteral("pta_name_entry"))
                             ->setText(QStringLiteral("みどり台小学校PTA"));
                         static_cast<SettingsFrame*>(settings)->_save_basic();
                         find_shown_frame(app, "home");
                         return &app;
                     },
                     [&dm, pta = dm.settings().get_settings().pta_name()](QWidget*) {
                         // `pta` was read when the shot was added to the list, before any shot
                         // ran, so it still holds the old name. Read here, it would be the new
                         // one.
                         SettingsFields back;
                         back.pta_name = pta;
                         dm.settings().update_settings(back);
                     }});

    // 委員選出 on a copy of the sample with more families, some past service, the
    // rules set, a volunteer, a manual exemption and a drawn result; the member
    // dialog with a history; the rules on the settings page.
    DataManager com_dm(tmp.filePath(QStringLiteral("committee")), platform::store_clock());
    // Uses the scratch folder of the damaged sample again. That is possible because the same files
    // are written with the same content, and the records use copies.
    fill_sample_data(com_dm, tmp.filePath(QStringLiteral("scratch3")));
    {
        // Eight more families, so that the draw has enough to choose from. Each family name here
        // occurs once in this store, which lets the shots below find a member by it.
        const char* const plain[][2] = {{"森 和子", "森 陽斗"},     {"池田 恵美", "池田 芽生"}, {"橋本 千尋", "橋本 颯"},
                                        {"山口 彩", "山口 結翔"},   {"石川 舞", "石川 凪"},     {"前田 さおり", "前田 湊斗"},
                                        {"藤田 由紀", "藤田 杏"},   {"岡田 裕美", "岡田 蒼空"}};
        int grade = 0;
        for (const auto& f : plain) {
            // The grades go round: the seventh family starts again with the first one.
            com_dm.members().add_member(QString::fromUtf8(f[0]), {{QString::fromUtf8(f[1]), GRADES[grade++ % 6]}},
                                        QStringLiteral("一般会員"));
        }
        const std::vector<Department> depts = com_dm.departments().get_departments();
        CommitteeRules rules;
        // Five seats in three departments, taken by position from the store's list, which
        // therefore needs at least three entries. The sample has four, and the fourth gets no
        // seats.
        rules.seats = {{depts[0].id(), 2}, {depts[1].id(), 2}, {depts[2].id(), 1}};
        rules.reserves = 1;
        com_dm.committee().set_committee_rules(rules);
        for (const Member& m : com_dm.members().get_members(true)) {
            if (m.parent_name().startsWith(QStringLiteral("森"))) {
                // Only the service history is set in this update. 森 has served twice, in 2023 in
                // an office and in 2021 in a department.
                com_dm.members().update_member(
                    m.id(), {.service_history = std::vector<ServiceEntry>{
                                 {QString(), 2023, QStringLiteral("会計"), QString(), QString(), {}, {}},
                                 {QString(),
                                  2021,
                                  QStringLiteral("一般会員"),
                                  depts[0].id(),
                                  QStringLiteral("紙の名簿より"),
                                  {},
                                  {}}}});
            }
            if (m.parent_name().startsWith(QStringLiteral("池田"))) {
                // One year of service, just before the sample's current year, beside the older
                // service of 森.
                com_dm.members().update_member(
                    m.id(), {.service_history = std::vector<ServiceEntry>{
                                 {QString(), 2024, QStringLiteral("一般会員"), depts[1].id(), QString(), {}, {}}}});
            }
        }
    }
    PTAApp com_app(com_dm);
    com_app.resize(1100, 700);
    // The first member whose name starts with the text, or an empty id if there is none. A prefix
    // shared by two families would give whichever comes first.
    const auto member_id = [&com_dm](const char* prefix) {
        for (const Member& m : com_dm.members().get_members(true))
            if (m.parent_name().startsWith(QString::fromUtf8(prefix))) return m.id();
        return QString();
    };
    for (QSize size : {kStart, kSmallest}) {
        shots.push_back({QStringLiteral("committee_drawn") + size_suffix(size),
                         [&com_app, &com_dm, member_id, size]() -> QWidget* {
                             com_app.show();
                             com_app.resize(size);
                             auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                             // The draw is made once. The second size finds it stored and shows
                             // the same result, so the two pictures can be compared.
                             if (!com_dm.committee().get_committee_selection(f->target_year())) {
                                 const std::vector<Department> depts = com_dm.departments().get_departments();
                                 // The volunteers and the exemption go in before the draw, which
                                 // has to take them into account.
                                 f->set_volunteer(member_id("山口"), depts[1].id());
                                 f->set_volunteer(member_id("橋本"), depts[0].id());
                                 f->set_exemption(member_id("加藤"), QStringLiteral("介護"), QStringLiteral("祖母の介護"));
                                 // A fixed seed makes the draw come out the same for the same
                                 // candidates.
                                 f->findChild<QLineEdit*>(QStringLiteral("seed_entry"))->setText(QStringLiteral("20260214"));
                                 f->_draw();
                             }
                             auto* t = f->findChild<QTreeWidget*>(QStringLiteral("committee_families"));
                             // Selects the family exempted above, so that the reason is seen with
                             // it. In the second picture this selects it again.
                             for (int i = 0; i < t->topLevelItemCount(); ++i)
                                 if (t->topLevelItem(i)->text(0).startsWith(QStringLiteral("加藤")))
                                     t->setCurrentItem(t->topLevelItem(i));
                             return &com_app;
                         },
                         [&com_app](QWidget*) { com_app.resize(kStart); }});
    }
    // A family whose last child finishes 6年 this year: not drawn for the next.
    shots.push_back({QStringLiteral("committee_leaving_family"),
                     [&com_app]() -> QWidget* {
                         com_app.show();
                         com_app.resize(kStart);
                         auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                         auto* t = f->findChild<QTreeWidget*>(QStringLiteral("committee_families"));
                         for (int i = 0; i < t->topLevelItemCount(); ++i) {
                             // 伊藤 has one child, in 6年, and so is the family that leaves.
                             if (t->topLevelItem(i)->text(0).startsWith(QStringLiteral("伊藤"))) {
                                 t->setCurrentItem(t->topLevelItem(i));
                                 // The row may lie below the visible part of the table, where a
                                 // selection alone could leave it out of the picture.
                                 t->scrollToItem(t->topLevelItem(i));
                             }
                         }
                         return &com_app;
                     },
                     [](QWidget*) {}});
    // A confirmed year whose chosen families left before it began: one reserve moved
    // up, one seat empty (as the advance records it).
    shots.push_back({QStringLiteral("committee_after_advance"),
                     [&com_app, &com_dm, member_id, &tmp]() -> QWidget* {
                         com_app.show();
                         com_app.resize(kStart);
                         auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                         // A year far from the one drawn above and from the 2030 used below, so
                         // that the three selections do not mix.
                         const int year = 2031;
                         // Merged only when the year has no selection yet, so the shot does not
                         // add it twice.
                         if (!com_dm.committee().get_committee_selection(year)) {
                             const std::vector<Department> depts = com_dm.departments().get_departments();
                             // One placement in the form the document stores: who, where, and not
                             // as a volunteer.
                             const auto place = [](const QString& m, const QString& d) {
                                 return Json{{"member_id", m.toStdString()}, {"department_id", d.toStdString()}, {"volunteer", false}};
                             };
                             // `m` is the family that left and `r` the reserve that moved up. An
                             // empty `r` records a seat that stayed empty.
                             const auto vacancy = [](const QString& d, const QString& m, const QString& r) {
                                 return Json{{"department_id", d.toStdString()}, {"member_id", m.toStdString()},
                                             {"reserve_id", r.toStdString()}, {"at", "2031-04-01T09:00:00"}};
                             };
                             const QString d0 = depts[0].id(), d1 = depts[1].id();
                             // A copy of this store's whole document with one selection more. It
                             // comes in by way of a merge, as from another computer, which allows
                             // a state that the screen would reach only through a real advance.
                             Json other = com_dm.data();
                             // 伊藤 and 前田 left: 藤田, the reserve of the first department, takes the
                             // place of 伊藤, and the second department has no reserve, so the place
                             // of 前田 is empty. The seed of the later draw is that of the
                             // selection.
                             other["committee_selections"].push_back(
                                 {{"id", "selection-2031"}, {"year", year}, {"seed", 20310214},
                                  {"chosen", {place(member_id("伊藤"), d0), place(member_id("森"), d0), place(member_id("前田"), d1)}},
                                  {"reserves", {place(member_id("藤田"), d0)}},
                                  {"draws", {{{"seed", 20310210}, {"at", "2031-02-10T19:00:00"}, {"chosen", Json::array()}, {"reserves", Json::array()}},
                                             {{"seed", 20310214}, {"at", "2031-02-14T19:00:00"}, {"chosen", Json::array()}, {"reserves", Json::array()}}}},
                                  {"vacancies", {vacancy(d0, member_id("伊藤"), member_id("藤田")), vacancy(d1, member_id("前田"), QString())}},
                                  {"confirmed_at", "2031-02-14T19:10:00"}, {"created_at", "2031-02-10T19:00:00"},
                                  {"updated_at", "2031-04-01T09:00:00"}});
                             const QString file = tmp.filePath(QStringLiteral("other-computer-2031.json"));
                             QFile out(file);
                             out.open(QIODevice::WriteOnly);
                             out.write(QByteArray::fromStdString(other.dump(2)));
                             // Closed before the merge, so that the whole text is in the file when
                             // it is read.
                             out.close();
                             com_dm.merge_files({file});
                         }
                         // The year box drives the screen; setting it shows the merged selection.
                         f->findChild<QSpinBox*>(QStringLiteral("committee_year"))->setValue(year);
                         return &com_app;
                     },
                     [&com_app, &com_dm](QWidget*) {
                         auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                         // The year after the current one, so 2025 gives 2026; it is the year the
                         // other committee shots expect to find. 2025 stands in only when the
                         // settings hold no year.
                         const int next = com_dm.settings().get_settings().current_year().value_or(2025) + 1;
                         f->findChild<QSpinBox*>(QStringLiteral("committee_year"))->setValue(next);
                     }});
    // A year confirmed on two computers with different results (merged from the other
    // computer's copy): the screen asks which stands.
    shots.push_back({QStringLiteral("committee_confirmed_twice"),
                     [&com_app, &com_dm, member_id, &tmp]() -> QWidget* {
                         com_app.show();
                         com_app.resize(kStart);
                         auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                         const int year = 2030;
                         // Both confirmed results are made in one go, so the store is touched only
                         // once.
                         if (!com_dm.committee().get_committee_selection(year)) {
                             SelectionContent c;
                             c.year = year;
                             c.seed = 20300214;
                             c.rules = com_dm.committee().get_committee_rules();
                             // One place is enough here, since the two results only have to differ
                             // in it.
                             c.chosen = {Placement{member_id("伊藤"), com_dm.departments().get_departments()[0].id()}};
                             com_dm.committee().save_committee_selection(c);
                             // Confirmed before the document is copied, so that the copy starts
                             // out confirmed as well.
                             com_dm.committee().confirm_committee_selection(year);
                             // A copy of the document; the changes below do not reach the store
                             // until the merge.
                             Json other = com_dm.data();
                             for (Json& sel : other["committee_selections"]) {
                                 // Leaves other years alone. The selection of 2031 from the shot
                                 // before is in the document too and has to come back unchanged.
                                 if (sel.value("year", 0) != year) continue;
                                 // Another id makes it a second selection for the year and not a
                                 // later state of the same one.
                                 sel["id"] = "selection-from-the-other-computer";
                                 sel["seed"] = 20300301;
                                 // 橋本 takes the place of 伊藤, so the two confirmed results
                                 // contradict each other.
                                 sel["chosen"][0]["member_id"] = member_id("橋本").toStdString();
                                 sel["confirmed_at"] = "2030-03-01T19:42:00";
                             }
                             const QString file = tmp.filePath(QStringLiteral("other-computer.json"));
                             QFile out(file);
                             out.open(QIODevice::WriteOnly);
                             out.write(QByteArray::fromStdString(other.dump(2)));
                             out.close();
                             com_dm.merge_files({file});
                         }
                         f->findChild<QSpinBox*>(QStringLiteral("committee_year"))->setValue(year);
                         return &com_app;
                     },
                     [&com_app, &com_dm](QWidget*) {
                         auto* f = static_cast<CommitteeFrame*>(find_shown_frame(com_app, "committee"));
                         const int next = com_dm.settings().get_settings().current_year().value_or(2025) + 1;
                         f->findChild<QSpinBox*>(QStringLiteral("committee_year"))->setValue(next);
                     }});
    shots.push_back({QStringLiteral("member_dialog_history"),
                     [&com_app, &com_dm, member_id]() -> QWidget* {
                         // 森 was given two entries of past service above, which this dialog is to
                         // show.
                         auto* d = new MemberDialog(find_shown_frame(com_app, "member"), com_dm,
                                                    com_dm.members().get_member_by_id(member_id("森")), [] {});
                         d->show();
                         return d;
                     },
                     close_window});
    // Membership fees: a year with paid, exempt and unpaid families. Set up last, so
    // that the shots before show the sample without fees.
    const auto with_fees = [&dm]() {
        // Several shots call this, and the first call does the work. Once fees are in use it
        // returns at once, so marks are not made twice.
        if (fee_settings(dm.settings().get_settings()).used()) return;
        dm.fees().update_fee_settings(3000, 1000);
        // Read after the fees are set, as the lines depend on them. The groups below are chosen by
        // position in this list.
        const std::vector<FeeLine> lines = fee_lines(dm, 2025);
        QStringList paid_cash, paid_bank;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i % 3 == 0) paid_cash << lines[i].member.id();
            if (i % 3 == 1 && i < 6) paid_bank << lines[i].member.id();
        }
        dm.fees().set_fees(2025, paid_cash, {FEE_PAID, QStringLiteral("2025-04-18"), QStringLiteral("現金"), {}});
        dm.fees().set_fees(
            2025, paid_bank,
            {FEE_PAID, QStringLiteral("2025-04-25"), QStringLiteral("振込"), QStringLiteral("兄弟分まとめて")});
        if (lines.size() > 2)
            dm.fees().set_fees(2025, {lines[2].member.id()}, {FEE_EXEMPT, {}, {}, QStringLiteral("役員免除")});
    };
    for (QSize size : {kStart, kSmallest}) {
        shots.push_back({QStringLiteral("screen_fees") + size_suffix(size), [&app, size, with_fees]() -> QWidget* {
                             // Called when the shot runs, so the fees begin here. They are not
                             // taken away afterwards, and the later fee shots and the fee
                             // documents at the end need them.
                             with_fees();
                             app.resize(size);
                             app._show_frame(QStringLiteral("fees"));
                             return &app;
                         }});
    }
    shots.push_back({QStringLiteral("screen_fees_selected_unpaid"),
                     [&app]() -> QWidget* {
                         app.resize(kStart);
                         auto* f = static_cast<FeesFrame*>(find_shown_frame(app, "fees"));
                         // The list shrinks to the unpaid lines, and the first two of those are
                         // selected; a shorter list selects what it has.
                         f->unpaid_only()->setChecked(true);
                         for (int i = 0; i < 2 && i < f->fee_list()->topLevelItemCount(); ++i)
                             f->fee_list()->topLevelItem(i)->setSelected(true);
                         return &app;
                     },
                     [&app](QWidget*) {
                         auto* f = static_cast<FeesFrame*>(find_shown_frame(app, "fees"));
                         // The filter and the selection are taken off again, since the frame is
                         // shared.
                         f->unpaid_only()->setChecked(false);
                         f->fee_list()->clearSelection();
                     }});
    shots.push_back({QStringLiteral("fee_mark_dialog"),
                     []() -> QWidget* {
                         // Paid mark for two families with the fixed today as the day. It has no
                         // parent and no store, so nothing can be marked from here.
                         auto* d = new FeeMarkDialog(nullptr, FEE_PAID, 2, QDate(2025, 4, 15), {});
                         d->show();
                         return d;
                     },
                     close_window});
    // The preview of a bank statement without a date column: a row matched by its
    // reading, one matched by nobody (its 世帯 menu), one with another amount.
    shots.push_back({QStringLiteral("fee_import_preview"),
                     [&dm, with_fees]() -> QWidget* {
                         with_fees();
                         // The first row is the header, with a payer and an amount and no column
                         // for the day.
                         std::vector<QStringList> rows{{QStringLiteral("振込依頼人名"), QStringLiteral("金額")}};
                         for (const FeeLine& l : fee_lines(dm, 2025)) {
                             // Only unpaid lines are used, and only two of them: with the header
                             // and two payers the list holds three rows, and the rest are skipped.
                             if (l.status != FEE_UNPAID || rows.size() > 2) continue;
                             // Uses the reading where there is one, as a bank does. With one payer
                             // in the list its size is 2, so the second payer gets 1000 added and
                             // does not agree with the fee.
                             rows.push_back({l.parent_kana.isEmpty() ? l.parent_name : l.parent_kana,
                                             QString::number(l.amount + (rows.size() == 2 ? 1000 : 0))});
                         }
                         // Given name first, in half-width kana, and an amount with a comma: the
                         // way a statement may write it, and a name that no family here has.
                         rows.push_back({QStringLiteral("ｼﾞﾕﾝｺ ﾔﾏﾓﾄ"), QStringLiteral("3,000")});
                         // The day passed to the plan is there for rows that have none of their
                         // own, which is the case for all of these.
                         auto* d = new FeeImportDialog(nullptr, dm, 2025,
                                                       plan_payment_import(rows, dm, 2025, QDate(2025, 4, 15)), {});
                         d->show();
                         return d;
                     },
                     close_window});
    shots.push_back({QStringLiteral("settings_committee_rules"), [&com_app]() -> QWidget* {
                         com_app.resize(kStart);
                         QWidget* frame = find_shown_frame(com_app, "settings");
                         // This window may have just built its settings screen, so it is laid out
                         // before the page is chosen.
                         settle();
                         show_settings_page(frame, QStringLiteral("委員選出のルール"));
                         return &com_app;
                     }});
    shots.push_back({QStringLiteral("screen_settings_fees"), [&app]() -> QWidget* {
                         app.resize(kStart);
                         // The fees are set by now, so this page shows amounts, unlike the same
                         // page in the series above.
                         QWidget* settings = find_shown_frame(app, "settings");
                         show_settings_page(settings, QStringLiteral("会費"));
                         return &app;
                     }});

    // Records encrypted at rest, in a folder of their own: the settings' section with
    // a password set (off, then on), the question before turning it on, and the login
    // of the encrypted folder with its recovery dialog. Made last: turning encryption
    // on sets the run's key for the whole process.
    crypto::init();
    // Makes deriving a key from a password as quick as possible, so that the run is not spent on
    // it. It is set before the first password, as the limits in force then are the ones used.
    crypto::override_default_limits(crypto::fastest_limits());
    const QString enc_base = tmp.filePath(QStringLiteral("encrypted"));
    DataManager enc_dm(enc_base, platform::store_clock());
    // The lambda is called on the spot to build an update in which only the name is set.
    enc_dm.settings().update_settings([] {
        SettingsFields f;
        f.pta_name = QStringLiteral("さくら小学校PTA");
        return f;
    }());
    // Encryption is not turned on yet; the shots below do that. They type this same password, so
    // it must be changed in all places together.
    enc_dm.settings().set_password(QStringLiteral("secret"));
    PTAApp enc_app(enc_dm);
    enc_app.resize(kStart);
    // Opens the encryption page of this store's window and returns the whole window. The shots
    // before and after turning encryption on share it, and what it shows depends on when it runs.
    const auto enc_settings = [&enc_app]() -> QWidget* {
        enc_app.show();
        QWidget* frame = find_shown_frame(enc_app, "settings");
        settle();
        show_settings_page(frame, QStringLiteral("パスワードと暗号化"));
        return &enc_app;
    };
    shots.push_back({QStringLiteral("settings_encryption_off"), enc_settings});
    shots.push_back({QStringLiteral("settings_encryption_off_900x600"), [&]() -> QWidget* {
                         enc_app.resize(kSmallest);
                         QWidget* w = enc_settings();
                         // Set again because showing the window and its page may have changed the
                         // size, and the picture has to have the smallest one.
                         enc_app.resize(kSmallest);
                         settle();
                         return w;
                     },
                     [&](QWidget*) { enc_app.resize(kStart); }});
    // The boxes of the flows, as the screens ask for them.
    const auto flow_box = [&](std::function<void(SettingsFrame*)> act) {
        // Turns an action on the settings screen into an opener that draws the message the action
        // ends with.
        return [&, act]() -> QWidget* {
            // Ensures that the settings frame exists before it is fetched and cast below.
            enc_settings();
            // Emptied first, so that the latest message can only come from this action. An action
            // that brings up none gives nothing to draw, and not an older box.
            fake.messages.clear();
            act(static_cast<SettingsFrame*>(enc_app.frame_if_created(QStringLiteral("settings"))));
            return fake.messages.empty() ? nullptr : message_box(fake.messages.back());
        };
    };
    // Ticks the box and answers the question with the sample's password.
    const auto turn_on_with_password = [](EncryptionSection* section) {
        // Returns with the question still open, which is why the dialog can be found and filled in
        // from here.
        section->_turn_on();
        // The cast gives null if no dialog is open or if it is another one; then nothing is typed,
        // and the shot fails for want of a message.
        auto* q = qobject_cast<EncryptionQuestionDialog*>(QApplication::activeModalWidget());
        if (!q) return;
        q->findChild<QLineEdit*>(QStringLiteral("current_password"))->setText(QStringLiteral("secret"));
        q->accept();
    };
    // The password changed (to itself) with the current one: what the box then says.
    shots.push_back({QStringLiteral("password_set_done"), flow_box([](SettingsFrame* f) {
                         // The same text goes into the current, the new and the repeated password,
                         // so the store's password stays what the later shots type.
                         for (const char* name : {"current_password_entry", "password_entry", "password_confirm_entry"})
                             f->findChild<QLineEdit*>(QLatin1String(name))->setText(QStringLiteral("secret"));
                         f->_save_password();
                     }),
                     close_window});
    shots.push_back({QStringLiteral("encryption_sheet_required"), flow_box([&](SettingsFrame* f) {
                         // The question answered with the password, the sheet's save dialog cancelled.
                         auto* section = f->findChild<EncryptionSection*>();
                         // With no file name queued the save dialog counts as cancelled.
                         // Encryption then stays off, which the next turn-on shot needs.
                         fake.save_answers.clear();
                         turn_on_with_password(section);
                     }),
                     close_window});
    shots.push_back({QStringLiteral("encryption_question"),
                     []() -> QWidget* {
                         // Shown for its picture only, without a parent and never accepted.
                         auto* d = new EncryptionQuestionDialog(nullptr);
                         d->show();
                         return d;
                     },
                     close_window});
    shots.push_back({QStringLiteral("encryption_done"), flow_box([&](SettingsFrame* f) {
                         auto* section = f->findChild<EncryptionSection*>();
                         // Now a file is queued for the recovery sheet, so the flow goes through
                         // to its end. From here on this store is encrypted, as the shots below
                         // require.
                         fake.save_answers = {tmp.filePath(QStringLiteral("sheet.pdf"))};
                         turn_on_with_password(section);
                     }),
                     close_window});
    // Has to follow encryption_done. The shot types nothing itself and only asks for the password
    // to be saved.
    shots.push_back({QStringLiteral("encryption_password_kept"), flow_box([](SettingsFrame* f) { f->_save_password(); }),
                     close_window});
    shots.push_back({QStringLiteral("export_notice"), flow_box([&](SettingsFrame* f) {
                         // The list leaves the encrypted store as an ordinary PDF, and the notice
                         // that follows is what gets drawn.
                         fake.save_answers = {tmp.filePath(QStringLiteral("list.pdf"))};
                         f->_export_member_pdf(pdf_generator::Mode::print);
                     }),
                     close_window});
    shots.push_back({QStringLiteral("encryption_off_question"),
                     []() -> QWidget* {
                         auto* d = new DecryptionQuestionDialog(nullptr);
                         d->show();
                         return d;
                     },
                     close_window});
    shots.push_back({QStringLiteral("settings_encryption_on"), [&]() -> QWidget* {
                         // If the turn-on shot did not succeed, the page would show the wrong
                         // state; the null result reports that instead.
                         return enc_dm.is_encrypted() ? enc_settings() : nullptr;
                     }});
    // The sample itself encrypted: the thumbnails (and below, the documents) read
    // its photos sealed.
    shots.push_back({QStringLiteral("event_dialog_encrypted"),
                     [&, open_stored_dialog]() -> QWidget* {
                         // Done at most once. The main sample had no password until now, so one is
                         // set first and the same one is passed to the encryption.
                         if (!dm.is_encrypted()) {
                             dm.settings().set_password(QStringLiteral("secret"));
                             QString error;
                             if (!dm.enable_encryption(QStringLiteral("secret"), crypto::new_recovery_key(), {}, &error)) {
                                 std::printf("FAILED to encrypt the sample: %s\n", qPrintable(error));
                                 return nullptr;
                             }
                         }
                         const Event e = stored_with_photos();
                         // Looks at the file on disk, by its resolved path. If the photo were
                         // still an ordinary file, the thumbnails would look right without proving
                         // that sealed ones can be read.
                         if (!e || !sealed_files::is_sealed_file(dm.path_resolver()(e.photos().front().path))) {
                             std::printf("FAILED the sample's photos are not sealed\n");
                             return nullptr;
                         }
                         return open_stored_dialog(false);
                     },
                     close_window});
    // Filled by the next shot and used again by the recovery dialog after it, so it lives outside
    // both. The recovery shot dereferences it, so login_encrypted has to run first and succeed.
    std::unique_ptr<DataManager> locked;
    shots.push_back({QStringLiteral("login_encrypted"),
                     [&]() -> QWidget* {
                         // The folder as the next start finds it: sealed and not opened yet.
                         const QString copy = enc_base + QStringLiteral("-copy");
                         // A copy, because the original folder is in use by the open store.
                         if (!copy_folder(enc_base, copy)) return nullptr;
                         locked = std::make_unique<DataManager>(copy, platform::store_clock());
                         // A store that opened without a password would give the ordinary login
                         // window, so it is refused.
                         if (!locked->is_locked()) return nullptr;
                         auto* w = new LoginWindow(*locked);
                         w->show();
                         return w;
                     },
                     close_window});
    shots.push_back({QStringLiteral("recovery_key_dialog"),
                     [&]() -> QWidget* {
                         auto* d = new RecoveryKeyDialog(nullptr, *locked);
                         // The key is only typed so that the field is seen filled; the dialog is
                         // not accepted.
                         d->findChild<QLineEdit*>(QStringLiteral("recovery_key"))
                             ->setText(QStringLiteral("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"));
                         d->show();
                         return d;
                     },
                     close_window});

    // Collects failures over the whole run. One bad picture does not stop the rest, so a single
    // run lists everything that is wrong.
    bool ok = true;
    for (const Shot& shot : shots) {
        QWidget* w = shot.open();
        if (!w) {
            std::printf("FAILED %s (nothing to draw)\n", qPrintable(shot.name));
            ok = false;
            // Skips `close` as well, since there is no widget to give it.
            continue;
        }
        // Lets layout, painting and posted changes finish, or the picture could show the state
        // before the shot.
        settle();
        const QString path = QDir(out).filePath(shot.name + QStringLiteral(".png"));
        // Calendars and menus are windows of their own, so grab() would leave them out.
        const bool written = shot.popups ? save_widget_png(w, path) : w->grab().save(path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", qPrintable(path));
        // &= keeps an earlier failure, where a plain assignment would forget it.
        ok &= written;
        // Qt's own dialogs are Qt's business; every window of the program is checked.
        if (!qobject_cast<QMessageBox*>(w) && !qobject_cast<QFileDialog*>(w)) {
            // Checked while the window is still open, as the test looks at its widgets and not at
            // the saved picture.
            QStringList problems = testing::window_fit_problems(w);
            // Qt does not make a window smaller than its contents allow. If a screen needs 940
            // pixels, a request for 900 leaves it at 940, and this line reports it.
            if (qobject_cast<PTAApp*>(w) && w->size() != kStart && w->size() != kSmallest)
                problems << QStringLiteral("the window is %1x%2").arg(w->width()).arg(w->height());
            for (const QString& p : problems) std::printf("  NOT WHOLE %s: %s\n", qPrintable(shot.name), qPrintable(p));
            ok &= problems.isEmpty();
        }
        shot.close(w);
        // Gives the closing time to take effect, so that the next shot does not start under a
        // window that is going away.
        settle();
    }

    // The progress of a run over every file, halfway.
    {
        QString error;
        // The progress dialog exists only while the work runs, so the picture is taken from inside
        // the work function.
        run_with_progress(nullptr, QStringLiteral("データを暗号化しています…"),
                          [&](const std::function<void(int, int)>& progress, QString*) {
                              // Moves the bar to 37 of 120; the passes after it let the dialog
                              // appear and paint.
                              progress(37, 120);
                              settle();
                              // The dialog is not handed to the work function, so it is found as
                              // the active modal window. With none open, the picture counts as
                              // failed.
                              QWidget* w = QApplication::activeModalWidget();
                              const QString path = QDir(out).filePath(QStringLiteral("encryption_progress.png"));
                              const bool written = w && w->grab().save(path);
                              std::printf("%s %s\n", written ? "wrote" : "FAILED", qPrintable(path));
                              ok &= written;
                              // The work itself reports success, so no error follows; a failed
                              // picture is already counted in `ok`.
                              return true;
                          },
                          &error);
    }

    // The documents: the three PDFs and the two print pages, written from the sample records.
    {
        // Built by a lambda called at once, so that the result can be const. Without photos in any
        // event the first event is used.
        const Event report = [&] {
            for (const Event& e : dm.events().get_events())
                if (!e.photos().empty()) return e;
            return dm.events().get_events().front();
        }();
        // Takes the last record if it has attachments and otherwise the first. It is the fallback
        // for `with_files` below.
        const Minutes minutes = dm.minutes().get_minutes().back().attachments().empty()
                                    ? dm.minutes().get_minutes().front()
                                    : dm.minutes().get_minutes().back();
        const Minutes with_files = [&] {
            for (const Minutes& m : dm.minutes().get_minutes())
                if (!m.attachments().empty()) return m;
            return minutes;
        }();
        // Four names for the four exports below that ask where to save, used up in turn. Adding or
        // moving an export means changing this list too; the print pages do not take a name.
        fake.save_answers = {QDir(out).absoluteFilePath(QStringLiteral("minutes.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("member_list.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("event_report.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("recovery_sheet.pdf"))};
        // The elements of a braced list are evaluated from left to right, so the exports run in
        // the order of the names queued above. The sample is encrypted by now, so the photos are
        // read sealed through the path resolver.
        const OutputResult results[] = {
            pdf_generator::export_minutes_pdf(with_files, dm.settings().get_settings(), pdf_generator::Mode::print,
                                              nullptr, dm.path_resolver()),
            pdf_generator::export_member_list_pdf(dm.members().get_members(true), dm.departments().get_departments(),
                                                  dm.settings().get_settings()),
            pdf_generator::export_event_report_pdf(report, dm.members().get_members(), dm.settings().get_settings()),
            pdf_generator::export_recovery_sheet(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"),
                                                 dm.settings().get_settings()),
            print_generator::print_event_report(report, dm.members().get_members(), dm.settings().get_settings(),
                                                dm.path_resolver()),
            print_generator::print_minutes(with_files, dm.settings().get_settings(), dm.path_resolver()),
        };
        for (const OutputResult& r : results) {
            // The path on success and the error on failure, so the output tells which document
            // went wrong.
            std::printf("%s %s\n", r.ok() ? "wrote" : "FAILED", qPrintable(r.ok() ? r.path : r.error));
            ok &= r.ok();
        }
        // The fee documents of the year marked above.
        fake.save_answers = {QDir(out).absoluteFilePath(QStringLiteral("fee_receipts.pdf")),
                             QDir(out).absoluteFilePath(QStringLiteral("fee_collection.pdf"))};
        // Read again for the same year that with_fees marked, so the receipts and the collection
        // list show those marks.
        const std::vector<FeeLine> fees = fee_lines(dm, 2025);
        // The two exports take the two names queued above, in this order; the third makes a print
        // page.
        for (const OutputResult& r : {fee_documents::export_receipts_pdf(fees, dm.settings().get_settings(), 2025),
                                      fee_documents::export_collection_pdf(fees, dm.settings().get_settings(), 2025),
                                      fee_documents::print_collection(fees, dm.settings().get_settings(), 2025)}) {
            std::printf("%s %s\n", r.ok() ? "wrote" : "FAILED", qPrintable(r.ok() ? r.path : r.error));
            ok &= r.ok();
        }
        // The print pages sit in the fake desktop folder; keep copies beside the pictures.
        const QDir pages(fake.desktop_folder + QStringLiteral("/PTA印刷"));
        // Numbers the pages in the order of their names. The committee page is written later and
        // gets a name of its own, so it does not shift these numbers.
        int n = 0;
        for (const QString& f : pages.entryList(QDir::Files, QDir::Name))
            QFile::copy(pages.filePath(f), QDir(out).filePath(QStringLiteral("print_page_%1.html").arg(++n)));
    }
    // The committee selection's PDF and print page.
    if (const CommitteeSelection sel = com_dm.committee().get_committee_selection(
            com_dm.settings().get_settings().current_year().value_or(2025) + 1)) {
        // The selection is the one the shot committee_drawn made, for the year after the current
        // one.
        fake.save_answers = {QDir(out).absoluteFilePath(QStringLiteral("committee.pdf"))};
        const CommitteeReport report =
            committee_report(sel, com_dm.members().get_members(), com_dm.departments().get_departments());
        // The PDF takes the queued name and the print page goes to the fake desktop folder.
        for (const OutputResult& r : {pdf_generator::export_committee_pdf(report, com_dm.settings().get_settings()),
                                      print_generator::print_committee(report, com_dm.settings().get_settings())}) {
            std::printf("%s %s\n", r.ok() ? "wrote" : "FAILED", qPrintable(r.ok() ? r.path : r.error));
            ok &= r.ok();
            // Only the print page has to be brought over; the PDF was saved in the output folder.
            if (r.ok() && r.path.endsWith(QStringLiteral(".html")))
                QFile::copy(r.path, QDir(out).filePath(QStringLiteral("print_page_committee.html")));
        }
    } else {
        // Without a drawn selection the shot above did not do its work, so this counts as a
        // failure and not as something to skip.
        std::printf("FAILED committee selection (nothing drawn)\n");
        ok = false;
    }
    // 0 only if each picture, fit check and document succeeded, so a script can rely on the exit
    // code.
    return ok ? 0 : 1;
}
