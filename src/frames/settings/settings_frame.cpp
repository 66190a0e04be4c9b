/*
 * Builds the settings screen from separate pages and keeps the list, the stack and the page vector
 * in step. The constructor runs _build, which creates the pages one by one and hands them to _add,
 * where each is wrapped in a scroll area and its two signals are connected. Choosing a row in the
 * list switches the stack by index. Changes come back as signals: settings_changed refreshes the
 * pages here, records_changed also refreshes the other screens and the window title.
 */
#include "frames/settings/settings_frame.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/settings/about_page.h"
#include "frames/settings/advance_page.h"
#include "frames/settings/backup_page.h"
#include "frames/settings/basic_info_page.h"
#include "frames/settings/committee_rules_page.h"
#include "frames/settings/fees_page.h"
#include "frames/settings/merge_page.h"
#include "frames/settings/output_page.h"
#include "frames/settings/password_page.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// Keys passed to app.refresh_frame by _refresh_everything. This screen has no entry, as its own
// pages are refreshed there directly.
const QStringList kOtherScreens = {QStringLiteral("home"),       QStringLiteral("member"),
                                   QStringLiteral("department"), QStringLiteral("event"),
                                   QStringLiteral("attendance"), QStringLiteral("minutes"),
                                   QStringLiteral("fees")};

// The list's width: its longest entry, "他のファイルから統合", at size 12 with room.
constexpr int kListWidth = 176;

}  // namespace

SettingsFrame::SettingsFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    _build();
}

void SettingsFrame::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 12);
    outer->setSpacing(0);
    outer->addLayout(look::header_row(this, QStringLiteral("⚙️ 設定")));
    outer->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("settings_sections"));
    list_->setAccessibleName(QStringLiteral("設定の項目"));
    list_->setFont(theme::font(12));
    list_->setFixedWidth(kListWidth);
    // Without a sideways bar an entry wider than kListWidth cannot be scrolled into view, so a
    // longer page name needs a larger width.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    row->addWidget(list_, 0);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("settings_pages"));
    row->addWidget(stack_, 1);
    outer->addLayout(row, 1);

    // The order of the list: what is set once, what is done once a year, the
    // records' safety, then the rest.
    basic_ = new BasicInfoPage(nullptr, dm, app);
    // Pages are created without a parent: the scroll area made in _add becomes the parent and
    // deletes the page with itself.
    _add(basic_);
    password_ = new PasswordPage(nullptr, dm, app);
    _add(password_);
    advance_ = new AdvancePage(nullptr, dm, app);
    _add(advance_);
    // No pointer is kept for a page that no method here calls by name; it is still refreshed
    // through pages_.
    _add(new CommitteeRulesPage(nullptr, dm, app));
    _add(new FeesPage(nullptr, dm, app));
    backup_ = new BackupPage(nullptr, dm, app);
    _add(backup_);
    _add(new MergePage(nullptr, dm, app));
    output_ = new OutputPage(nullptr, dm, app);
    _add(output_);
    about_ = new AboutPage(nullptr, dm, app);
    _add(about_);

    // A row number can serve as a stack index because _add appends to both: row 1 is the password
    // page in each.
    connect(list_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);
    list_->setCurrentRow(0);
}

void SettingsFrame::_add(SettingsPage* page) {
    page->finish();
    // Each page scrolls on its own, and only when it is taller than the window.
    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(page->objectName() + QStringLiteral("_scroll"));
    // Lets the page follow the size of the viewport. Otherwise wrapped texts and the closing
    // stretch would not adapt to the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from the list into the page's fields
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    // These three appends must stay together: current_page() uses the stack's index to look into
    // pages_, and the list's row selects in the stack.
    stack_->addWidget(scroll);
    list_->addItem(page->name());
    pages_.push_back(page);
    // The page that emits is refreshed as well, so a refresh() that itself emitted
    // settings_changed would call itself without end.
    connect(page, &SettingsPage::settings_changed, this, &SettingsFrame::refresh);
    connect(page, &SettingsPage::records_changed, this, &SettingsFrame::_refresh_everything);
}

void SettingsFrame::refresh() {
    for (SettingsPage* page : pages_) page->refresh();
}

void SettingsFrame::show_page(int index) { list_->setCurrentRow(index); }

// Null while the stack is empty, when currentIndex() is -1.
SettingsPage* SettingsFrame::current_page() const {
    const int i = stack_->currentIndex();
    return i >= 0 && i < int(pages_.size()) ? pages_[size_t(i)] : nullptr;
}

// This and the forwarders below need the page pointers that _build sets, which holds once the
// constructor has run.
const QStringList& SettingsFrame::year_choices() const { return basic_->year_choices(); }
void SettingsFrame::_save_basic() { basic_->_save_basic(); }
void SettingsFrame::_save_password() { password_->_save_password(); }
void SettingsFrame::_run_advance_year() { advance_->_run_advance_year(); }
void SettingsFrame::_manual_save() { backup_->_manual_save(); }
void SettingsFrame::_open_data_folder() { backup_->_open_data_folder(); }
void SettingsFrame::_export_member_pdf(pdf_generator::Mode mode) { output_->_export_member_pdf(mode); }
void SettingsFrame::_open_url(const QString& address) { about_->_open_url(address); }

// The pages here go first, then the screens in the order of kOtherScreens; the title then takes
// pta_name() from the settings.
void SettingsFrame::_refresh_everything() {
    refresh();
    for (const QString& key : kOtherScreens) app.refresh_frame(key);
    app.set_title_from_pta_name(dm.settings().get_settings().pta_name());
}

}  // namespace kestrova
