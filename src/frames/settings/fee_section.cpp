/*
 * Edits the yearly fee and the optional extra amount for later children, and writes both to the
 * store in one call. refresh fills the fields from the settings, once at construction and again at
 * each show, so the widgets are just a working copy. _save goes the other way: it parses and
 * checks the texts, stores the amounts, then has the fees screen refreshed.
 */
#include "frames/settings/fee_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/fees.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {

// Whole yen, up to ten million: more than any PTA asks of a family.
QLineEdit* yen_entry(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(theme::font(12));
    e->setFixedWidth(120);
    e->setAlignment(Qt::AlignRight);
    // The entry owns its validator. An unfinished text such as an empty field can still stand in
    // the entry, which is why _save parses and checks the amount again.
    e->setValidator(new QIntValidator(0, 10'000'000, e));
    return e;
}

}  // namespace

FeeSection::FeeSection(QWidget* parent, DataManager& dm, ScreenHost& app) : QWidget(parent), dm_(dm), app_(app) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QLabel* note = label(this,
                         QStringLiteral("1世帯あたりの年会費です。0円のときは会費管理を使いません。\n"
                                        "児童の人数で集める場合は、第2子以降の1人あたりの金額も入力します。"),
                         11, false, theme::SECONDARY_TEXT);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    QLabel* caption = label(this, QStringLiteral("年会費（1世帯）:"), 12);
    caption->setFixedWidth(150);
    row->addWidget(caption);
    per_family_ = yen_entry(this, "fee_per_family_entry");
    per_family_->setAccessibleName(QStringLiteral("年会費（1世帯）"));
    row->addWidget(per_family_);
    row->addSpacing(4);
    row->addWidget(label(this, QStringLiteral("円"), 12));
    row->addStretch(1);
    col->addLayout(row);

    auto* child_row = new QHBoxLayout;
    child_row->setSpacing(0);
    per_child_on_ = new QCheckBox(QStringLiteral("第2子以降は1人あたり:"), this);
    per_child_on_->setObjectName(QStringLiteral("fee_per_child_check"));
    per_child_on_->setFont(theme::font(12));
    per_child_on_->setFixedWidth(150);
    child_row->addWidget(per_child_on_);
    per_child_ = yen_entry(this, "fee_per_child_entry");
    per_child_->setAccessibleName(QStringLiteral("第2子以降の1人あたりの加算額"));
    child_row->addWidget(per_child_);
    child_row->addSpacing(4);
    child_row->addWidget(label(this, QStringLiteral("円を加算"), 12));
    child_row->addStretch(1);
    col->addLayout(child_row);
    // The amount can be typed only while its box is ticked; unticking leaves the text in place but
    // disabled.
    connect(per_child_on_, &QCheckBox::toggled, per_child_, &QWidget::setEnabled);
    col->addSpacing(6);

    auto* save = look::button(this, QStringLiteral("会費設定を保存"), QStringLiteral("save_fee_button"), QSize(160, 32));
    connect(save, &QPushButton::clicked, this, &FeeSection::_save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch(1);
    col->addLayout(buttons);
    refresh();
}

void FeeSection::showEvent(QShowEvent* e) {
    // Amounts typed but not saved are replaced by the stored ones when the section is shown again.
    refresh();
    QWidget::showEvent(e);
}

void FeeSection::refresh() {
    const FeeSettings f = fee_settings(dm_.settings().get_settings());
    per_family_->setText(QString::number(f.per_family));
    per_child_on_->setChecked(f.per_later_child.has_value());
    per_child_->setText(f.per_later_child ? QString::number(*f.per_later_child) : QString());
    // Needed besides the toggled connection: setChecked sends no signal when the state stays the
    // same. A new box is unticked, so with no stored amount the first refresh would otherwise
    // leave the entry enabled.
    per_child_->setEnabled(f.per_later_child.has_value());
}

void FeeSection::_save() {
    bool ok = false;
    // An empty text makes ok false and is refused, while 0 passes because it means that fees are
    // not used.
    const long long per_family = per_family_->text().trimmed().toLongLong(&ok);
    if (!ok || per_family < 0) {
        platform::show_warning(this, QStringLiteral("入力エラー"), QStringLiteral("年会費を0以上の整数（円）で入力してください"));
        return;
    }
    std::optional<long long> per_child;
    // Unticked, per_child stays empty and whatever is left in the disabled entry is ignored.
    // Ticked with 0, it holds 0, which is not the same as having no amount.
    if (per_child_on_->isChecked()) {
        const long long v = per_child_->text().trimmed().toLongLong(&ok);
        if (!ok || v < 0) {
            platform::show_warning(this, QStringLiteral("入力エラー"),
                                   QStringLiteral("第2子以降の金額を0以上の整数（円）で入力してください"));
            return;
        }
        per_child = v;
    }
    // Reached once both amounts have passed, so a bad second amount never leaves the first one
    // saved alone.
    dm_.fees().update_fee_settings(per_family, per_child);
    app_.refresh_frame(QStringLiteral("fees"));
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("会費設定を保存しました"));
}

}  // namespace kestrova
