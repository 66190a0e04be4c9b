#pragma once
// The program's date field: a text entry with a calendar button that always
// yields a valid date as "YYYY-MM-DD", and the small month calendar it opens.

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

// The date of a text in the accepted form, after trimming white space:
// "YYYY-M-D" or "YYYY/M/D" with a four-digit year and one- or two-digit month and
// day, naming a day that exists; full-width digits and separators count as their
// ASCII forms. Anything else (a time behind, a day that does not exist, ...) is nullopt.
std::optional<QDate> parse_date_text(const QString& text);
// The message for a typed text that is no date (empty or not).
QString date_error_text(const QString& typed);
// The written form "YYYY-MM-DD".
QString format_date(const QDate& date);

// A borderless month calendar holding the input grab while open. Choosing a day
// or "今日" calls the callback and closes; Escape or losing the focus closes without it.
class CalendarPopup : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const QDate&)>;

    // `initial` empty or invalid means today. Call place() (or show()) afterwards.
    CalendarPopup(QWidget* owner, std::optional<QDate> initial, Callback callback);

    // The cursor: its month is the month shown, its day is drawn as selected.
    QDate cursor() const { return cursor_; }
    // Number of week rows of the month shown (four to six).
    int week_rows() const { return week_rows_; }

    // Puts the popup below its owner, keeping 10 px from the right screen edge, and shows it.
    void place();

    static QColor weekday_color(int day_of_week);  // Qt numbering: 1 = Monday .. 7 = Sunday

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void _draw();
    void _prev_month();
    void _next_month();
    void _choose(const QDate& d);

    QDate cursor_;
    Callback callback_;
    QLabel* title_ = nullptr;
    QWidget* grid_host_ = nullptr;
    QGridLayout* grid_ = nullptr;
    int week_rows_ = 0;
    bool chosen_ = false;
};

// The date field. It shows the entry (130 px, placeholder "YYYY-MM-DD") and the
// "📅" button; leaving the entry or pressing Enter accepts the typed text, or keeps
// it on show marked with a red border when it names no day.
class DateEntry : public QFrame {
    Q_OBJECT
public:
    explicit DateEntry(QWidget* parent = nullptr, std::optional<QDate> initial = std::nullopt,
                       Qt::WindowFlags flags = {});

    // Accepts the typed text, then returns the last accepted date as "YYYY-MM-DD".
    QString get();
    // Accepts the typed text; when it names no day, says so in a box titled
    // "入力エラー", puts the focus on the marked entry and returns false.
    bool accept_or_warn();
    // The typed text was refused and not yet corrected.
    bool invalid() const { return invalid_; }
    // Takes an accepted date text and shows it written out; anything else changes nothing.
    void set(const QString& value);
    void set(const QDate& value);

    // The last accepted date (without accepting the typed text).
    QDate date() const { return date_; }
    QLineEdit* entry() const { return entry_; }
    QPushButton* button() const { return button_; }
    // The popup opened last, while it is open.
    CalendarPopup* popup() const { return popup_; }

    // Opens a new calendar popup from the last accepted date (the "📅" button).
    void open_popup();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool _accept_text();
    void _set_date(const QDate& d);
    void _mark(bool invalid);

    QDate date_;
    bool invalid_ = false;
    QLineEdit* entry_ = nullptr;
    QPushButton* button_ = nullptr;
    QPointer<CalendarPopup> popup_;
};

}  // namespace kestrova
