#include "frames/document_watch.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include "platform/desktop.h"

namespace kestrova {

namespace {

QString merged_notice(const QString& summary) {
    return QStringLiteral("他のパソコンでの変更を取り込みました: ") + summary;
}

}  // namespace

QString replaced_text(const MergeNotice& notice) {
    QStringList lines;
    if (!notice.replaced.isEmpty()) {
        lines << QStringLiteral("このパソコンで保存した次の変更は、他のパソコンでその後に行われた変更に置き換わりました。");
        for (const QString& l : notice.replaced) lines << QStringLiteral("・") + l;
    }
    if (!notice.deletions.isEmpty()) {
        if (!lines.isEmpty()) lines << QString();
        lines << QStringLiteral("削除と変更が重なった記録:");
        for (const QString& l : notice.deletions) lines << QStringLiteral("・") + l;
    }
    // Only replaced values are logged: a deleted record does not come back from there.
    if (!notice.replaced.isEmpty()) {
        lines << QString()
              << QStringLiteral("置き換わる前の値は、「設定」の「競合の記録」から元に戻せます。");
    }
    return lines.join(QLatin1Char('\n'));
}

QString merge_rows_summary(const std::vector<MergeRow>& rows) {
    QStringList order;
    QHash<QString, int> counts;
    for (const MergeRow& r : rows) {
        if (!counts.contains(r.kind_label)) order << r.kind_label;
        ++counts[r.kind_label];
    }
    QStringList parts;
    for (const QString& label : order) parts << QStringLiteral("%1 %2件").arg(label).arg(counts[label]);
    return parts.join(QStringLiteral("、"));
}

DocumentWatch::DocumentWatch(QWidget* window, DataManager& dm, std::function<void()> refresh)
    : QObject(window), window_(window), dm_(dm), refresh_(std::move(refresh)),
      watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this)) {
    setObjectName(QStringLiteral("document_watch"));
    // A sync client writes in steps (a temporary file, then a rename): wait for quiet.
    settle_->setObjectName(QStringLiteral("document_watch_settle"));
    settle_->setSingleShot(true);
    settle_->setInterval(500);
    connect(settle_, &QTimer::timeout, this, [this] { merge_when_idle(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_->start(); });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_->start(); });
    watch_paths();

    // Told after the operation that saved has returned, so that the screens it
    // came from are not rebuilt under it.
    dm_.set_merged_handler([this](const MergeNotice& notice) {
        QTimer::singleShot(0, this, [this, notice] {
            if (refresh_) refresh_();
            if (!notice.summary.isEmpty()) platform::show_notice(window_, merged_notice(notice.summary));
            // This officer's own saved work that another change replaced is said apart,
            // in a box, never only in the passing notice.
            if (!notice.replaced.isEmpty() || !notice.deletions.isEmpty()) {
                platform::show_warning(window_, QStringLiteral("他のパソコンの変更"), replaced_text(notice));
            }
        });
    });
    QTimer::singleShot(0, this, [this] { check_conflict_copies(); });
}

DocumentWatch::~DocumentWatch() { dm_.set_merged_handler({}); }

void DocumentWatch::watch_paths() {
    const QString dir = QFileInfo(dm_.path()).absolutePath();
    if (QFileInfo(dir).isDir() && !watcher_->directories().contains(dir)) watcher_->addPath(dir);
    // A file replaced by a rename is a new file: watched again each time.
    if (QFileInfo(dm_.path()).isFile() && !watcher_->files().contains(dm_.path())) watcher_->addPath(dm_.path());
}

bool DocumentWatch::idle() const {
    return !asking_ && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void DocumentWatch::merge_when_idle() {
    if (!idle()) {
        settle_->start(1000);  // asked again once the dialog is closed
        return;
    }
    settle_->setInterval(500);
    watch_paths();
    dm_.merge_from_disk();
    check_conflict_copies();
}

void DocumentWatch::check_conflict_copies() {
    if (!idle()) {
        settle_->start(1000);
        return;
    }
    QStringList fresh;
    for (const QString& p : dm_.conflict_copies()) {
        if (!asked_.contains(p)) fresh << p;
    }
    if (fresh.isEmpty()) return;
    for (const QString& p : fresh) asked_.insert(p);
    QStringList names;
    for (const QString& p : fresh) names << QStringLiteral("・") + QFileInfo(p).fileName();
    asking_ = true;
    const bool yes = platform::ask_yes_no(
        window_, QStringLiteral("競合コピーの統合"),
        QStringLiteral("同期ソフトが残した競合コピーが見つかりました。\n%1\n\n"
                       "これらの変更を記録に統合しますか？\n統合したコピーは backups フォルダに移します。")
            .arg(names.join(QLatin1Char('\n'))));
    asking_ = false;
    if (!yes) return;  // asked again at the next start
    QString error;
    const auto rows = dm_.merge_conflict_copies(fresh, &error);
    if (!rows) {
        platform::show_error(window_, QStringLiteral("エラー"), QStringLiteral("競合コピーを統合できませんでした。"),
                             error);
        return;
    }
    if (refresh_) refresh_();
    if (!rows->empty()) platform::show_notice(window_, merged_notice(merge_rows_summary(*rows)));
}

}  // namespace kestrova
