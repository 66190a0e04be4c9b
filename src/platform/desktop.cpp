/*
 * Carries out the program's requests to the desktop through Qt: message boxes, file dialogs,
 * opening paths and links, starting programs, user folders and the clock. Calls reach desktop(),
 * which picks the installed Desktop or, when there is none, the single RealDesktop. RealDesktop
 * gets its message boxes and save dialog from the two builders, runs them modally and turns the
 * result into a plain value. The date functions and store_clock() read the time through the same
 * desktop(), so an installed Desktop governs them too.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

namespace kestrova::platform {

QMessageBox* build_message_box(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                               const QString& details) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
        case MessageKind::Info: break;
        case MessageKind::Warning: icon = QMessageBox::Warning; break;
        case MessageKind::Error: icon = QMessageBox::Critical; break;
        case MessageKind::Question:
            icon = QMessageBox::Question;
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    if (!details.isEmpty()) box->setDetailedText(details);
    // A question answered by a stray Enter must not delete anything.
    box->setDefaultButton(kind == MessageKind::Question ? QMessageBox::No : QMessageBox::Ok);
    return box;
}

QFileDialog* build_save_dialog(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                               const QString& suffix) {
    auto* dlg = new QFileDialog(parent, title, QString(), filter);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    dlg->setDefaultSuffix(suffix);
    dlg->selectFile(proposed);
    return dlg;
}

// Works in the base class, so RealDesktop inherits it. Each window keeps one label, made at the
// first notice and reused after that; without a parent there is nowhere to draw and the text is
// dropped.
void Desktop::show_notice(QWidget* parent, const QString& text) {
    QWidget* win = parent ? parent->window() : nullptr;
    if (!win) return;
    // Direct children only: a dialog parented to this window may hold a notice label of its own,
    // which a recursive search could return instead.
    auto* label = win->findChild<QLabel*>(QStringLiteral("notice_toast"), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(win);
        label->setObjectName(QStringLiteral("notice_toast"));
        label->setStyleSheet(QStringLiteral("QLabel#notice_toast { background-color: #333333; color: #FFFFFF;"
                                            " border-radius: 8px; padding: 8px 14px; }"));
        // The window owns the label and the label owns the timer, so both go with the window and
        // no timeout reaches a deleted label.
        auto* timer = new QTimer(label);
        timer->setObjectName(QStringLiteral("notice_timer"));
        timer->setSingleShot(true);
        timer->setInterval(8000);
        QObject::connect(timer, &QTimer::timeout, label, &QLabel::hide);
    }
    label->setText(text);
    label->setMaximumWidth(win->width() - 40);
    label->adjustSize();
    // Uses the size adjustSize() just set, so it must come after it. In an 800 x 600 window a 200
    // x 40 label lands at x = 300, y = 536.
    label->move((win->width() - label->width()) / 2, win->height() - label->height() - 24);
    label->raise();
    label->show();
    // Starting a running timer restarts it: a second notice 5 seconds after the first stays its
    // full 8 seconds.
    label->findChild<QTimer*>(QStringLiteral("notice_timer"))->start();
}

namespace {

int run_box(QWidget* p, MessageKind kind, const QString& t, const QString& s, const QString& d) {
    const std::unique_ptr<QMessageBox> box(build_message_box(p, kind, t, s, d));
    return box->exec();
}

class RealDesktop final : public Desktop {
public:
    void show_info(QWidget* p, const QString& t, const QString& s, const QString& d) override {
        run_box(p, MessageKind::Info, t, s, d);
    }
    void show_warning(QWidget* p, const QString& t, const QString& s, const QString& d) override {
        run_box(p, MessageKind::Warning, t, s, d);
    }
    void show_error(QWidget* p, const QString& t, const QString& s, const QString& d) override {
        run_box(p, MessageKind::Error, t, s, d);
    }
    bool ask_yes_no(QWidget* p, const QString& t, const QString& s, const QString& d) override {
        // Escape counts as No, the box's only rejecting button, so dismissing the question gives
        // false.
        return run_box(p, MessageKind::Question, t, s, d) == QMessageBox::Yes;
    }
    QString save_file_name(QWidget* p, const QString& title, const QString& proposed, const QString& filter,
                           const QString& suffix) override {
        const std::unique_ptr<QFileDialog> dlg(build_save_dialog(p, title, proposed, filter, suffix));
        if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty()) return {};
        return dlg->selectedFiles().first();
    }
    QStringList open_file_names(QWidget* p, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileNames(p, title, QString(), filter);
    }
    // fromLocalFile keeps characters such as # as part of the file name; parsed as a URL, they
    // would start a fragment.
    bool open_path(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool start_program(const QString& program, const QStringList& args) override {
        return QProcess::startDetached(program, args);
    }
    QString home_dir() override { return QDir::homePath(); }
    QString desktop_dir() override {
        const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return d.isEmpty() ? QDir(QDir::homePath()).filePath(QStringLiteral("Desktop")) : d;
    }
    std::chrono::system_clock::time_point clock() override { return std::chrono::system_clock::now(); }
};

RealDesktop& real() {
    static RealDesktop r;
    return r;
}
Desktop* current = nullptr;

}  // namespace

Desktop& desktop() { return current ? *current : real(); }
// `d` must outlive its use here: reset with nullptr before destroying it.
void set_desktop(Desktop* d) { current = d; }

QDateTime now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(desktop().clock().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}
QDate today() { return now().date(); }

std::function<std::chrono::system_clock::time_point()> store_clock() {
    // Looks up desktop() at each call, not once here, so a store built earlier follows a Desktop
    // installed later.
    return [] { return desktop().clock(); };
}

}  // namespace kestrova::platform
