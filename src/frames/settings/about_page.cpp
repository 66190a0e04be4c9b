/*
 * Builds the page once, in the constructor: the version lines first, then two coloured cards
 * stacked in the page's column. The `card` lambda hands back a card's inner layout, so the contact
 * card can receive its link rows after its text. A click on either link goes through `_open_url`,
 * which passes the address to the desktop and shows it in a box if that fails.
 */
#include "frames/settings/about_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "version.h"

namespace kestrova {

using theme::label;

namespace {

// The links' blue, darkened from "#2E86AB" to reach 4.5:1 on the contact card.
const char* const kLinkBlue = "#1F6F8F";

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
    // Fixed in both directions keeps the button at the size of its text, so a click beside the
    // link does not open it.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    look::no_default(b);
    return b;
}

}  // namespace

AboutPage::AboutPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("このソフトについて"), "about_page") {
    heading(QStringLiteral("ℹ️ バージョン情報"));
    QLabel* version_line = label(this, QStringLiteral("Kestrova  ver ") + QLatin1String(version()), 13, true);
    version_line->setObjectName(QStringLiteral("settings_version"));
    col()->addWidget(version_line);
    col()->addWidget(label(this, QStringLiteral("Brindlemoor にて無料配布"), 11, false, kSettingsGrey));

    heading(QStringLiteral("📋 プライバシーポリシー・ソフト情報"));
    const auto card = [&](const char* name, const char* fill, const QString& title, const QString& text) {
        QFrame* c = look::panel(this, QLatin1String(name), fill, 10);
        auto* inner = new QVBoxLayout(c);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(6);
        inner->addWidget(label(c, title, 12, true));
        QLabel* body = label(c, text, 11, false, "gray20");
        body->setWordWrap(true);
        inner->addWidget(body);
        col()->addWidget(c);
        col()->addSpacing(10);
        return inner;
    };
    card("data_card", "#EAF4FB", QStringLiteral("🔒  データ管理について"),
         QStringLiteral("・本ソフトに入力したデータはすべてお使いのパソコン内にのみ保存されます。\n"
                        "・インターネットへのデータ送信・外部サーバーへの保存は一切行いません。\n"
                        "・入力内容の管理・バックアップはご利用者ご自身の責任で行ってください。"));
    QVBoxLayout* contact = card("contact_card", "#EAFAF1", QStringLiteral("📬  お問い合わせ・ご依頼"),
                                QStringLiteral("本ソフト以外にも、利用したいソフトの開発も承っています。\n"
                                               "お気軽にご相談ください。"));
    // The inner layout was created on the card, so its parent widget is the card itself. The marks
    // and links need that parent to lie inside the card and be destroyed with it.
    QWidget* contact_card = contact->parentWidget();
    const auto link_row = [&](const QString& mark, QPushButton* link) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(label(contact_card, mark, 11));
        row->addWidget(link);
        // The stretch takes the rest of the width, which keeps the mark and its link together at
        // the left.
        row->addStretch(1);
        contact->addLayout(row);
    };
    const QString email = QString::fromLatin1(MAKER_CONTACT.email);
    auto* mail = link_button(contact_card, email, QStringLiteral("mail_link"));
    // `email` is captured by value because the click comes long after the constructor's local is
    // gone. The mailto: scheme makes the desktop choose a mail program instead of a browser.
    connect(mail, &QPushButton::clicked, this, [this, email] { _open_url(QStringLiteral("mailto:") + email); });
    link_row(QStringLiteral("✉  "), mail);
    auto* web = link_button(contact_card, QStringLiteral("Brindlemoor"), QStringLiteral("web_link"));
    connect(web, &QPushButton::clicked, this, [this] { _open_url(QString::fromLatin1(MAKER_CONTACT.web)); });
    link_row(QStringLiteral("🌐  "), web);
}

void AboutPage::_open_url(const QString& address) {
    // The box shows the address just as it was passed in, so the user can still read it when no
    // program opens it.
    if (!platform::desktop().open_url(QUrl(address)))
        platform::show_info(this, QStringLiteral("リンク"), address);
}

}  // namespace kestrova
