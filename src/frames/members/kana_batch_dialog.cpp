/*
 * Lists the parent and child names that have no kana yet, proposes a dictionary reading for each,
 * and stores the rows left checked. The constructor builds the whole table once, and each row
 * carries an index into entries_, which records the member id and which child, if any, the name
 * belongs to. Edits and ticks come back through itemChanged, which keeps the check marks and the
 * summary in step. The save button runs _save, then the callback, then closes the dialog.
 */
#include "frames/members/kana_batch_dialog.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/members/kana_suggest.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/kana.h"
#include "store/member_store.h"
#include "store/reading_dictionary.h"

namespace kestrova {

namespace {
// Holds the row's index in entries_, stored on the ColTake cell.
constexpr int EntryRole = Qt::UserRole;
// Both shown and tested: _update_summary finds the doubtful rows by comparing the cell text with
// this constant.
const QString NEEDS_CHECK = QStringLiteral("要確認");
}

KanaBatchDialog::KanaBatchDialog(QWidget* owner, DataManager& dm, std::function<void()> callback)
    : QDialog(owner), dm_(dm), callback_(std::move(callback)) {
    setObjectName(QStringLiteral("kana_batch_dialog"));
    // Closing destroys the dialog, so it must be created with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("ふりがなを一括推定"));
    setMinimumSize(560, 400);
    theme::center_window(this, 640, 540);
    _build();
}

void KanaBatchDialog::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(8);
    col->addWidget(theme::label(this, QStringLiteral("ふりがなの推定結果の確認"), 16, true));
    auto* hint = theme::label(this,
                              QStringLiteral("辞書による読みの候補です。辞書が確かな候補（名字や、読み方が一つの名前）だけに"
                                             "チェックを入れています。「要確認」の行は読みを確かめてからチェックしてください。"
                                             "ふりがな欄はダブルクリックで直せます。チェックした行だけを保存します。"),
                              12, false, "gray35");
    hint->setWordWrap(true);
    col->addWidget(hint);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("kana_table"));
    table_->setAccessibleName(QStringLiteral("ふりがなの一覧"));
    table_->setColumnCount(5);
    table_->setHeaderLabels({QStringLiteral("保存"), QStringLiteral("名前"), QStringLiteral("種別"),
                             QStringLiteral("ふりがな"), QStringLiteral("確認")});
    look::setup_table(table_, {44, 150, 130, 150}, 44);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // long names end in "…"
    table_->setTextElideMode(Qt::ElideRight);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);

    const ReadingDictionary& dictionary = reading_dictionary();
    // `child` is -1 for the parent, otherwise the position in m.children(); _save uses the same
    // number to write the reading back. A child's reading is looked up together with the parent's
    // name.
    auto add = [&](const Member& m, int child, const QString& name, const QString& kind) {
        const ReadingDictionary::Reading r =
            child < 0 ? dictionary.read(name) : dictionary.read_child(name, m.parent_name());
        // Three outcomes: a sure reading starts checked, an unsure one starts unchecked with the
        // mark, and an empty one starts unchecked without it.
        const bool doubtful = !r.text.isEmpty() && !r.sure;
        auto* item = new QTreeWidgetItem(QStringList{QString(), name, kind, r.text, doubtful ? NEEDS_CHECK : QString()});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setCheckState(ColTake, r.sure && !r.text.isEmpty() ? Qt::Checked : Qt::Unchecked);
        item->setForeground(ColCheck, theme::color(theme::ORANGE));
        // Taken before the push_back below, so it equals the slot the new entry gets: 0 for the
        // first row.
        item->setData(ColTake, EntryRole, int(entries_.size()));
        item->setSizeHint(ColName, QSize(0, 30));
        item->setToolTip(ColName, name);
        entries_.push_back({m.id(), child});
        table_->addTopLevelItem(item);
    };
    std::vector<Member> members = dm_.members().get_members();
    sort_by_reading(members);
    for (const Member& m : members) {
        // Parent and children are tested separately. A member whose parent has a kana but whose
        // second child has none yields one row, with child = 1.
        if (m.parent_kana().isEmpty() && !m.parent_name().trimmed().isEmpty())
            add(m, -1, m.parent_name(), QStringLiteral("保護者"));
        const std::vector<Child> kids = m.children();
        for (int i = 0; i < int(kids.size()); ++i) {
            if (kids[size_t(i)].kana.isEmpty() && !kids[size_t(i)].name.trimmed().isEmpty())
                add(m, i, kids[size_t(i)].name, QStringLiteral("お子さん（%1）").arg(m.parent_name()));
        }
    }
    // A reading typed in is meant to be saved.
    connect(table_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == ColKana) {
            // The two writes below would each emit itemChanged and run this slot again; blocked,
            // they lead to the single recount at the end.
            const QSignalBlocker block(table_);
            item->setCheckState(ColTake, item->text(ColKana).trimmed().isEmpty() ? Qt::Unchecked : Qt::Checked);
            item->setText(ColCheck, QString());  // the user's own reading
        }
        _update_summary();
    });
    col->addWidget(table_, 1);

    summary_ = theme::label(this, QString(), 12);
    summary_->setObjectName(QStringLiteral("kana_summary"));
    col->addWidget(summary_);
    _update_summary();

    const look::DialogButtons buttons = look::dialog_buttons(this, col);
    connect(buttons.save, &QPushButton::clicked, this, [this] {
        const int saved = _save();
        platform::show_info(this, QStringLiteral("完了"), QStringLiteral("%1件のふりがなを保存しました。").arg(saved));
        if (callback_) callback_();
        close();
    });
}

// Recounts from the rows each time, so no counter can drift. With two sure, two unsure and one
// empty reading it starts at 5 / 2 / 2 / 1; ticking an unsure row gives 5 / 3 / 1 / 1.
void KanaBatchDialog::_update_summary() {
    int chosen = 0, missing = 0, doubtful = 0;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        chosen += item->checkState(ColTake) == Qt::Checked;
        missing += item->text(ColKana).trimmed().isEmpty();
        doubtful += item->text(ColCheck) == NEEDS_CHECK && item->checkState(ColTake) != Qt::Checked;
    }
    summary_->setText(QStringLiteral("ふりがなのない名前: %1件 / 保存: %2件 / 要確認: %3件 / 候補なし: %4件")
                          .arg(table_->topLevelItemCount())
                          .arg(chosen)
                          .arg(doubtful)
                          .arg(missing));
}

// Returns the number of readings stored, not of members: a parent and one child of the same member
// count as 2 but go through one update_member call.
int KanaBatchDialog::_save() {
    // What each member gets, gathered first: a member's children are written as one list.
    struct Change {
        std::optional<QString> parent_kana;
        QHash<int, QString> child_kana;
    };
    QHash<QString, Change> changes;
    // QHash has no defined order, so this keeps the ids in table order, each once.
    QStringList order;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        // Normalized before the empty test, so a checked row whose text comes to nothing is
        // skipped.
        const QString kana = normalize_reading(item->text(ColKana));
        if (item->checkState(ColTake) != Qt::Checked || kana.isEmpty()) continue;
        const Entry& e = entries_[size_t(item->data(ColTake, EntryRole).toInt())];
        // Must precede the next line, where operator[] inserts the id.
        if (!changes.contains(e.member_id)) order << e.member_id;
        Change& c = changes[e.member_id];
        if (e.child < 0) c.parent_kana = kana;
        else c.child_kana.insert(e.child, kana);
    }
    int saved = 0;
    // Has to be a named local: a temporary would be destroyed before the loop starts.
    DataManager::DeferredSave one_write(dm_);
    for (const QString& id : order) {
        const Change& c = changes[id];
        // Fetched again because the table holds only what was read at opening; a member no longer
        // found is skipped and not counted.
        const Member m = dm_.members().get_member_by_id(id);
        if (!m) continue;
        MemberFields f;
        f.parent_kana = c.parent_kana;
        saved += c.parent_kana.has_value();
        if (!c.child_kana.isEmpty()) {
            std::vector<Child> kids = m.children();
            for (auto it = c.child_kana.constBegin(); it != c.child_kana.constEnd(); ++it) {
                // Drops a position past the end of the current list: with two children left, index
                // 2 is ignored.
                if (it.key() < int(kids.size())) {
                    kids[size_t(it.key())].kana = it.value();
                    ++saved;
                }
            }
            // The full list goes back, including the children without a new reading; it is set
            // only when a child row was taken.
            f.children = kids;
        }
        dm_.members().update_member(id, f);
    }
    return saved;
}

}  // namespace kestrova
