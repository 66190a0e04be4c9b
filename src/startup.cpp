#include "startup.h"

#include <QApplication>
#include <QDir>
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

int run_application(QApplication& app, const QString& base_dir) {
    QString base = base_dir.isEmpty() ? get_base_dir() : base_dir;
    QString moved_from;
    if (!data_folder_writable(base)) {
        moved_from = get_data_dir(base);
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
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
