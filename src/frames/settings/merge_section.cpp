/*
 * Merges a chosen data file into the open records, and opens the log of values that earlier merges
 * did not keep. _choose gets the path and merge_file does the rest: it refuses the open file
 * itself, computes a preview, asks for consent in MergePreviewDialog, writes a backup and then
 * merges. A failure at one of these steps ends the run with a message, and the merge comes last so
 * that the earlier exits leave the records alone. Both a merge and a value put back from the
 * conflict list emit merged.
 */
#include "frames/settings/merge_section.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <optional>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/document_watch.h"
#include "frames/screen_host.h"
#include "frames/settings/conflict_list_dialog.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/backups.h"
#include "store/conflict_log.h"

namespace kestrova {

namespace {

QString what_text(MergeRow::What w) {
    switch (w) {
    case MergeRow::What::Added: return QStringLiteral("追加");
    case MergeRow::What::Changed: return QStringLiteral("変更");
    case MergeRow::What::Deleted: return QStringLiteral("削除");
    }
    return {};
}

}  // namespace

QString missing_files_text(const QStringList& missing) {
    if (missing.isEmpty()) return {};
    constexpr int kShown = 5;
    QStringList lines = missing.mid(0, kShown);
    // With 7 missing files the first 5 are listed and this line says 2 more; with exactly 5 it is
    // left out.
    if (missing.size() > kShown) lines << QStringLiteral("ほか %1件").arg(missing.size() - kShown);
    return QStringLiteral("見つからないファイル（統合しても表示されません）: \n") + lines.join(QLatin1Char('\n'));
}

QStringList merge_preview_counts(const std::vector<MergeRow>& rows) {
    QStringList order;
    QHash<QString, std::array<int, 3>> counts;
    for (const MergeRow& r : rows) {
        // QHash has no dependable order, so order remembers each kind when it first turns up and
        // the output follows the rows.
        if (!counts.contains(r.kind_label)) {
            order << r.kind_label;
            counts[r.kind_label] = {0, 0, 0};
        }
        // The enum value is the index, so Added, Changed and Deleted must stay 0, 1 and 2 to match
        // the order in the text below. Two added rows and one deleted row of a kind give {2, 0,
        // 1}.
        ++counts[r.kind_label][size_t(r.what)];
    }
    QStringList out;
    for (const QString& label : order) {
        const auto& c = counts[label];
        out << QStringLiteral("%1: 追加 %2件・変更 %3件・削除 %4件").arg(label).arg(c[0]).arg(c[1]).arg(c[2]);
    }
    return out;
}

MergePreviewDialog::MergePreviewDialog(QWidget* owner, const QString& file, const std::vector<MergeRow>& rows,
                                       const QStringList& missing_files)
    : QDialog(owner) {
    setObjectName(QStringLiteral("merge_preview_dialog"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("他のファイルから統合"));
    setMinimumSize(560, 380);
    theme::center_window(this, 680, 480);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(8);
    col->addWidget(theme::label(this, QStringLiteral("統合する内容の確認"), 16, true));
    auto* source = theme::label(this, QDir::toNativeSeparators(file), 11, false, "gray35");
    source->setObjectName(QStringLiteral("merge_source"));
    source->setWordWrap(true);
    col->addWidget(source);
    auto* counts = theme::label(this, merge_preview_counts(rows).join(QLatin1Char('\n')), 12, true);
    counts->setObjectName(QStringLiteral("merge_counts"));
    col->addWidget(counts);

    auto* table = new QTreeWidget(this);
    table->setObjectName(QStringLiteral("merge_table"));
    table->setColumnCount(3);
    table->setHeaderLabels({QStringLiteral("種類"), QStringLiteral("内容"), QStringLiteral("名前")});
    look::setup_table(table, {90, 70}, 36);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideRight);
    for (const MergeRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.kind_label, what_text(r.what), r.name});
        // A long name is cut with an ellipsis and the table cannot scroll sideways, so the tooltip
        // is where it can be read in full.
        item->setToolTip(2, r.name);
        table->addTopLevelItem(item);
    }
    col->addWidget(table, 1);
    if (!missing_files.isEmpty()) {
        // The records come in; the pictures and files they name were not beside the
        // chosen file, so the officer knows before, not when a photo shows blank.
        // A darker orange than theme::ORANGE: 5.6:1 on the dialog's gray92.
        auto* missing = theme::label(this, missing_files_text(missing_files), 11, false, "#8F4A0E");
        missing->setObjectName(QStringLiteral("merge_missing_files"));
        missing->setWordWrap(true);
        missing->setTextFormat(Qt::PlainText);
        missing->setToolTip(missing_files.join(QLatin1Char('\n')));
        col->addWidget(missing);
    }
    col->addWidget(theme::label(this,
                                QStringLiteral("統合の前に、今のデータを「統合前」のコピーとして残します。"), 11,
                                false, "gray35"));

    const look::DialogButtons buttons = look::dialog_buttons(this, col);
    buttons.save->setText(QStringLiteral("統合する"));
    buttons.save->setObjectName(QStringLiteral("merge_confirm"));
    connect(buttons.save, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

MergeSection::MergeSection(QWidget* parent, DataManager& dm, ScreenHost& app)
    : QWidget(parent), dm_(dm), app_(app) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* hint = theme::label(this,
                              QStringLiteral("別のパソコンのデータ（USBメモリのコピーなど）を、記録ごとに今のデータへ"
                                             "統合します。新しく変更された方が残ります。"),
                              11, false, "gray35");
    hint->setWordWrap(true);
    col->addWidget(hint);
    auto* button = look::button(this, QStringLiteral("🔀 他のファイルから統合…"), QStringLiteral("merge_file_button"),
                                QSize(200, 32));
    connect(button, &QPushButton::clicked, this, &MergeSection::_choose);
    // The values a merge did not keep (changed on two computers at once), and
    // putting one back.
    auto* log = look::button(this, QStringLiteral("📋 競合の記録…"), QStringLiteral("conflict_log_button"),
                             QSize(150, 32), look::ButtonKind::Secondary);
    connect(log, &QPushButton::clicked, this, &MergeSection::show_conflicts);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addWidget(log);
    row->addStretch(1);
    col->addLayout(row);
}

void MergeSection::show_conflicts() {
    QString error;
    std::vector<ConflictEntry> entries = ConflictLog(dm_).entries(&error);
    // An unreadable log must be told apart from an empty one, so the error is tested before the
    // entries.
    if (!error.isEmpty()) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("競合の記録を読み込めませんでした。"), error);
        return;
    }
    if (entries.empty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("競合した変更はまだありません。"));
        return;
    }
    // Putting a value back changes the records just as a merge does, so it is announced with the
    // same signal. exec() blocks, which lets the dialog live on the stack and use this section
    // throughout.
    ConflictListDialog dialog(this, dm_, app_, std::move(entries), [this] { Q_EMIT merged(); });
    dialog.exec();
}

void MergeSection::_choose() {
    const QStringList files = platform::desktop().open_file_names(
        this, QStringLiteral("統合するファイルを選択"),
        QStringLiteral("データファイル (*.json);;すべてのファイル (*)"));
    // One file is merged at a time: the first of the selection. An empty list ends here without a
    // message.
    if (!files.isEmpty()) merge_file(files.first());
}

void MergeSection::merge_file(const QString& file) {
    // Canonical paths resolve links and relative parts, so the open file is recognised even when
    // it was reached by another route.
    if (QFileInfo(file).canonicalFilePath() == QFileInfo(dm_.path()).canonicalFilePath()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("今開いているデータと同じファイルです。"));
        return;
    }
    QString error;
    QStringList missing;
    // Three results are possible: no value means the file could not be read, an empty list means
    // it brings nothing new, and rows go to the preview. Missing pictures or files do not stop the
    // merge; the preview just lists them.
    const auto rows = dm_.preview_merge_file(file, &error, &missing);
    if (!rows) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("このファイルは読み込めません。"), error);
        return;
    }
    if (rows->empty()) {
        platform::show_info(this, QStringLiteral("確認"), QStringLiteral("取り込む変更はありません。"));
        return;
    }
    MergePreviewDialog preview(this, file, *rows, missing);
    if (preview.exec() != QDialog::Accepted) return;

    std::optional<std::vector<MergeRow>> result;
    {
        // This screen tells of a failed write itself.
        SaveErrorBoxHold hold(app_);
        // The preview promises this copy, so without it the merge does not start. It has to come
        // before merge_files, or it would already contain the merged records.
        if (!backups::write_backup(dm_, backups::Kind::BeforeMerge, &error)) {
            platform::show_error(this, QStringLiteral("エラー"),
                                 QStringLiteral("統合前のコピーを作れなかったため、統合しませんでした。"), error);
            return;
        }
        // The result is kept outside the block because the notice below sums up what the merge
        // returned, not the rows of the preview.
        result = dm_.merge_files({file}, &error);
    }
    if (!result) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("統合できませんでした。今のデータはそのまま残っています。"), error);
        return;
    }
    // Emitted before the notice, and only after a successful merge.
    Q_EMIT merged();
    platform::show_notice(this, QStringLiteral("統合しました: ") + merge_rows_summary(*result));
}

}  // namespace kestrova
