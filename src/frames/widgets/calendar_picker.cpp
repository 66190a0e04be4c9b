/*
 * Turns typed or clicked input into a valid date. DateEntry keeps the last accepted date in date_
 * beside the text on show, and the two may differ while the text is not a date. Typed text goes
 * through parse_date_text() on Enter, on loss of focus and when the value is asked for; a failure
 * marks the field and leaves date_ alone. The button opens a CalendarPopup on date_, which redraws
 * its grid month by month and passes the chosen day back through a callback before it closes. A
 * form that must not take an older date for a mistyped one calls accept_or_warn() before get().
 */
#include "frames/widgets/calendar_picker.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "platform/desktop.h"

namespace kestrova {

namespace {

// Seven columns with a spacing of 1 make the grid 7 * 34 + 6 = 244 wide. Its height follows the
// month: six week rows take 24 + 6 * 30 + 6 = 210.
constexpr int kCellWidth = 34;
constexpr int kHeaderHeight = 24;
constexpr int kDayHeight = 30;

// Index 0 is Monday, one less than Qt's day number.
const char* const kWeekdayNames[7] = {"月", "火", "水", "木", "金", "土", "日"};

}  // namespace

// Returns a date that exists, or nothing. "２０２５／６／１" becomes "2025/6/1" and gives 1 June 2025;
// "2025-6/1" fails because the second separator must repeat the first.
std::optional<QDate> parse_date_text(const QString& text) {
    // Full-width digits and separators, as a Japanese input method types them,
    // become ASCII; so do the dashes an input method offers for "-" (ー, −, ‐).
    QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    // Runs after the normalization, which has already made ASCII of the full-width hyphen and
    // turned the half-width long vowel mark into U+30FC, so both end up as "-" too.
    for (QChar& c : t) {
        if (c == u'\u30FC' || c == u'\u2212' || c == u'\u2010' || c == u'\u2011') c = u'-';
    }
    // ASCII digits only: \d would also take other scripts' digits. One separator,
    // "-" or "/", used twice.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})")));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    // Group 2 is the separator, hence 1, 3 and 4. With four digits at most, toInt() cannot
    // overflow.
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!d.isValid()) return std::nullopt;  // 2025-02-30, month 13, year 0000 ...
    return d;
}

// Empty or blank input gets a plain request for a date; other text is quoted back. It goes in
// through a single arg(), so a "%1" the user typed is shown as it stands.
QString date_error_text(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return QStringLiteral("日付を入力してください。\n例: 2025-06-01");
    return QStringLiteral("「%1」は日付として正しくありません。\n"
                          "2025-06-01 のように、年-月-日の形で実在する日付を入力してください。")
        .arg(t);
}

// Zero-padded in year, month, day order whatever the locale, and readable by parse_date_text() for
// years 1 to 9999.
QString format_date(const QDate& date) {
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// ---------------------------------------------------------------------------
// CalendarPopup

QColor CalendarPopup::weekday_color(int day_of_week) {
    // Takes Qt's numbering, Monday 1 to Sunday 7, so callers with a column index from 0 add 1.
    if (day_of_week == Qt::Saturday) return theme::color("#1a56cc");
    // #cc1a1a read at 4.1:1 on the panel's gray86; this red at 4.75:1.
    if (day_of_week == Qt::Sunday) return theme::color("#b71c1c");
    return theme::color("gray15");
}

CalendarPopup::CalendarPopup(QWidget* owner, std::optional<QDate> initial, Callback callback)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      cursor_(initial && initial->isValid() ? *initial : platform::today()),
      callback_(std::move(callback)) {
    setObjectName(QStringLiteral("calendarPopup"));
    // Closing also deletes the popup, so whoever creates it need not, and must not use it after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::color("gray92"));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    // The window takes the size its contents ask for and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("calendarPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#calendarPanel { background-color: %1; border: 1px solid %2;"
                                        " border-radius: 10px; }")
                             .arg(theme::css("gray86"), theme::css("gray70")));
    outer->addWidget(panel);

    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);

    auto* nav = new QHBoxLayout();
    nav->setSpacing(0);
    auto make_nav = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(28, 28);
        b->setFont(theme::font(13));
        theme::style_primary_button(b);
        // Appended to the existing sheet, since setStyleSheet() replaces the old one and would
        // drop the button's colours.
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton { padding: 0px; }"));
        return b;
    };
    QPushButton* prev = make_nav(QStringLiteral("◀"), "calendarPrev");
    QPushButton* next = make_nav(QStringLiteral("▶"), "calendarNext");
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("calendarTitle"));
    title_->setFont(theme::font(13, true));
    // A fixed width keeps the title from shifting between the arrows when the month goes from one
    // digit to two.
    title_->setFixedWidth(140);
    title_->setAlignment(Qt::AlignCenter);
    nav->addWidget(prev);
    nav->addStretch(1);
    nav->addWidget(title_);
    nav->addStretch(1);
    nav->addWidget(next);
    col->addLayout(nav);
    connect(prev, &QPushButton::clicked, this, &CalendarPopup::_prev_month);
    connect(next, &QPushButton::clicked, this, &CalendarPopup::_next_month);

    // Holds nothing but the month's cells, so _draw() can clear it without touching the arrows,
    // the title or the today button.
    grid_host_ = new QWidget(this);
    grid_host_->setObjectName(QStringLiteral("calendarMonth"));
    col->addWidget(grid_host_, 0, Qt::AlignHCenter);

    auto* today_btn = new QPushButton(QStringLiteral("今日"), this);
    today_btn->setObjectName(QStringLiteral("calendarToday"));
    today_btn->setFixedHeight(28);
    today_btn->setFont(theme::font(13));
    theme::style_primary_button(today_btn);
    col->addWidget(today_btn);
    // Asks for today's date at the click, so a popup left open past midnight still picks the right
    // day.
    connect(today_btn, &QPushButton::clicked, this, [this] { _choose(platform::today()); });

    // Leaving the program (another application takes the focus) closes the popup
    // like a click outside it does.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // The visibility test leaves alone a popup that is not yet shown or already closed.
        if (s != Qt::ApplicationActive && isVisible()) close();
    });

    _draw();
}

// Rebuilds the whole month of cursor_. Old cells are deleted outright, which works because the
// arrows that lead here lie outside the grid and a day button's click does not redraw.
void CalendarPopup::_draw() {
    // Remove the cells of the previous drawing.
    qDeleteAll(grid_host_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // A widget holds one layout at a time, so the old one has to go before the new grid is made.
    delete grid_host_->layout();

    title_->setText(QStringLiteral("%1年 %2月").arg(cursor_.year(), 4, 10, QLatin1Char('0')).arg(cursor_.month()));

    grid_ = new QGridLayout(grid_host_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(1);

    for (int c = 0; c < 7; ++c) {
        auto* l = new QLabel(QString::fromUtf8(kWeekdayNames[c]), grid_host_);
        l->setObjectName(QStringLiteral("weekday%1").arg(c + 1));
        l->setFixedSize(kCellWidth, kHeaderHeight);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(theme::font(11, true));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, weekday_color(c + 1));
        l->setPalette(p);
        grid_->addWidget(l, 0, c);
    }

    const QDate first(cursor_.year(), cursor_.month(), 1);
    // Counts the blank cells before day 1, and the rows round up to whole weeks. June 2025 starts
    // on a Sunday: lead 6, 30 days, (6 + 30 + 6) / 7 = 6 rows. A 28-day February starting on a
    // Monday needs (0 + 28 + 6) / 7 = 4.
    const int lead = first.dayOfWeek() - 1;  // Monday first, whatever the locale
    const int days = first.daysInMonth();
    week_rows_ = (lead + days + 6) / 7;
    const QDate today = platform::today();

    for (int i = 0; i < week_rows_ * 7; ++i) {
        const int row = 1 + i / 7;
        const int column = i % 7;
        // In June 2025, with lead 6, cell 6 gives day 1 in the Sunday column of the first row, and
        // cell 36 gives 31, past the month's end and so blank.
        const int day = i - lead + 1;
        if (day < 1 || day > days) {
            // Blank cells have a day's size, so a column or row keeps its measure where days are
            // missing.
            auto* empty = new QWidget(grid_host_);
            empty->setFixedSize(kCellWidth, kDayHeight);
            grid_->addWidget(empty, row, column);
            continue;
        }
        const QDate d(cursor_.year(), cursor_.month(), day);
        QString fill = QStringLiteral("white");
        QString fg = weekday_color(column + 1).name();
        bool bold = false;
        // Tested before today, so the cursor's colours win when both fall on one day. After a
        // change of month the cursor is on the 1st, which is then the highlighted day.
        if (d == cursor_) {
            fill = QString::fromLatin1(theme::BLUE);
            fg = QStringLiteral("white");
            bold = true;
        } else if (d == today) {
            fill = QStringLiteral("#E8F4FD");
            bold = true;
        }
        auto* b = new QPushButton(QString::number(day), grid_host_);
        b->setObjectName(QStringLiteral("day%1").arg(day));
        b->setAccessibleName(format_date(d));
        b->setFixedSize(kCellWidth, kDayHeight);
        b->setFont(theme::font(11, bold));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                        " border-radius: 6px; padding: 0px; }"
                                        "QPushButton:hover { background-color: %3; color: white; }")
                             .arg(theme::css(fill), theme::css(fg), theme::css(theme::BLUE)));
        connect(b, &QPushButton::clicked, this, [this, d] { _choose(d); });
        grid_->addWidget(b, row, column);
    }
}

void CalendarPopup::_prev_month() {
    // Goes to the 1st before stepping, so the day is not clipped in a shorter month; addMonths()
    // also crosses the year, from January 2025 to December 2024. The owner's date stays as it was
    // until a day is chosen.
    cursor_ = QDate(cursor_.year(), cursor_.month(), 1).addMonths(-1);
    _draw();
}

void CalendarPopup::_next_month() {
    cursor_ = QDate(cursor_.year(), cursor_.month(), 1).addMonths(1);
    _draw();
}

void CalendarPopup::_choose(const QDate& d) {
    if (chosen_) return;  // a second click queued behind the first must not choose twice
    chosen_ = true;
    // The callback runs before close(), while the popup still exists, and with chosen_ already
    // set, so a choice made from within it is ignored.
    if (callback_) callback_(d);
    close();
}

void CalendarPopup::place() {
    // Settles the size first, because the limit below needs the final width().
    adjustSize();
    QWidget* owner = parentWidget();
    if (owner) {
        const QPoint top_left = owner->mapToGlobal(QPoint(0, 0));
        QScreen* s = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        int x = top_left.x();
        if (s) {
            const QRect g = s->geometry();
            // Keeps 10 pixels free at the screen's right edge: on a screen from 0 to 1920, a popup
            // 270 wide starts at 1640 at the latest. g.x() makes this hold on a second monitor
            // too.
            x = std::min(x, g.x() + g.width() - width() - 10);
        }
        move(x, top_left.y() + owner->height() + 2);
    }
    show();
}

// Escape closes without the callback, so the owner keeps its date.
void CalendarPopup::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// DateEntry

DateEntry::DateEntry(QWidget* parent, std::optional<QDate> initial, Qt::WindowFlags flags)
    : QFrame(parent, flags), date_(initial && initial->isValid() ? *initial : platform::today()) {
    setObjectName(QStringLiteral("dateEntry"));
    setAutoFillBackground(false);  // transparent: the dialog's background shows through

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("dateEntryText"));
    entry_->setAccessibleName(QStringLiteral("日付"));  // a form may name it more closely
    entry_->setFixedWidth(130);
    entry_->setFixedHeight(32);
    entry_->setFont(theme::font(13));
    entry_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    entry_->setText(format_date(date_));
    // Lets eventFilter() see the field lose focus, which accepts the text without Enter.
    entry_->installEventFilter(this);
    // The red border that marks a date which does not exist.
    entry_->setStyleSheet(QStringLiteral("QLineEdit[invalid=\"true\"] { border: 2px solid %1; border-radius: 4px; }")
                              .arg(theme::css(theme::ERROR_TEXT)));
    connect(entry_, &QLineEdit::returnPressed, this, [this] { _accept_text(); });
    // The mark goes as soon as the text is a date again.
    connect(entry_, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Typing can lift the mark but does not set it, so a half-typed date is not flagged. date_
        // is left alone here until the text is accepted.
        if (invalid_ && parse_date_text(t)) _mark(false);
    });

    button_ = new QPushButton(QStringLiteral("📅"), this);
    button_->setObjectName(QStringLiteral("dateEntryButton"));
    button_->setFixedSize(36, 32);
    button_->setFont(theme::font(16));
    theme::style_primary_button(button_);
    button_->setStyleSheet(button_->styleSheet() + QStringLiteral("QPushButton { padding: 0px; }"));
    connect(button_, &QPushButton::clicked, this, &DateEntry::open_popup);

    row->addWidget(entry_);
    row->addWidget(button_);
    row->addStretch(1);
}

// Takes over the typed text first, so a date still being edited counts. If the text is no date,
// the field is marked and the last accepted date is returned: with 2025-06-01 accepted and
// "2025-02-30" typed, the result is "2025-06-01".
QString DateEntry::get() {
    _accept_text();
    return format_date(date_);
}

bool DateEntry::accept_or_warn() {
    if (_accept_text()) return true;
    platform::show_warning(window(), QStringLiteral("入力エラー"), date_error_text(entry_->text()));
    // Returns the user to the field with its text selected, ready to be typed over.
    entry_->setFocus();
    entry_->selectAll();
    return false;
}

// Text that is no date is ignored: the old date, the text on show and the mark stay.
void DateEntry::set(const QString& value) {
    if (const auto d = parse_date_text(value)) _set_date(*d);
}

void DateEntry::set(const QDate& value) {
    if (value.isValid()) set(format_date(value));
}

// Unlike _accept_text(), also rewrites the field in the standard form, replacing whatever was
// typed. The text is set before the mark is lifted.
void DateEntry::_set_date(const QDate& d) {
    date_ = d;
    entry_->setText(format_date(d));
    _mark(false);
}

bool DateEntry::_accept_text() {
    if (const auto d = parse_date_text(entry_->text())) {
        date_ = *d;  // the typed form stays on show
        _mark(false);
        return true;
    }
    // Kept as typed, so that the user sees and corrects it; the dialogs refuse to save it.
    _mark(true);
    return false;
}

void DateEntry::_mark(bool invalid) {
    // A screen reader tells what is wrong with the text now on show.
    entry_->setAccessibleDescription(invalid ? date_error_text(entry_->text()) : QString());
    // Comes after the description is set, because one invalid text may follow another and the
    // message quotes it.
    if (invalid_ == invalid) return;
    invalid_ = invalid;
    entry_->setProperty("invalid", invalid);
    // A style sheet rule on a property is not looked at again when the property changes; unpolish
    // and polish make the border follow it.
    entry_->style()->unpolish(entry_);
    entry_->style()->polish(entry_);
    entry_->update();
}

void DateEntry::open_popup() {
    // The popup is a child of this entry, so the captured `this` outlives it, and place() puts it
    // under the whole entry. It opens on the last accepted date even when the text on show is
    // invalid.
    auto* p = new CalendarPopup(this, date_, [this](const QDate& d) { _set_date(d); });
    popup_ = p;
    p->place();
}

bool DateEntry::eventFilter(QObject* watched, QEvent* e) {
    // Observes without consuming: the event goes on to the base class, so the field still handles
    // its own loss of focus.
    if (watched == entry_ && e->type() == QEvent::FocusOut) _accept_text();
    return QFrame::eventFilter(watched, e);
}

}  // namespace kestrova
