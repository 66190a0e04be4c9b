/*
 * Lists changes that lost to a later change of the same item on another computer, and lets the
 * user put a replaced value back. The constructor takes the entries and builds the window; _fill()
 * makes one row per entry and stores its index into entries_, which _selected() uses to find the
 * entry again. Each change of row passes through _show_selected(), which sets the detail text and
 * the button. _put_back_selected() asks, writes through ConflictLog, tells the caller by
 * on_put_back_, then reads the log again and refills the table.
 */
#include "frames/settings/conflict_list_dialog.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

namespace {

// One line for a cell or a question: line breaks become " / ".
QString one_line(const QString& text) {
    QString t = text;
    // Done before the split, or each line of a Windows text would keep a trailing "\r". Blank
    // lines vanish: "a\r\n\r\nb" becomes "a / b".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(" / "));
}

// At most `n` characters (code points), then "…".
QString cut(const QString& text, int n) {
    // Counted in code points because a QString holds UTF-16: cutting there could split an emoji or
    // a rare kanji in two. The "…" comes on top of n.
    const QList<uint> cps = text.toUcs4();
    if (cps.size() <= n) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), n) + QStringLiteral("…");
}

// "2025-12-18T10:42:33.123456" -> "12/18 10:42".
QString short_time(const QString& stamp) {
    const QDate d = QDate::fromString(stamp.left(10), Qt::ISODate);
    // The time is taken from positions 11 to 15, so 16 characters are needed. Anything shorter or
    // without a valid date, such as "2025-12-18" alone, is shown unchanged.
    if (!d.isValid() || stamp.size() < 16) return stamp;
    return QStringLiteral("%1/%2 %3").arg(d.month()).arg(d.day()).arg(stamp.mid(11, 5));
}

// The replaced change, then the one kept: "12/18 10:40 → 10:42" (the day once when
// both are of one day).
QString times_text(const ConflictEntry& e) {
    // With neither time known, the time of logging stands in; with one known, only that one is
    // shown, and an arrow in front marks it as the kept change.
    if (e.lost_at.isEmpty() && e.kept_at.isEmpty()) return short_time(e.logged_at);
    if (e.kept_at.isEmpty()) return short_time(e.lost_at);
    if (e.lost_at.isEmpty()) return QStringLiteral("→ ") + short_time(e.kept_at);
    // The first ten characters are the date. Over midnight both days appear: "12/17 23:58 → 12/18
    // 00:03".
    const QString kept = e.lost_at.left(10) == e.kept_at.left(10) ? e.kept_at.mid(11, 5) : short_time(e.kept_at);
    return short_time(e.lost_at) + QStringLiteral(" → ") + kept;
}

// Gives "kind: name", or whichever of the two is there when the other is empty.
QString record_text(const ConflictEntry& e) {
    if (e.name.isEmpty()) return e.kind_label;
    return e.kind_label.isEmpty() ? e.name : e.kind_label + QStringLiteral(": ") + e.name;
}

QString computer(const QString& name) { return name.isEmpty() ? QStringLiteral("—") : name; }

}  // namespace

// The order must match the header labels set in the constructor. _fill() also counts on column 3
// being the kept value and column 4 the replaced one.
QStringList conflict_row_texts(const ConflictEntry& e) {
    return {times_text(e),           record_text(e),          e.field_label, one_line(e.kept_text),
            one_line(e.lost_text), computer(e.lost_on)};
}

// Reads as "(name)の(field)"; the kind stands in for a missing name. Used for the detail, the
// question and the notice, so all three name the entry alike.
QString conflict_subject(const ConflictEntry& e) {
    const QString who = e.name.isEmpty() ? e.kind_label : e.name;
    return who + QStringLiteral("の") + e.field_label;
}

ConflictListDialog::ConflictListDialog(QWidget* owner, DataManager& dm, ScreenHost& host,
                                       std::vector<ConflictEntry> entries, std::function<void()> on_put_back)
    : QDialog(owner), dm_(dm), host_(host), entries_(std::move(entries)), on_put_back_(std::move(on_put_back)) {
    setObjectName(QStringLiteral("conflict_list_dialog"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("競合の記録"));
    setMinimumSize(700, 440);
    theme::center_window(this, 860, 540);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(8);
    col->addWidget(theme::label(this, QStringLiteral("競合の記録"), 16, true));
    auto* hint = theme::label(this,
                              QStringLiteral("2台のパソコンで同じ項目が変更されたときは、後の変更が残ります。"
                                             "置き換わった値を選ぶと、その値に戻せます。"),
                              11, false, theme::SECONDARY_TEXT);
    hint->setWordWrap(true);
    col->addWidget(hint);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("conflict_table"));
    table_->setColumnCount(6);
    table_->setHeaderLabels({QStringLiteral("日時"), QStringLiteral("記録"), QStringLiteral("項目"),
                             QStringLiteral("残った値"), QStringLiteral("置き換わった値"), QStringLiteral("パソコン")});
    look::setup_table(table_, {130, 150, 120, 150, 150, 90}, 60);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setTextElideMode(Qt::ElideRight);
    // Covers mouse, keyboard and the selection _fill() makes, so the detail follows the current
    // row however it was chosen.
    connect(table_, &QTreeWidget::currentItemChanged, this, [this] { _show_selected(); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { _put_back_selected(); });
    col->addWidget(table_, 1);

    // The whole of the selected entry: its values may be longer than their cells.
    detail_ = theme::label(this, QString(), 11);
    detail_->setObjectName(QStringLiteral("conflict_detail"));
    // The values are text typed by users; left to guess the format, QLabel could take "<b>" in one
    // as markup instead of showing it.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the three lines _show_selected() writes at most before wrapping, so the table does
    // not jump when a shorter entry is chosen.
    detail_->setMinimumHeight(detail_->fontMetrics().lineSpacing() * 3);
    col->addWidget(detail_);
    why_not_ = theme::label(this, QString(), 11, false, theme::SECONDARY_TEXT);
    why_not_->setObjectName(QStringLiteral("conflict_why_not"));
    why_not_->setWordWrap(true);
    col->addWidget(why_not_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    put_back_ = look::button(this, QStringLiteral("↩️ この値に戻す"), QStringLiteral("put_back_button"), QSize(150, 32));
    connect(put_back_, &QPushButton::clicked, this, &ConflictListDialog::_put_back_selected);
    row->addWidget(put_back_);
    row->addStretch(1);
    auto* close = look::button(this, QStringLiteral("閉じる"), QStringLiteral("close_button"), QSize(110, 32),
                               look::ButtonKind::Secondary);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    col->addLayout(row);

    // Comes last because it ends in _show_selected(), which uses the labels and the button made
    // above. -1 stands for no entry to keep, so the first row is chosen.
    _fill(-1);
}

// keep_line is the `line` of the entry to select again; when no entry has it, the first row is
// selected.
void ConflictListDialog::_fill(int keep_line) {
    table_->clear();
    QTreeWidgetItem* first = nullptr;
    QTreeWidgetItem* kept = nullptr;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ConflictEntry& e = entries_[i];
        auto* item = new QTreeWidgetItem(conflict_row_texts(e));
        // The index ties the row to entries_, so whoever replaces entries_ must call _fill()
        // afterwards.
        item->setData(0, Qt::UserRole, qulonglong(i));
        item->setToolTip(0, QStringLiteral("置き換わった変更: %1\n残った変更: %2\n記録した日時: %3")
                                .arg(e.lost_at.isEmpty() ? QStringLiteral("—") : short_time(e.lost_at),
                                     e.kept_at.isEmpty() ? QStringLiteral("—") : short_time(e.kept_at),
                                     short_time(e.logged_at)));
        // Cells hold values on one line and may be elided; the tooltips of columns 3 and 4 give
        // the full value with its line breaks, the others repeat their cell.
        for (int c = 1; c < 6; ++c) item->setToolTip(c, c == 3 ? e.kept_text : c == 4 ? e.lost_text : item->text(c));
        // Greyed when this value cannot be put back.
        if (!e.restorable) item->setForeground(4, theme::color(theme::SECONDARY_TEXT));
        table_->addTopLevelItem(item);
        if (!first) first = item;
        if (e.line == keep_line) kept = item;
    }
    if (first) table_->setCurrentItem(kept ? kept : first);
    // Needed for an empty list: no row becomes current there, and this call clears the texts and
    // disables the button.
    _show_selected();
}

// Null when no row is current. The pointer leads into entries_ and is good only until that vector
// is replaced.
const ConflictEntry* ConflictListDialog::_selected() const {
    const QTreeWidgetItem* item = table_ ? table_->currentItem() : nullptr;
    if (!item) return nullptr;
    const size_t i = size_t(item->data(0, Qt::UserRole).toULongLong());
    return i < entries_.size() ? &entries_[i] : nullptr;
}

void ConflictListDialog::_show_selected() {
    const ConflictEntry* e = _selected();
    put_back_->setEnabled(e && e->restorable);
    if (!e) {
        detail_->clear();
        why_not_->clear();
        return;
    }
    // Builds one line such as "残った値（PC1、12/18 10:42）: text". Computer and time are each left out
    // when unknown, and the brackets go when both are.
    const auto side = [](const QString& label, const QString& on, const QString& at, const QString& value) {
        QStringList where;
        if (!on.isEmpty()) where << on;
        if (!at.isEmpty()) where << short_time(at);
        const QString tail = where.isEmpty() ? QString() : QStringLiteral("（") + where.join(QStringLiteral("、")) +
                                                               QStringLiteral("）");
        return label + tail + QStringLiteral(": ") + cut(one_line(value), 160);
    };
    QStringList lines{conflict_subject(*e)};
    lines << side(QStringLiteral("置き換わった値"), e->lost_on, e->lost_at, e->lost_text);
    // The kept line is left out only when the entry names no field and its kept value is just "—",
    // as it would tell nothing.
    if (!e->field.isEmpty() || e->kept_text != QStringLiteral("—"))
        lines << side(QStringLiteral("残った値"), e->kept_on, e->kept_at, e->kept_text);
    detail_->setText(lines.join(QLatin1Char('\n')));
    why_not_->setText(e->restorable ? QString() : e->why_not);
}

void ConflictListDialog::_put_back_selected() {
    const ConflictEntry* selected = _selected();
    // Checked here as well as on the button, because a double click on a row arrives without
    // passing through the button.
    if (!selected || !selected->restorable) return;
    // A copy, not the pointer: entries_ is replaced below while e is still needed for the notice
    // and for finding the row.
    const ConflictEntry e = *selected;
    const QString question = QStringLiteral("「%1」を「%2」に戻しますか？")
                                 .arg(conflict_subject(e), cut(one_line(e.lost_text), 60)) +
                             QStringLiteral("\n\n今の値「%1」に代わって保存され、他のパソコンにも伝わります。")
                                 .arg(cut(one_line(e.kept_text), 60));
    if (!platform::ask_yes_no(this, QStringLiteral("確認"), question)) return;
    QString error;
    // Declared outside the block so that the hold ends with the write, before any message box
    // opens.
    bool ok = false;
    {
        SaveErrorBoxHold hold(host_);  // a failed save is told below, once
        ok = ConflictLog(dm_).put_back(e, &error);
    }
    if (!ok) {
        platform::show_error(this, QStringLiteral("エラー"), QStringLiteral("元に戻せませんでした。\n") + error);
        return;
    }
    // The caller may pass no callback, and calling an empty std::function throws. It runs only
    // after a successful write.
    if (on_put_back_) on_put_back_();
    platform::show_notice(this, QStringLiteral("元に戻しました: ") + conflict_subject(e));
    // The entry now reads as already in place; the others as they stand now.
    QString read_error;
    std::vector<ConflictEntry> fresh = ConflictLog(dm_).entries(&read_error);
    // If the log cannot be read, the list already on screen stays instead of turning empty.
    if (read_error.isEmpty()) entries_ = std::move(fresh);
    // Looks the entry up by its `line`, since its index may differ in the list just read.
    _fill(e.line);
}

}  // namespace kestrova
