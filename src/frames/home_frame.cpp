#include "frames/home_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/emoji_pictures.h"
#include "frames/widgets/elided_text.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// An emoji drawn on a white disc, for an icon of the same hue as the blue it stands
// on (👤). Drawn at twice the size for sharp pictures on high-density screens.
QIcon disc_icon(const QString& emoji, int size) {
    const qreal ratio = 2.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setFont(theme::font(size * 12 / 26));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, emoji);
    p.end();
    return QIcon(pm);
}

}  // namespace

HomeFrame::HomeFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) { _build(); }

void HomeFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(30, 24, 30, 0);
    col->setSpacing(0);

    // Header: its texts are set by every refresh, so that a name saved on the
    // settings screen or put back by a restore shows at once.
    // Names can be long: cut with "…" rather than widen the screen past the window.
    // The emoji of the header's lines as their pictures (emoji_pictures.h), beside
    // texts without them: a text holding an emoji decodes its picture at every measure.
    const auto with_emoji = [this](const char* emoji, int px, QWidget* text) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(emoji::label(this, QString::fromUtf8(emoji), px));
        row->addWidget(text, 1);
        return row;
    };
    title_ = new ElidedLabel(QString(), this);
    title_->setFont(theme::font(24, true));
    title_->setObjectName(QStringLiteral("home_title"));
    col->addLayout(with_emoji("🏫", 24, title_));
    school_ = new ElidedLabel(QString(), this);
    school_->setFont(theme::font(13));
    theme::set_text_colour(school_, theme::SECONDARY_TEXT);
    school_->setObjectName(QStringLiteral("home_school"));
    col->addWidget(school_);
    col->addSpacing(4);
    date_ = theme::label(this, QString(), 12, false, theme::SECONDARY_TEXT);
    date_->setObjectName(QStringLiteral("home_date"));
    col->addLayout(with_emoji("📅", 12, date_));
    _refresh_header();

    // Counter cards.
    col->addSpacing(20);
    card_frame = new QWidget(this);
    card_frame->setObjectName(QStringLiteral("card_frame"));
    auto* grid = new QGridLayout(card_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    struct CardDef {
        const char* key;
        const char* icon;
        const char* text;
        const char* bg;
        bool disc;  // the icon on a white disc
    };
    // Measured (mean glyph luminance against the background): 👤 is lost on the blue
    // card and clear on a white disc; the other three read better on their own cards
    // than on white, so only 👤 gets the disc.
    const CardDef defs[] = {{"total_members", "👤", "会員数", theme::BLUE, true},
                            {"total_departments", "🏢", "専門部数", theme::ORANGE, false},
                            {"total_events", "📅", "イベント数", theme::GREEN, false},
                            {"total_minutes", "📝", "議事録数", theme::PURPLE, false}};
    for (int i = 0; i < 4; ++i) {
        auto* card = new QFrame(card_frame);
        card->setObjectName(QStringLiteral("card_") + QLatin1String(defs[i].key));
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 12px; }")
                                .arg(card->objectName(), theme::css(defs[i].bg)));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(0, 16, 0, 16);
        c->setSpacing(4);
        // The label reads "{icon} {name}"; an icon of the card's own hue (the blue 👤
        // on the blue card) sits on a white disc. The name stays white on the card.
        auto* title = new QWidget(card);
        title->setObjectName(QStringLiteral("title_") + QLatin1String(defs[i].key));
        title->setAccessibleName(QStringLiteral("%1 %2").arg(QString::fromUtf8(defs[i].icon), QString::fromUtf8(defs[i].text)));
        auto* title_row = new QHBoxLayout(title);
        title_row->setContentsMargins(0, 0, 0, 0);
        title_row->setSpacing(6);
        // The emoji's own colours are drawn; the text colour is the card's white all the same.
        auto* icon = emoji::label(title, QString::fromUtf8(defs[i].icon), 12);
        icon->setAlignment(Qt::AlignCenter);
        icon->setObjectName(QStringLiteral("card_icon"));
        icon->setFixedSize(26, 26);
        if (defs[i].disc)
            icon->setStyleSheet(
                QStringLiteral("QLabel#card_icon { color: white; background-color: white; border-radius: 13px; }"));
        auto* name = theme::label(title, QString::fromUtf8(defs[i].text), 12, false, "white");
        name->setObjectName(QStringLiteral("card_name"));
        title_row->addStretch(1);
        title_row->addWidget(icon);
        title_row->addWidget(name);
        title_row->addStretch(1);
        auto* number = theme::label(card, QStringLiteral("0"), 32, true, "white");
        number->setAlignment(Qt::AlignHCenter);
        number->setObjectName(QStringLiteral("count_") + QLatin1String(defs[i].key));
        c->addWidget(title);
        c->addWidget(number);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(8, 8, 8, 8);
        cell->addWidget(card);
        grid->addLayout(cell, 0, i);
        grid->setColumnStretch(i, 1);
        cards.insert(QLatin1String(defs[i].key), number);
    }
    col->addWidget(card_frame);
    col->addSpacing(20);

    // Upcoming events.
    col->addSpacing(8);
    col->addLayout(with_emoji("📌", 15, theme::label(this, QStringLiteral("直近のイベント"), 15, true)));
    col->addSpacing(4);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("event_scroll"));
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    // Rows cut their long texts instead: never a sideways scroll for one title.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border-radius: 6px; }").arg(theme::css("gray90")));
    event_frame = new QWidget;
    event_frame->setObjectName(QStringLiteral("event_frame"));
    event_frame->setStyleSheet(QStringLiteral("QWidget#event_frame { background: %1; }").arg(theme::css("gray90")));
    events_layout_ = new QVBoxLayout(event_frame);
    events_layout_->setContentsMargins(0, 0, 0, 0);
    events_layout_->setSpacing(0);
    events_layout_->addStretch(1);
    scroll->setWidget(event_frame);
    col->addWidget(scroll);
    col->addSpacing(12);

    // Quick access.
    col->addSpacing(8);
    col->addLayout(with_emoji("⚡", 15, theme::label(this, QStringLiteral("クイックアクセス"), 15, true)));
    col->addSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    struct Quick {
        const char* icon;
        const char* text;
        const char* key;
        bool disc;  // as on the cards: 👤 is lost on the blue button
    };
    const Quick quick[] = {{"👤", "会員追加", "member", true},
                           {"📅", "イベント追加", "event", false},
                           {"📝", "議事録追加", "minutes", false},
                           {"⚙️", "設定", "settings", false}};
    buttons->addSpacing(6);
    for (const auto& q : quick) {
        const QString full = QStringLiteral("%1 %2").arg(QString::fromUtf8(q.icon), QString::fromUtf8(q.text));
        auto* b = new QPushButton(this);
        b->setFont(theme::font(13));
        // The emoji as its picture, drawn once (emoji_pictures.h).
        emoji::set_button_text(b, QString::fromUtf8(q.icon), QString::fromUtf8(q.text), 13);
        b->setAccessibleName(full);
        if (q.disc) {
            // The picture carries the emoji; the name read out stays the whole text.
            b->setText(QString::fromUtf8(q.text));
            b->setIcon(disc_icon(QString::fromUtf8(q.icon), 22));
            b->setIconSize(QSize(22, 22));
            b->setAccessibleName(full);
        }
        b->setObjectName(QStringLiteral("quick_") + QLatin1String(q.key));
        b->setFixedSize(140, 40);
        b->setFont(theme::font(13));
        theme::style_primary_button(b);
        const QString key = QLatin1String(q.key);
        // 会員追加 opens the member screen's dialog for a new member, as it says.
        const bool adds = key == QLatin1String("member");
        connect(b, &QPushButton::clicked, this, [this, key, adds] {
            if (adds) {
                this->app.show_and_add(key);
            } else {
                this->app._show_frame(key);
            }
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addSpacing(20);
    col->addStretch(1);
}

void HomeFrame::_refresh_header() {
    const Settings settings = dm.settings().get_settings();
    const QString pta = settings.pta_name();
    title_->setText(pta.isEmpty() ? QStringLiteral("PTA名未設定") : pta);
    const QString school = settings.school_name();
    school_->setText(school);
    school_->setVisible(!school.isEmpty());
    date_->setText(platform::today().toString(QStringLiteral("yyyy年MM月dd日")));
}

void HomeFrame::refresh() {
    _refresh_header();
    const Summary s = dm.get_summary();
    const std::pair<const char*, int> counts[] = {{"total_members", s.total_members},
                                                  {"total_departments", s.total_departments},
                                                  {"total_events", s.total_events},
                                                  {"total_minutes", s.total_minutes}};
    for (const auto& [key, n] : counts) {
        if (QLabel* l = cards.value(QLatin1String(key))) l->setText(QString::number(n));
    }

    // Rebuild the event rows.
    while (events_layout_->count() > 0) {
        QLayoutItem* item = events_layout_->takeAt(0);
        if (item->widget()) delete item->widget();
        delete item;
    }
    const std::string today = platform::today().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const QString today_text = QString::fromStdString(today);
    int shown = 0;
    for (const Event& e : dm.events().get_events()) {
        if (e.date() < today_text) continue;
        auto* row = new QFrame(event_frame);
        row->setObjectName(QStringLiteral("event_row"));
        row->setStyleSheet(QStringLiteral("QFrame#event_row { background-color: white; border-radius: 8px; }"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(12, 6, 4, 6);
        r->setSpacing(0);
        auto* date = theme::label(row, e.date(), 11, false, theme::SECONDARY_TEXT);
        date->setFixedWidth(90);
        date->setObjectName(QStringLiteral("event_date"));
        r->addWidget(date);
        r->addSpacing(8);
        auto* title = new ElidedLabel(e.title(), row);
        title->setFont(theme::font(13));
        title->setObjectName(QStringLiteral("event_title"));
        r->addWidget(title);
        if (!e.location().isEmpty()) {
            r->addSpacing(8);
            r->addWidget(emoji::label(row, QStringLiteral("📍"), 11));
            auto* loc = new ElidedLabel(e.location(), row);
            loc->setFont(theme::font(11));
            theme::set_text_colour(loc, theme::SECONDARY_TEXT);
            loc->setObjectName(QStringLiteral("event_location"));
            r->addWidget(loc);
        }
        r->addStretch(1);
        auto* cell = new QWidget(event_frame);
        auto* cl = new QVBoxLayout(cell);
        cl->setContentsMargins(4, 3, 4, 3);
        cl->addWidget(row);
        events_layout_->addWidget(cell);
        if (++shown == 5) break;
    }
    if (shown == 0) {
        auto* none =
            theme::label(event_frame, QStringLiteral("直近のイベントはありません"), 13, false, theme::SECONDARY_TEXT);
        none->setObjectName(QStringLiteral("no_events"));
        none->setAlignment(Qt::AlignHCenter);
        none->setContentsMargins(0, 8, 0, 8);
        events_layout_->addWidget(none);
    }
    events_layout_->addStretch(1);
}

}  // namespace kestrova
