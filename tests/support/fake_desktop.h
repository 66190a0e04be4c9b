#pragma once
// A scripted Desktop for tests: records every request and answers from queues.
// Install it for one test with FakeDesktop::Scope.

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

#include "platform/desktop.h"

namespace kestrova::testing {

class FakeDesktop : public platform::Desktop {
public:
    struct Message {
        QString kind;  // "info", "warning", "error", "question"
        QString title;
        QString text;
        QString details;  // shown behind the box's details button; empty for none
    };
    struct SaveRequest {
        QString title, proposed_name, filter, default_suffix;
    };

    std::vector<Message> messages;
    std::deque<bool> answers;            // for ask_yes_no; "no" when empty
    std::vector<SaveRequest> save_requests;
    std::deque<QString> save_answers;    // for save_file_name; "" (cancel) when empty
    struct OpenRequest {
        QString title, filter;
    };
    std::vector<OpenRequest> open_requests;
    std::deque<QStringList> open_answers;  // for open_file_names; none chosen when empty
    std::vector<QString> opened_paths;
    bool open_path_works = true;      // what open_path answers
    bool start_program_works = true;  // what start_program answers
    std::vector<QUrl> opened_urls;
    std::vector<QStringList> started;    // program followed by its arguments
    QString home = QStringLiteral("/tmp");
    QString desktop_folder = QStringLiteral("/tmp/Desktop");
    QDate fixed_today = QDate(2025, 4, 15);
    QTime fixed_time = QTime(10, 30, 0);
    // Called while a message box would be open (e.g. to check ordering).
    std::function<void(const Message&)> on_message;

    std::vector<QString> notices;  // show_notice texts, in order
    void show_notice(QWidget*, const QString& text) override { notices.push_back(text); }
    void show_info(QWidget*, const QString& t, const QString& s, const QString& d) override { add("info", t, s, d); }
    void show_warning(QWidget*, const QString& t, const QString& s, const QString& d) override {
        add("warning", t, s, d);
    }
    void show_error(QWidget*, const QString& t, const QString& s, const QString& d) override { add("error", t, s, d); }
    bool ask_yes_no(QWidget*, const QString& t, const QString& s, const QString& d) override {
        add("question", t, s, d);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString save_file_name(QWidget*, const QString& title, const QString& proposed, const QString& filter,
                           const QString& suffix) override {
        save_requests.push_back({title, proposed, filter, suffix});
        if (save_answers.empty()) return {};
        QString a = save_answers.front();
        save_answers.pop_front();
        return a;
    }
    QStringList open_file_names(QWidget*, const QString& title, const QString& filter) override {
        open_requests.push_back({title, filter});
        if (open_answers.empty()) return {};
        QStringList a = open_answers.front();
        open_answers.pop_front();
        return a;
    }
    bool open_path(const QString& path) override {
        opened_paths.push_back(path);
        return open_path_works;
    }
    bool open_url(const QUrl& url) override {
        opened_urls.push_back(url);
        return true;
    }
    bool start_program(const QString& program, const QStringList& args) override {
        started.push_back(QStringList{program} + args);
        return start_program_works;
    }
    QString home_dir() override { return home; }
    QString desktop_dir() override { return desktop_folder; }
    std::chrono::system_clock::time_point clock() override {
        return std::chrono::system_clock::time_point(
            std::chrono::milliseconds(QDateTime(fixed_today, fixed_time).toMSecsSinceEpoch()));
    }

    // The messages of one kind, in order.
    std::vector<Message> of_kind(const QString& kind) const {
        std::vector<Message> out;
        for (const auto& m : messages)
            if (m.kind == kind) out.push_back(m);
        return out;
    }

    class Scope {
    public:
        explicit Scope(FakeDesktop& f) { platform::set_desktop(&f); }
        ~Scope() { platform::set_desktop(nullptr); }
    };

private:
    void add(const char* kind, const QString& t, const QString& s, const QString& d) {
        messages.push_back({QString::fromLatin1(kind), t, s, d});
        if (on_message) on_message(messages.back());
    }
};

// The entries of a file chooser's filter ("名前 (*.a *.b);;...") whose patterns
// take `file_name`, matched as the file dialogs match them: the whole name, case
// and all. A pattern "*.*" takes no name without a dot.
inline QStringList filter_entries_taking(const QString& filter, const QString& file_name) {
    QStringList taking;
    for (const QString& entry : filter.split(QStringLiteral(";;"))) {
        const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
        const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        for (const QString& pattern : entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
            if (re.match(file_name).hasMatch()) {
                taking << entry;
                break;
            }
        }
    }
    return taking;
}

}  // namespace kestrova::testing
