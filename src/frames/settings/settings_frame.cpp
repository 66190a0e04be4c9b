#include "frames/settings/settings_frame.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "frames/members/member_rows.h"
#include "frames/settings/advance_texts.h"
#include "frames/settings/backup_panel.h"
#include "frames/settings/committee_rules_panel.h"
#include "frames/settings/encryption_section.h"
#include "frames/settings/merge_section.h"
#include "frames/settings/fee_section.h"
#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "frames/widgets/ui_helpers.h"
#include "output/pdf_generator.h"
#include "platform/desktop.h"
#include "store/backups.h"
#include "store/data_manager.h"
#include "store/settings_store.h"
#include "store/member_store.h"
#include "store/department_store.h"
#include "store/school_year.h"
#include "version.h"

namespace kestrova {

using theme::label;

namespace {

// Secondary text: "gray35" reads at 6:1 or better on the page and the cards.
const char* const kGrey = "gray35";
// The status line's green and the links' blue, darkened from "#27AE60" and
// "#2E86AB" to reach 4.5:1 on the page and on the contact card.
const char* const kStatusGreen = "#196F3D";
const char* const kLinkBlue = "#1F6F8F";
// The advance button's orange and hover, darkened from "#E67E22"/"#CA6F1E" so
// that its white text reads at 4.5:1.
const char* const kAdvanceOrange = "#AF5B12";
const char* const kAdvanceOrangeHover = "#8F4A0E";

const QStringList kOtherScreens = {QStringLiteral("home"),       QStringLiteral("member"),
                                   QStringLiteral("department"), QStringLiteral("event"),
                                   QStringLiteral("attendance"), QStringLiteral("minutes"),
                                   QStringLiteral("fees")};

QLabel* wrapped(QWidget* parent, const QString& text, int px, const char* colour = nullptr) {
    QLabel* l = label(parent, text, px, false, colour);
    l->setWordWrap(true);
    return l;
}

// A flat button that looks like a link: it takes the keyboard and reads as a button.
QPushButton* link_button(QWidget* parent, const QString& text, const QString& object_name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(object_name);
    QFont f = theme::font(11);
    f.setUnderline(true);
    b->setFont(f);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0;"
                                    " text-align: left; }")
                         .arg(theme::css(kLinkBlue)));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    look::no_default(b);
    return b;
}

}  // namespace

SettingsFrame::SettingsFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    const int year = platform::today().year();
    for (int y = year - 2; y <= year + 2; ++y) year_choices_ << QString::number(y);
    _build();
}

void SettingsFrame::_section(QVBoxLayout* col, const QString& title) {
    col->addSpacing(16);
    col->addWidget(label(page_, title, 14, true, nullptr, Qt::AlignHCenter));
    auto* rule = new QFrame(page_);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(theme::css("gray70")));
    col->addWidget(rule);
    col->addSpacing(8);
}

void SettingsFrame::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 0);
    outer->setSpacing(0);
    outer->addLayout(look::header_row(this, QStringLiteral("⚙️ 設定")));
    outer->addSpacing(4);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settings_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#settings_scroll { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    page_ = new QWidget(scroll_);
    page_->setObjectName(QStringLiteral("settings_page"));
    page_->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(page_);
    col->setContentsMargins(0, 0, 12, 0);  // keeps the texts off the scroll bar
    col->setSpacing(4);
    scroll_->setWidget(page_);
    outer->addWidget(scroll_, 1);

    auto add_button_row = [&](std::initializer_list<QPushButton*> buttons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        for (QPushButton* b : buttons) row->addWidget(b);
        row->addStretch(1);
        col->addLayout(row);
    };

    // 1. Basic information.
    _section(col, QStringLiteral("🏫 PTA基本情報"));
    col->addWidget(label(page_, QStringLiteral("PTA名（例: ○○小学校PTA）"), 12));
    pta_name_ = text_entry(page_, QStringLiteral("pta_name_entry"), QStringLiteral("○○小学校PTA"));
    col->addWidget(pta_name_);
    col->addSpacing(4);
    col->addWidget(label(page_, QStringLiteral("学校名"), 12));
    school_name_ = text_entry(page_, QStringLiteral("school_name_entry"), QStringLiteral("○○小学校"));
    col->addWidget(school_name_);
    col->addSpacing(4);
    // A caption of 100 px and a menu of 100 px on one line; the row is returned so
    // that a hint can follow the menu.
    auto menu_row = [&](const QString& caption, QComboBox* menu, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* text = label(page_, caption, 12);
        text->setFixedWidth(100);
        row->addWidget(text);
        menu->setObjectName(QLatin1String(name));
        menu->setFixedWidth(100);
        menu->setFont(theme::font(12));
        row->addWidget(menu);
        col->addLayout(row);
        return row;
    };
    year_menu_ = new QComboBox(page_);
    year_menu_->addItems(year_choices_);
    menu_row(QStringLiteral("現在の年度:"), year_menu_, "year_menu")->addStretch(1);
    col->addSpacing(4);
    // The month the school year (年度) begins in: April in nearly every school.
    start_month_ = new QComboBox(page_);
    start_month_->setAccessibleName(QStringLiteral("年度の開始月"));
    for (int m = 1; m <= 12; ++m) start_month_->addItem(QStringLiteral("%1月").arg(m));
    start_month_->setCurrentIndex(kDefaultSchoolYearStartMonth - 1);
    {
        QHBoxLayout* row = menu_row(QStringLiteral("年度の開始月:"), start_month_, "start_month_menu");
        row->addSpacing(8);
        row->addWidget(label(page_, QStringLiteral("（通常は4月。年度での絞り込みに使います）"), 11, false, kGrey));
        row->addStretch(1);
    }
    col->addSpacing(6);
    auto* save_basic = look::button(page_, QStringLiteral("基本情報を保存"), QStringLiteral("save_basic_button"),
                                    QSize(160, 32));
    connect(save_basic, &QPushButton::clicked, this, &SettingsFrame::_save_basic);
    add_button_row({save_basic});

    // 2. Password.
    _section(col, QStringLiteral("🔒 パスワード設定"));
    col->addWidget(wrapped(page_,
                           QStringLiteral("パスワードを設定するとソフト起動時に認証が必要になります。\n"
                                          "空白で保存するとパスワード保護が解除されます。"),
                           11, kGrey));
    col->addSpacing(4);
    const auto password_entry = [&](const char* name, const QString& placeholder) {
        QLineEdit* e = text_entry(page_, QLatin1String(name), placeholder);
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));  // "●"
        return e;
    };
    col->addWidget(label(page_, QStringLiteral("新しいパスワード"), 12));
    password_ = password_entry("password_entry", QStringLiteral("（空白でパスワード解除）"));
    col->addWidget(password_);
    col->addSpacing(4);
    col->addWidget(label(page_, QStringLiteral("パスワード確認"), 12));
    password_confirm_ = password_entry("password_confirm_entry", QStringLiteral("もう一度入力"));
    col->addWidget(password_confirm_);
    col->addSpacing(4);
    password_status_ = label(page_, QString(), 11);
    password_status_->setObjectName(QStringLiteral("password_status"));
    col->addWidget(password_status_);
    col->addSpacing(4);
    auto* save_password = look::button(page_, QStringLiteral("パスワードを保存"),
                                       QStringLiteral("save_password_button"), QSize(160, 32));
    connect(save_password, &QPushButton::clicked, this, &SettingsFrame::_save_password);
    add_button_row({save_password});

    // Records encrypted at rest, with the password.
    _section(col, QStringLiteral("🔐 データの暗号化"));
    encryption_ = new EncryptionSection(page_, dm);
    col->addWidget(encryption_);

    // 3. School-year advance.
    _section(col, QStringLiteral("📅 年度更新"));
    col->addWidget(wrapped(page_,
                           QStringLiteral("年度更新を行うと以下が自動実行されます：\n"
                                          "  • 全児童の学年を1つ上げる（例: 3年 → 4年）\n"
                                          "  • 6年生は卒業としてリストから除外\n"
                                          "  • 全員の児童が卒業した保護者は退会扱い（非表示）\n"
                                          "  • 役職（会長・副会長・部長）を一般会員にリセット\n"
                                          "\n"
                                          "⚠️ 実行前に必ずデータを保存・バックアップしてください。"),
                           11, kGrey));
    col->addSpacing(6);
    auto* advance = look::button(page_, QStringLiteral("🔄 年度更新を実行"), QStringLiteral("advance_button"),
                                 QSize(180, 32));
    theme::style_button(advance, QString::fromLatin1(kAdvanceOrange), QString::fromLatin1(kAdvanceOrangeHover));
    connect(advance, &QPushButton::clicked, this, &SettingsFrame::_run_advance_year);
    add_button_row({advance});

    _section(col, QStringLiteral("🗳️ 委員選出のルール"));
    committee_rules_ = new CommitteeRulesPanel(page_, dm);
    col->addWidget(committee_rules_);
    _section(col, QStringLiteral("💴 会費"));
    col->addWidget(new FeeSection(page_, dm, app));

    // Restoring a copy: undoes a mistaken advance without a file manager.
    _section(col, QStringLiteral("🗂 バックアップから復元"));
    backups_ = new BackupPanel(page_, dm, app);
    backups_->setObjectName(QStringLiteral("backup_panel"));
    connect(backups_, &BackupPanel::restored, this, &SettingsFrame::_refresh_everything);
    col->addWidget(backups_);

    // Another computer's copy, brought by hand.
    _section(col, QStringLiteral("🔀 他のファイルから統合"));
    auto* merge_section = new MergeSection(page_, dm, app);
    merge_section->setObjectName(QStringLiteral("merge_section"));
    connect(merge_section, &MergeSection::merged, this, &SettingsFrame::_refresh_everything);
    col->addWidget(merge_section);

    // 4. Data.
    _section(col, QStringLiteral("💾 データ管理"));
    col->addWidget(label(page_, QStringLiteral("データ保存場所:"), 12));
    // One line cut in the middle: a path has no spaces to wrap at.
    data_path_ = new ElidedLabel(QString(), page_, Qt::ElideMiddle);
    data_path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    data_path_->setObjectName(QStringLiteral("data_path"));
    data_path_->setFont(theme::font(10));
    data_path_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kGrey)));
    data_path_->setMaximumWidth(600);
    col->addWidget(data_path_);
    col->addSpacing(6);
    auto* save_now = look::button(page_, QStringLiteral("💾 今すぐ保存"), QStringLiteral("save_now_button"),
                                  QSize(130, 32));
    connect(save_now, &QPushButton::clicked, this, &SettingsFrame::_manual_save);
    auto* open_folder = look::button(page_, QStringLiteral("📁 データフォルダを開く"),
                                     QStringLiteral("open_folder_button"), QSize(160, 32),
                                     look::ButtonKind::Secondary);
    connect(open_folder, &QPushButton::clicked, this, &SettingsFrame::_open_data_folder);
    add_button_row({save_now, open_folder});

    // 5. PDF.
    _section(col, QStringLiteral("📄 PDF出力"));
    col->addWidget(label(page_, QStringLiteral("会員名簿をPDF出力できます。"), 11, false, kGrey));
    col->addSpacing(4);
    auto* pdf_print = look::button(page_, QStringLiteral("🖨️ 会員名簿（印刷用）"), QStringLiteral("pdf_print_button"),
                                   QSize(180, 32));
    connect(pdf_print, &QPushButton::clicked, this, [this] { _export_member_pdf(pdf_generator::Mode::print); });
    auto* pdf_share = look::button(page_, QStringLiteral("📤 会員名簿（共有用）"), QStringLiteral("pdf_share_button"),
                                   QSize(180, 32));
    connect(pdf_share, &QPushButton::clicked, this, [this] { _export_member_pdf(pdf_generator::Mode::share); });
    add_button_row({pdf_print, pdf_share});

    // 6. Version.
    _section(col, QStringLiteral("ℹ️ バージョン情報"));
    QLabel* version_line = label(page_, QStringLiteral("Kestrova  ver ") + QLatin1String(version()), 13, true);
    version_line->setObjectName(QStringLiteral("settings_version"));
    col->addWidget(version_line);
    col->addWidget(label(page_, QStringLiteral("Brindlemoor にて無料配布"), 11, false, kGrey));

    // 7. The two cards.
    _section(col, QStringLiteral("📋 プライバシーポリシー・ソフト情報"));
    const auto card = [&](const char* name, const char* fill, const QString& title, const QString& text) {
        QFrame* c = look::panel(page_, QLatin1String(name), fill, 10);
        auto* inner = new QVBoxLayout(c);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(6);
        inner->addWidget(label(c, title, 12, true));
        inner->addWidget(wrapped(c, text, 11, "gray20"));
        col->addWidget(c);
        col->addSpacing(10);
        return inner;
    };
    card("data_card", "#EAF4FB", QStringLiteral("🔒  データ管理について"),
         QStringLiteral("・本ソフトに入力したデータはすべてお使いのパソコン内にのみ保存されます。\n"
                        "・インターネットへのデータ送信・外部サーバーへの保存は一切行いません。\n"
                        "・入力内容の管理・バックアップはご利用者ご自身の責任で行ってください。"));
    QVBoxLayout* contact = card("contact_card", "#EAFAF1", QStringLiteral("📬  お問い合わせ・ご依頼"),
                                QStringLiteral("本ソフト以外にも、利用したいソフトの開発も承っています。\n"
                                               "お気軽にご相談ください。"));
    QWidget* contact_card = contact->parentWidget();
    const auto link_row = [&](const QString& mark, QPushButton* link) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(label(contact_card, mark, 11));
        row->addWidget(link);
        row->addStretch(1);
        contact->addLayout(row);
    };
    const QString email = QString::fromLatin1(MAKER_CONTACT.email);
    auto* mail = link_button(contact_card, email, QStringLiteral("mail_link"));
    connect(mail, &QPushButton::clicked, this, [this, email] { _open_url(QStringLiteral("mailto:") + email); });
    link_row(QStringLiteral("✉  "), mail);
    auto* web = link_button(contact_card, QStringLiteral("Brindlemoor"), QStringLiteral("web_link"));
    connect(web, &QPushButton::clicked, this, [this] { _open_url(QString::fromLatin1(MAKER_CONTACT.web)); });
    link_row(QStringLiteral("🌐  "), web);

    col->addSpacing(8);
    col->addStretch(1);
}

void SettingsFrame::refresh() {
    const Settings s = dm.settings().get_settings();
    pta_name_->setText(s.pta_name());
    school_name_->setText(s.school_name());
    _show_year(s.current_year().value_or(platform::today().year()));
    start_month_->setCurrentIndex(s.school_year_start_month() - 1);
    if (auto* fees = page_->findChild<FeeSection*>()) fees->refresh();
    if (s.password_enabled()) {
        password_status_->setText(QStringLiteral("✅ パスワード保護: 有効"));
        password_status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kStatusGreen)));
    } else {
        password_status_->setText(QStringLiteral("🔓 パスワード保護: 無効"));
        password_status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kGrey)));
    }
    data_path_->set_full_text(QDir::toNativeSeparators(dm.path()));
    committee_rules_->refresh();
    password_->clear();
    password_confirm_->clear();
    encryption_->refresh();
    backups_->refresh();
}

void SettingsFrame::_show_year(int year) {
    // A stored year outside the five choices is shown (and saved back) as it is; the
    // extra entry lasts only while it is the stored year.
    while (year_menu_->count() > year_choices_.size()) {
        for (int i = 0; i < year_menu_->count(); ++i) {
            if (!year_choices_.contains(year_menu_->itemText(i))) {
                year_menu_->removeItem(i);
                break;
            }
        }
    }
    const QString text = QString::number(year);
    int index = year_choices_.indexOf(text);
    if (index < 0) {
        index = 0;
        while (index < year_menu_->count() && year_menu_->itemText(index).toInt() < year) ++index;
        year_menu_->insertItem(index, text);
    }
    year_menu_->setCurrentIndex(index);
}

void SettingsFrame::_save_basic() {
    const QString pta = pta_name_->text().trimmed();
    SettingsFields fields;
    fields.pta_name = pta;
    fields.school_name = school_name_->text().trimmed();
    fields.current_year = year_menu_->currentText().toInt();
    // Written only when changed, so that a document of an April school keeps its form.
    const int start_month = start_month_->currentIndex() + 1;
    if (start_month != dm.settings().get_settings().school_year_start_month()) fields.school_year_start_month = start_month;
    dm.settings().update_settings(fields);
    app.set_title_from_pta_name(pta);
    platform::show_info(this, QStringLiteral("完了"), QStringLiteral("基本情報を保存しました"));
}

void SettingsFrame::_save_password() {
    // Passwords are taken exactly as typed: no trimming.
    const QString first = password_->text();
    const QString second = password_confirm_->text();
    if (first.isEmpty() && second.isEmpty()) {
        // The password wraps the key of encrypted records: it goes only after them.
        if (dm.is_encrypted()) {
            platform::show_warning(this, QStringLiteral("エラー"),
                                   QStringLiteral("データが暗号化されているため、\nパスワード保護は解除できません。\n"
                                                  "先に「データの暗号化」のチェックを外して、\n"
                                                  "暗号化を解除してください。"));
            return;
        }
        if (platform::ask_yes_no(this, QStringLiteral("確認"), QStringLiteral("パスワード保護を解除しますか？"))) {
            dm.settings().set_password(QString());
            refresh();
            platform::show_info(this, QStringLiteral("完了"), QStringLiteral("パスワード保護を解除しました"));
        }
        return;
    }
    if (first != second) {
        platform::show_warning(this, QStringLiteral("エラー"), QStringLiteral("パスワードが一致しません"));
        return;
    }
    if (first.toUcs4().size() < 4) {  // characters, not UTF-16 units
        platform::show_warning(this, QStringLiteral("エラー"), QStringLiteral("パスワードは4文字以上にしてください"));
        return;
    }
    // Refused only when the data key of encrypted records could not be wrapped anew;
    // a failed save is told by the main window, as for every change.
    if (!dm.settings().set_password(first) && !dm.settings().check_password(first)) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("パスワードを変更できませんでした。\n今までのパスワードのままです。"));
        return;
    }
    refresh();
    // Encrypted records cannot be opened by editing the document: the sheet opens them.
    platform::show_info(this, QStringLiteral("完了"),
                        dm.is_encrypted()
                            ? QStringLiteral("パスワードを設定しました。\n次回起動時から認証が必要です。\n"
                                             "※パスワードを忘れた場合は、ログイン画面の「回復キーで開く」から\n"
                                             "回復キーの用紙のキーで記録を開けます。")
                            : QStringLiteral("パスワードを設定しました。\n次回起動時から認証が必要です。\n"
                                             "※パスワードを忘れた場合はdataフォルダのpta_data.jsonを\n"
                                             "テキストエディタで開き、password_enabledをfalseにしてください。"));
}

void SettingsFrame::_run_advance_year() {
    const int year = dm.settings().get_settings().current_year().value_or(dm.current_calendar_year());
    // A second run moves every child up again: ask once more before it.
    const QString made_today = dm.advance_made_today();
    if (!made_today.isEmpty() &&
        !platform::ask_yes_no(this, QStringLiteral("年度更新の確認"), advance_second_run_text(made_today, year)))
        return;
    const AdvancePreview preview = dm.preview_advance_year();
    const int active = int(dm.members().get_members(true).size());
    if (!platform::ask_yes_no(this, QStringLiteral("年度更新の確認"), advance_confirmation_text(year, active, preview)))
        return;

    // The advance cannot be undone in place: a copy of the records comes first, and
    // without it nothing is changed.
    QString error;
    const std::optional<QString> copy = backups::write_backup(dm, backups::Kind::BeforeAdvance, &error);
    if (!copy) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("年度更新の前にデータのコピーを作れなかったため、年度更新を中止しました。\n"
                                            "理由: %1")
                                 .arg(error));
        return;
    }
    const backups::BackupInfo copy_info = backups::read_backup_info(*copy);

    int advanced = 0;
    QStringList retired;
    {
        // Members and year reach the file together, in one write.
        DataManager::DeferredSave once(dm);
        const AdvanceResult result = dm.advance_year();
        advanced = int(result.advanced.size());
        for (const Member& m : result.retired) retired << m.parent_name();
        SettingsFields fields;
        fields.current_year = year + 1;
        dm.settings().update_settings(fields);
    }
    const AdvanceReport report = advance_completion_report(
        advanced, retired,
        QStringLiteral("%1（%2）").arg(copy_info.when_text(), backups::kind_label(copy_info.kind)));
    if (report.details.isEmpty()) {
        platform::show_info(this, QStringLiteral("年度更新完了"), report.text);
    } else {
        platform::show_info(this, QStringLiteral("年度更新完了"), report.text, report.details);
    }
    refresh();
    app.refresh_frame(QStringLiteral("home"));
    app.refresh_frame(QStringLiteral("member"));
}

void SettingsFrame::_manual_save() { shortcuts::save_now(this, dm, app); }

void SettingsFrame::_open_data_folder() {
    const QString folder = QFileInfo(dm.path()).absolutePath();
    if (platform::desktop().open_path(folder)) return;
    // The way a macOS desktop opens a folder; no shell, not waited for.
    if (platform::desktop().start_program(QStringLiteral("open"), {folder})) return;
    platform::show_info(this, QStringLiteral("フォルダパス"), QDir::toNativeSeparators(folder));
}

void SettingsFrame::_export_member_pdf(pdf_generator::Mode mode) {
    const OutputResult r =
        pdf_generator::export_member_list_pdf(members_for_documents(dm, true), dm.departments().get_departments(), dm.settings().get_settings(), mode, this);
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

void SettingsFrame::_open_url(const QString& address) {
    if (!platform::desktop().open_url(QUrl(address)))
        platform::show_info(this, QStringLiteral("リンク"), address);
}

void SettingsFrame::_refresh_everything() {
    refresh();
    for (const QString& key : kOtherScreens) app.refresh_frame(key);
    app.set_title_from_pta_name(dm.settings().get_settings().pta_name());
}

}  // namespace kestrova
