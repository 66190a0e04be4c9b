#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QPalette>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QSysInfo>
#include <QTranslator>
#include <csignal>

#include "app.h"
#include "frames/encryption_dialogs.h"
#include "store/document_age.h"
#include "frames/login_window.h"
#include "frames/theme.h"
#include "platform/desktop.h"
#include "platform/private_open.h"
#include "store/backups.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// Fusion without the stock icons that some desktops put on dialog buttons
// (はい, いいえ, OK, キャンセル read plainly without them).
class LightStyle : public QProxyStyle {
public:
    LightStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    // A menu narrower than its chosen text shows it cut with "…", not cut off mid-character.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element == CE_ComboBoxLabel && box) {
            QStyleOptionComboBox cut(*box);
            const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
            cut.currentText = box->fontMetrics.elidedText(box->currentText, Qt::ElideRight, field.width() - 2);
            QProxyStyle::drawControl(element, &cut, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The few texts of Qt's file dialogs that its Japanese catalogue lacks (the
// "type" column: Folder, csv File, ...), so that no English is left in them.
class MissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileSystemModel") != 0) return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Folder", "フォルダー"}, {"File Folder", "フォルダー"}, {"%1 File", "%1 ファイル"}, {"File", "ファイル"},
            {"Drive", "ドライブ"},    {"Shortcut", "ショートカット"}, {"Alias", "エイリアス"},
        };
        for (const auto& [en, ja] : kTexts)
            if (qstrcmp(source, en) == 0) return QString::fromUtf8(ja);
        return {};
    }
};

}  // namespace

bool load_japanese_translations(QApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Installed last is asked first: the gap filler only answers what the catalogue lacks.
    app.installTranslator(new MissingTexts(&app));
    auto* qt = new QTranslator(&app);
    const QStringList places = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& dir : places) {
        if (qt->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            app.installTranslator(qt);
            return true;
        }
    }
    delete qt;
    return false;
}

void set_light_look(QApplication& app) {
    auto* style = new LightStyle;
    app.setStyle(style);
    QPalette p = style->baseStyle()->standardPalette();
    p.setColor(QPalette::Window, theme::color("gray92"));
    p.setColor(QPalette::Highlight, theme::color(theme::THEME_BLUE));
    p.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(p);
    app.setFont(theme::font(13));
}

// Plain words: what happened, where the file went, what can be done; the reader's
// own reason (often English) only behind the details button.
void tell_load_problem(DataManager& dm) {
    const LoadProblem& problem = *dm.load_problem();
    const QString details = QStringLiteral("読み込めなかった理由: %1").arg(problem.reason);
    if (problem.not_a_file) {
        platform::show_warning(
            nullptr, QStringLiteral("警告"),
            QStringLiteral("データファイルの場所に、通常のファイルではないもの（フォルダや特殊なファイル）があります。"
                           "読み込まず、上書きもしないよう、今回は変更を保存しません:\n%1\n\n"
                           "プログラムを閉じ、それを取り除くか別の場所に移してから、もう一度起動してください。")
                .arg(QDir::toNativeSeparators(dm.path())),
            details);
        return;
    }
    QString text =
        QStringLiteral("データファイルを読み込めませんでした。ファイルが壊れているか、内容が正しい形式ではありません。\n\n");
    if (problem.set_aside_path.isEmpty()) {
        text += QStringLiteral("元のファイルを別の名前で保管できなかったため、上書きしないよう、"
                               "今回は変更を保存しません:\n%1\n\n"
                               "プログラムを閉じ、このファイルのフォルダに書き込めるか確かめてから、"
                               "もう一度起動してください。")
                    .arg(QDir::toNativeSeparators(dm.path()));
        platform::show_warning(nullptr, QStringLiteral("警告"), text, details);
        return;
    }
    text += QStringLiteral("元のファイルは消さずに、次の名前で保管しました:\n%1\n\n")
                .arg(QDir::toNativeSeparators(problem.set_aside_path));
    const std::optional<backups::BackupInfo> copy = backups::newest_readable_backup(dm.base_dir());
    if (!copy) {
        text += QStringLiteral("復元に使えるバックアップのコピーはありません。今回は空のデータで開始します。\n"
                               "元のデータが必要なときは、保管したファイルを削除せずに、修復できる方にご相談ください。");
        platform::show_warning(nullptr, QStringLiteral("警告"), text, details);
        return;
    }
    text += QStringLiteral("読み込めるいちばん新しいバックアップのコピー:\n%1（%2）\n%3\n\n"
                           "このコピーからデータを復元しますか？\n"
                           "「いいえ」のときは空のデータで開始します。コピーは設定画面の"
                           "「バックアップから復元」からいつでも復元できます。")
                .arg(copy->when_text(), backups::kind_label(copy->kind), copy->summary_text());
    if (!platform::ask_yes_no(nullptr, QStringLiteral("復元の確認"), text, details)) return;
    // Straight from the copy: a "before restore" copy of the empty records would only
    // become the newest copy, the one offered the next time.
    QString error;
    if (!dm.replace_document_from(copy->path, &error)) {
        platform::show_error(nullptr, QStringLiteral("エラー"),
                             QStringLiteral("コピーから復元できませんでした。今回は空のデータで開始します。\n"
                                            "コピーは設定画面の「バックアップから復元」から、もう一度試せます。"),
                             QStringLiteral("理由: %1").arg(error));
    }
}

void tell_unwritable_folder(const QString& base) {
    platform::show_warning(nullptr, QStringLiteral("警告"),
                           QStringLiteral("データフォルダに書き込めません:\n%1\n\n"
                                          "記録を見ることはできますが、変更は保存できません。\n"
                                          "変更するときは、プログラムを閉じ、このフォルダに書き込めるようにしてから"
                                          "（読み取り専用の設定や、USBメモリの書き込み禁止を確かめてください）、"
                                          "もう一度起動してください。")
                               .arg(QDir::toNativeSeparators(get_data_dir(base))));
}

QString foreign_lock_host(const QLockFile& lock) {
    qint64 pid = 0;
    QString host, app_name;
    if (!lock.getLockInfo(&pid, &host, &app_name) || host.isEmpty()) return {};
    return host == QSysInfo::machineHostName() ? QString() : host;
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
    return run_application(app, program_dir, data_dir, data_folder_writable);
}

int run_application(QApplication& app, const QString& program_dir, const QString& data_dir,
                    const std::function<bool(const QString& base)>& writable) {
#if defined(SIGXFSZ)
    // A save past the file size limit (ulimit -f) fails and is told like any full
    // disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const DataLocation where =
        choose_data_location(program_dir.isEmpty() ? get_base_dir() : program_dir, data_dir, writable);
    const QString base = where.base;
    const QString moved_from = where.unwritable_folder;

    // One run per data folder: a lock whose holder has died is taken over.
    make_private_path(get_data_dir(base));
    QLockFile lock(QDir(get_data_dir(base)).absoluteFilePath(QStringLiteral("pta_data.lock")));
    lock.setStaleLockTime(0);
    // A lock synced from another computer says only that the records are open
    // there too: their changes are merged at each save, so the start goes on.
    QString other_host;
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError &&
        (other_host = foreign_lock_host(lock)).isEmpty()) {
        platform::show_warning(nullptr, QStringLiteral("警告"),
                               QStringLiteral("この記録はすでに別のKestrovaで開かれています。\n%1\n\n"
                                              "開いているKestrovaの画面を使ってください。")
                                   .arg(QDir::toNativeSeparators(get_data_dir(base))));
        return 1;
    }
    // Decrypted copies opened by another program: none left from a run that was
    // killed, and none left behind by this one, however it ends.
    platform::private_open::clean();
    struct CleanOnExit {
        ~CleanOnExit() { platform::private_open::clean(); }
    } clean_on_exit;

    DataManager dm(base, platform::store_clock());

    // Told before the password: a copy put back here may have one, asked for below
    // like any other (the empty records that replaced the damaged file have none).
    if (dm.load_problem()) tell_load_problem(dm);

    // Encrypted records are locked until the password (or the recovery sheet's key)
    // opens them.
    if (dm.is_locked() || dm.settings().is_password_enabled()) {
        const bool told = dm.load_problem().has_value();
        LoginWindow login(dm);
        login.show();
        app.exec();
        // Closed without the right password: end without writing anything.
        if (!login.authenticated) return 0;
        // An encrypted document is read only now: its problem is told now.
        if (!told && dm.load_problem()) tell_load_problem(dm);
    }
    // A sealed document older than one this computer has opened: asked before
    // anything is written; "no" ends the program as it found it.
    if (const std::optional<OlderDocument> older = DocumentAge(dm).older()) {
        if (!platform::ask_yes_no(nullptr, QStringLiteral("確認"), DocumentAge::question(*older))) return 0;
        DocumentAge(dm).open_anyway();
    }
    // A run over every file that a stopped program left half done.
    finish_pending_encryption(nullptr, dm);

    if (!moved_from.isEmpty()) {
        platform::show_warning(
            nullptr, QStringLiteral("警告"),
            QStringLiteral("プログラムのフォルダにデータを保存できません。\n%1\n\n代わりに次のフォルダを使います:\n%2")
                .arg(QDir::toNativeSeparators(moved_from), QDir::toNativeSeparators(get_data_dir(base))));
    }
    // A folder that cannot be written is told now, not at the first save an hour
    // later. Not again when the unreadable document's box already said nothing is saved.
    const bool saves_refused = dm.load_problem() && dm.load_problem()->set_aside_path.isEmpty();
    if (!saves_refused && !writable(base)) {
        tell_unwritable_folder(base);
    }

    PTAApp window(dm);
    window.show();
    if (!other_host.isEmpty()) {
        platform::show_info(&window, QStringLiteral("お知らせ"),
                            QStringLiteral("他のパソコン（%1）でも開かれています。変更は保存時に統合されます。")
                                .arg(other_host));
    }
    return app.exec();
}

}  // namespace kestrova
