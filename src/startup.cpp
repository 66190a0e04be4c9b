#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>

#include "app.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

void set_light_look(QApplication& app) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    app.setStyle(fusion);
    QPalette p = fusion->standardPalette();
    p.setColor(QPalette::Window, theme::color("gray92"));
    p.setColor(QPalette::Highlight, theme::color(theme::THEME_BLUE));
    p.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(p);
    app.setFont(theme::font(13));
}

DataLocation choose_data_location(const QString& program_dir, const QString& requested) {
    return choose_data_location(program_dir, requested, data_folder_writable);
}

DataLocation choose_data_location(const QString& program_dir, const QString& requested,
                                  const std::function<bool(const QString& base)>& writable) {
    if (!requested.isEmpty()) {
        const QDir dir(QDir(requested).absolutePath());
        const bool is_data_folder = dir.dirName() == QLatin1String("data") &&
                                    QFileInfo::exists(dir.absoluteFilePath(QStringLiteral("pta_data.json")));
        return {is_data_folder ? QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(".."))) : dir.absolutePath(), {}};
    }
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString beside = get_data_dir(program_dir);
    if (QFileInfo::exists(QDir(beside).absoluteFilePath(QStringLiteral("pta_data.json")))) {
        if (writable(program_dir)) return {program_dir, {}};
        return {user, beside};
    }
    const bool installed = QFileInfo(QDir(program_dir).absoluteFilePath(QStringLiteral("../share/kestrova"))).isDir();
    if (!installed && writable(program_dir)) return {program_dir, {}};
    return {user, {}};
}

int run_application(QApplication& app, const QString& program_dir, const QString& data_dir) {
    const DataLocation where = choose_data_location(program_dir.isEmpty() ? get_base_dir() : program_dir, data_dir);
    const QString base = where.base;
    const QString moved_from = where.unwritable_folder;

    // One run per data folder: a lock whose holder has died is taken over.
    QDir().mkpath(get_data_dir(base));
    QLockFile lock(QDir(get_data_dir(base)).absoluteFilePath(QStringLiteral("pta_data.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        platform::show_warning(nullptr, QStringLiteral("警告"),
                               QStringLiteral("この記録はすでに別のKestrovaで開かれています。\n%1\n\n"
                                              "開いているKestrovaの画面を使ってください。")
                                   .arg(QDir::toNativeSeparators(get_data_dir(base))));
        return 1;
    }
    DataManager dm(base, platform::store_clock());

    if (dm.is_password_enabled()) {
        LoginWindow login(dm);
        login.show();
        app.exec();
        // Closed without the right password: end without writing anything.
        if (!login.authenticated) return 0;
    }

    if (!moved_from.isEmpty()) {
        platform::show_warning(
            nullptr, QStringLiteral("警告"),
            QStringLiteral("プログラムのフォルダにデータを保存できません。\n%1\n\n代わりに次のフォルダを使います:\n%2")
                .arg(QDir::toNativeSeparators(moved_from), QDir::toNativeSeparators(get_data_dir(base))));
    }
    if (const auto& problem = dm.load_problem()) {
        QString text = QStringLiteral("データファイルを読み込めませんでした。\n理由: %1\n\n空のデータで開始します。")
                           .arg(problem->reason);
        if (!problem->set_aside_path.isEmpty()) {
            text += QStringLiteral("\n読み込めなかったファイルは次の名前で保管しました:\n%1")
                        .arg(QDir::toNativeSeparators(problem->set_aside_path));
        } else {
            text += QStringLiteral("\n読み込めなかったファイルを退避できなかったため、保存は行いません:\n%1")
                        .arg(QDir::toNativeSeparators(dm.path()));
        }
        platform::show_warning(nullptr, QStringLiteral("警告"), text);
    }

    PTAApp window(dm);
    window.show();
    return app.exec();
}

}  // namespace kestrova
