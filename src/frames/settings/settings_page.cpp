/*
 * Gives the settings pages a common column and the parts to fill it with. A derived page adds
 * headings, wrapped texts and button rows from top to bottom, and finish() closes the column
 * afterwards.
 */
#include "frames/settings/settings_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/theme.h"

namespace kestrova {

SettingsPage::SettingsPage(QWidget* parent, DataManager& dm, ScreenHost& app, const QString& name,
                           const char* object_name)
    : QWidget(parent), dm(dm), app(app), name_(name) {
    setObjectName(QLatin1String(object_name));
    setAutoFillBackground(false);
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(0, 0, 12, 8);  // keeps the texts off a scroll bar
    col_->setSpacing(4);
}

// Call once, after the last part, since anything added later would land below the stretch. It asks
// the virtual fills_height(), so it has to run after the derived constructor.
void SettingsPage::finish() {
    if (!fills_height()) col_->addStretch(1);
}

void SettingsPage::heading(const QString& title) {
    // The first heading sits 4 px from the top; later ones find items in the column and get 16 px.
    col_->addSpacing(col_->count() == 0 ? 4 : 16);
    col_->addWidget(theme::label(this, title, 14, true, nullptr, Qt::AlignHCenter));
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(theme::css("gray70")));
    col_->addWidget(rule);
    col_->addSpacing(8);
}

void SettingsPage::add_button_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch(1);
    col_->addLayout(row);
}

QLabel* SettingsPage::wrapped(const QString& text, int pixel_size, const char* colour) {
    QLabel* l = theme::label(this, text, pixel_size, false, colour);
    l->setWordWrap(true);
    return l;
}

}  // namespace kestrova
