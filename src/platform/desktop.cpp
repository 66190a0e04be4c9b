#include "platform/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kestrova::platform {

namespace {

class RealDesktop final : public Desktop {
public:
    void show_info(QWidget* p, const QString& t, const QString& s) override { QMessageBox::information(p, t, s); }
    void show_warning(QWidget* p, const QString& t, const QString& s) override { QMessageBox::warning(p, t, s); }
    void show_error(QWidget* p, const QString& t, const QString& s) override { QMessageBox::critical(p, t, s); }
    bool ask_yes_no(QWidget* p, const QString& t, const QString& s) override {
        return QMessageBox::question(p, t, s, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    QString save_file_name(QWidget* p, const QString& title, const QString& proposed, const QString& filter,
                           const QString& suffix) override {
        QFileDialog dlg(p, title, QString(), filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(suffix);
        dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
        return dlg.selectedFiles().first();
    }
    QStringList open_file_names(QWidget* p, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileNames(p, title, QString(), filter);
    }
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
void set_desktop(Desktop* d) { current = d; }

QDateTime now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(desktop().clock().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}
QDate today() { return now().date(); }

std::function<std::chrono::system_clock::time_point()> store_clock() {
    return [] { return desktop().clock(); };
}

}  // namespace kestrova::platform
