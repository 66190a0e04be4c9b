// Kestrova: start-up. Light look, the one DataManager, the password, the main window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>

#include "app.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace {

// The light look with the blue accent, whatever the desktop's own scheme is.
void set_light_look(QApplication& app) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    app.setStyle(fusion);
    QPalette p = fusion->standardPalette();
    p.setColor(QPalette::Window, kestrova::theme::color("gray92"));
    p.setColor(QPalette::Highlight, kestrova::theme::color(kestrova::theme::THEME_BLUE));
    p.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(p);
    app.setFont(kestrova::theme::font(13));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    set_light_look(app);

    // The data lives beside the program; where that folder is not writable, in the
    // user's own application data folder instead.
    QString base = kestrova::get_base_dir();
    QString moved_from;
    if (!kestrova::data_folder_writable(base)) {
        moved_from = kestrova::get_data_dir(base);
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    kestrova::DataManager dm(base);

    if (dm.is_password_enabled()) {
        kestrova::LoginWindow login(dm);
        login.show();
        app.exec();
        if (!login.authenticated) return 0;
    }

    if (!moved_from.isEmpty()) {
        kestrova::platform::show_warning(
            nullptr, QStringLiteral("警告"),
            QStringLiteral("プログラムのフォルダにデータを保存できません。\n%1\n\n代わりに次のフォルダを使います:\n%2")
                .arg(QDir::toNativeSeparators(moved_from), QDir::toNativeSeparators(kestrova::get_data_dir(base))));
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
        kestrova::platform::show_warning(nullptr, QStringLiteral("警告"), text);
    }

    kestrova::PTAApp window(dm);
    window.show();
    return app.exec();
}
