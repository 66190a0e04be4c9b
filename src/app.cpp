/*
 * Builds the main window: a sidebar of navigation buttons beside an area that shows one screen at
 * a time. A click, or a request from a screen, goes to _show_frame, which hides the screens made
 * so far, creates the wanted one on first use and refreshes it. Buttons and screens are kept in
 * two maps under the same keys, and the sidebar and the main area have to exist before the first
 * screen is shown. Failed saves come back from the DataManager through handlers that end in a
 * message box, except while closing, when _on_close asks the user instead.
 */
#include "app.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "frames/attendance_frame.h"
#include "frames/committee/committee_frame.h"
#include "frames/department_frame.h"
#include "frames/document_watch.h"
#include "frames/events/event_frame.h"
#include "frames/fees/fees_frame.h"
#include "frames/home_frame.h"
#include "frames/members/member_frame.h"
#include "frames/minutes/minutes_frame.h"
#include "frames/screen.h"
#include "frames/settings/settings_frame.h"
#include "frames/theme.h"
#include "frames/widgets/emoji_pictures.h"
#include "frames/widgets/shortcuts.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/settings_store.h"
#include "version.h"

namespace kestrova {

namespace {

// key links an entry to its button, its screen and the branch in create_screen. Of label only the
// part before the two spaces, the emoji, is used; the visible text comes from name.
struct ScreenEntry {
    const char* key;
    const char* label;
    const char* name;
};
// Sidebar order: emoji, two spaces, name.
const ScreenEntry kScreens[] = {
    {"home", "🏠  ホーム", "ホーム"},
    {"member", "👤  会員管理", "会員管理"},
    {"department", "🏢  専門部管理", "専門部管理"},
    {"event", "📅  イベント管理", "イベント管理"},
    {"attendance", "✅  出欠管理", "出欠管理"},
    {"committee", "🗳️  委員選出", "委員選出"},
    {"minutes", "📝  議事録管理", "議事録管理"},
    {"fees", "💴  会費管理", "会費管理"},
    {"settings", "⚙️  設定", "設定"},
};

// A key needs a branch here as well as an entry in kScreens. With the entry alone, _show_frame
// would hide the current screen and have nothing to put in its place. The new screen belongs to
// parent, which deletes it.
Screen* create_screen(const QString& key, QWidget* parent, DataManager& dm, ScreenHost& app) {
    if (key == QLatin1String("home")) return new HomeFrame(parent, dm, app);
    if (key == QLatin1String("attendance")) return new AttendanceFrame(parent, dm, app);
    if (key == QLatin1String("committee")) return new CommitteeFrame(parent, dm, app);
    if (key == QLatin1String("member")) return new MemberFrame(parent, dm, app);
    if (key == QLatin1String("department")) return new DepartmentFrame(parent, dm, app);
    if (key == QLatin1String("event")) return new EventFrame(parent, dm, app);
    if (key == QLatin1String("minutes")) return new MinutesFrame(parent, dm, app);
    if (key == QLatin1String("fees")) return new FeesFrame(parent, dm, app);
    if (key == QLatin1String("settings")) return new SettingsFrame(parent, dm, app);
    return nullptr;
}

// The selected button keeps its gray75 under the pointer, so the screen just
// chosen still reads as chosen; the others show gray80 (gray85, as given, is not
// to be told apart from the sidebar's gray86).
QString nav_style(bool selected) {
    const QString bg = selected ? theme::css("gray75") : QStringLiteral("transparent");
    const QString hover = selected ? theme::css("gray75") : theme::css("gray80");
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 8px;"
                          " text-align: left; padding-left: 12px; }"
                          "QPushButton:hover { background-color: %3; }")
        .arg(bg, theme::css("gray10"), hover);
}

}  // namespace

// When neither file exists the path beside the program is returned, so callers check for existence
// themselves. For a program in /usr/bin the second try is
// /usr/bin/../share/kestrova/assets/icon.ico, cleaned to /usr/share/kestrova/assets/icon.ico.
QString resource_path(const QString& relative) {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.absoluteFilePath(relative);
    if (QFileInfo::exists(beside)) return beside;
    // An installed program keeps its resources in <prefix>/share/kestrova.
    const QString installed = program.absoluteFilePath(QStringLiteral("../share/kestrova/") + relative);
    return QFileInfo::exists(installed) ? QDir::cleanPath(installed) : beside;
}

PTAApp::PTAApp(DataManager& dm_, QWidget* parent) : QMainWindow(parent), dm(dm_) {
    setObjectName(QStringLiteral("PTAApp"));
    set_title_from_pta_name(dm.settings().get_settings().pta_name());
    setMinimumSize(900, 600);
    _center_window(1100, 700);
    const QString icon = resource_path(QStringLiteral("assets/icon.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QFrame(central);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(200);
    // The selector names this one frame: QLabel derives from QFrame, so a plain QFrame rule would
    // also paint the labels inside.
    sidebar->setStyleSheet(QStringLiteral("QFrame#sidebar { background-color: %1; }").arg(theme::css("gray86")));
    // Fills nav_buttons_, without which the _show_frame call below would return at once.
    _build_sidebar(sidebar);
    row->addWidget(sidebar);

    main_area_ = new QFrame(central);
    main_area_->setObjectName(QStringLiteral("main_area"));
    main_area_->setStyleSheet(QStringLiteral("QFrame#main_area { background-color: %1; }").arg(theme::css("gray95")));
    auto* area_layout = new QVBoxLayout(main_area_);
    area_layout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(main_area_, 1);
    setCentralWidget(central);

    // A failed save is told to the user once per action, not once per write.
    dm.set_save_failed_handler([this](const QString& reason) {
        // Stored before the check below, since _on_close shows this reason although no box is
        // queued while closing.
        last_save_error_ = reason;
        if (closing_ || save_error_queued_ || save_box_holds_ > 0) return;
        save_error_queued_ = true;
        // Runs once control is back in the event loop, so three failed writes in one action give
        // one box with the third reason. The flag is cleared before the box opens, so a failure
        // that comes while it is open can queue the next. With this as context the call is dropped
        // if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            save_error_queued_ = false;
            platform::show_error(this, QStringLiteral("エラー"),
                                 QStringLiteral("データを保存できませんでした。\nファイル: %1\n理由: %2")
                                     .arg(QDir::toNativeSeparators(dm.path()), last_save_error_));
        });
    });

    // The day's copy of the document could not be made: told once, the saves go on.
    dm.set_backup_failed_handler([this](const QString& reason) {
        if (closing_) return;
        QTimer::singleShot(0, this, [this, reason] {
            platform::show_warning(this, QStringLiteral("警告"),
                                   QStringLiteral("データの毎日のバックアップを作れませんでした。"
                                                  "データの保存はこれまでどおり続けます。\nフォルダ: %1\n理由: %2")
                                       .arg(QDir::toNativeSeparators(QDir(QFileInfo(dm.path()).absolutePath())
                                                                         .absoluteFilePath(QStringLiteral("backups"))),
                                            reason));
        });
    });

    // The document is written after every change; Ctrl+S writes it at once and
    // says so, as the settings screen's 💾 今すぐ保存 does. A dialog's own Ctrl+S
    // is its 保存 button.
    auto* save_keys = new QShortcut(QKeySequence::Save, this);
    save_keys->setObjectName(QStringLiteral("save_shortcut"));
    connect(save_keys, &QShortcut::activated, this, [this] { shortcuts::save_now(this, dm, *this); });

    _show_frame(QStringLiteral("home"));

    // Other computers' changes to the shared data folder, merged while open.
    new DocumentWatch(this, dm, [this] {
        // Goes over the hidden screens too. The title is set again because the merged document may
        // carry another name.
        for (const auto& [key, frame] : frames_) refresh_frame(key);
        set_title_from_pta_name(dm.settings().get_settings().pta_name());
    });
}

// The DataManager is not owned and can go on saving after the window is gone; its handlers capture
// this and would then call into a destroyed object.
PTAApp::~PTAApp() {
    dm.set_save_failed_handler({});
    dm.set_backup_failed_handler({});
}

void PTAApp::_build_sidebar(QFrame* sidebar) {
    auto* col = new QVBoxLayout(sidebar);
    col->setContentsMargins(0, 24, 0, 12);
    col->setSpacing(0);
    QLabel* school = emoji::label(sidebar, QStringLiteral("🏫"), 32);
    school->setAlignment(Qt::AlignHCenter);
    col->addWidget(school);
    col->addSpacing(4);
    col->addWidget(theme::label(sidebar, QStringLiteral("Kestrova"), 14, true, nullptr, Qt::AlignHCenter));
    col->addSpacing(2);
    col->addWidget(theme::label(sidebar, QStringLiteral("Brindlemoor"), 9, false, theme::SECONDARY_TEXT,
                                Qt::AlignHCenter));
    col->addSpacing(20);

    auto* divider = new QFrame(sidebar);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(theme::css("gray70")));
    auto* div_row = new QHBoxLayout;
    div_row->setContentsMargins(16, 4, 16, 4);
    div_row->addWidget(divider);
    col->addLayout(div_row);

    for (const auto& s : kScreens) {
        const QString key = QString::fromLatin1(s.key);
        auto* b = new QPushButton(sidebar);
        b->setObjectName(QStringLiteral("nav_") + key);
        b->setFixedHeight(40);
        b->setFont(theme::font(13));
        // "🏠  ホーム": the emoji as its picture, drawn once (emoji_pictures.h).
        emoji::set_button_text(b, QString::fromUtf8(s.label).section(QStringLiteral("  "), 0, 0),
                               QString::fromUtf8(s.name), 13);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(nav_style(false));
        // key is captured by value, as the loop variable is gone when the click comes.
        connect(b, &QPushButton::clicked, this, [this, key] { _show_frame(key); });
        auto* r = new QHBoxLayout;
        r->setContentsMargins(12, 2, 12, 2);
        r->addWidget(b);
        col->addLayout(r);
        nav_buttons_[key] = b;
    }
    col->addStretch(1);
    col->addSpacing(12);
    QLabel* ver = theme::label(sidebar, QStringLiteral("ver ") + QLatin1String(version()), 9, false,
                               theme::SECONDARY_TEXT, Qt::AlignHCenter);
    ver->setObjectName(QStringLiteral("sidebar_version"));
    col->addWidget(ver);
}

void PTAApp::set_title_from_pta_name(const QString& pta_name) {
    // A name from the document can be of any length; the window system refuses
    // (and ends the program on) a title of megabytes. Cut by code points.
    constexpr qsizetype kMaxTitle = 80;
    QString name = pta_name.isEmpty() ? QStringLiteral("Kestrova") : pta_name;
    // The first kMaxTitle + 1 code points lie within twice as many UTF-16 units.
    const QList<uint> points = name.left(2 * kMaxTitle + 2).toUcs4();
    // A name of 80 code points stays whole; one of 81 or more becomes its first 79 and the
    // ellipsis, 80 in all. For 200 emoji of two units each, the 162 units taken above give 81
    // points, enough to see that it is too long. Cutting in code points keeps a surrogate pair
    // from being split.
    if (points.size() > kMaxTitle)
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxTitle - 1) +
               QStringLiteral("…");
    setWindowTitle(QStringLiteral("🏫 ") + name);
}

void PTAApp::_center_window(int width, int height) { theme::center_window(this, width, height); }

// An unknown key leaves the current screen and its highlight as they are. The refresh comes on
// every visit, not just the first, so a screen picks up what changed while it was hidden.
void PTAApp::_show_frame(const QString& key) {
    if (!nav_buttons_.count(key)) return;
    for (auto& [k, b] : nav_buttons_) b->setStyleSheet(nav_style(k == key));
    for (auto& [k, f] : frames_) f->hide();
    QWidget* frame = _get_frame(key);
    if (!frame) return;
    frame->show();
    if (auto* s = qobject_cast<Screen*>(frame)) s->refresh();
}

// isVisible is also false while the main window itself is not shown, so add_new does not run then.
// For an unknown key frame_if_created gives nullptr and nothing is added.
void PTAApp::show_and_add(const QString& key) {
    _show_frame(key);
    if (auto* s = qobject_cast<Screen*>(frame_if_created(key)); s && s->isVisible()) s->add_new();
}

QWidget* PTAApp::_get_frame(const QString& key) {
    // Looked up with find, because frames_[key] would insert a null pointer that the loops over
    // frames_ then follow.
    auto it = frames_.find(key);
    if (it != frames_.end()) return it->second;
    Screen* s = create_screen(key, main_area_, dm, *this);
    if (!s) return nullptr;
    s->setObjectName(QStringLiteral("frame_") + key);
    // Adding a widget to the layout of a visible parent shows it unless it was hidden explicitly,
    // so this comes before addWidget.
    s->hide();
    main_area_->layout()->addWidget(s);
    frames_[key] = s;
    return s;
}

// A screen that was never opened is left alone; _show_frame refreshes it when it is first shown.
void PTAApp::refresh_frame(const QString& key) {
    auto it = frames_.find(key);
    if (it == frames_.end()) return;
    if (auto* s = qobject_cast<Screen*>(it->second)) s->refresh();
}

QWidget* PTAApp::frame_if_created(const QString& key) const {
    auto it = frames_.find(key);
    return it == frames_.end() ? nullptr : it->second;
}

QPushButton* PTAApp::nav_button(const QString& key) const {
    auto it = nav_buttons_.find(key);
    return it == nav_buttons_.end() ? nullptr : it->second;
}

// Returns whether the window may close. closing_ is set before the save, so that a failure only
// stores its reason and the user gets this one question instead of a second box.
bool PTAApp::_on_close() {
    closing_ = true;
    if (dm.save()) return true;
    // The last write failed: the user decides whether to leave without it.
    const bool quit = platform::ask_yes_no(
        this, QStringLiteral("エラー"),
        QStringLiteral("データを保存できませんでした。\nファイル: %1\n理由: %2\n\n保存せずに終了しますか？")
            .arg(QDir::toNativeSeparators(dm.path()), last_save_error_));
    // If the user stays, later failures have to be reported again.
    closing_ = false;
    return quit;
}

void PTAApp::closeEvent(QCloseEvent* e) {
    if (_on_close()) {
        e->accept();
    } else {
        e->ignore();
    }
}

}  // namespace kestrova
