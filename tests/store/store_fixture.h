#pragma once
// Shared helpers for the store tests: a temporary base folder and a fixed clock.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/data_manager.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace kestrova::testing {

// A local wall-clock time as a time point, whatever the machine's zone.
inline std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s, int us = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return std::chrono::system_clock::from_time_t(t) + std::chrono::microseconds(us);
}

inline QByteArray read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Replaces a document the way a sync client does: a new file renamed over it.
inline void replace_by_rename(const QString& path, const QByteArray& bytes) {
    const QString tmp = path + QStringLiteral(".incoming");
    write_bytes(tmp, bytes);
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(tmp, path));
}

// The keys of a stored object, in file order.
inline std::vector<std::string> keys_of(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// The parent names of members, in the given order.
inline QStringList names(const std::vector<Member>& ms) {
    QStringList out;
    for (const Member& m : ms) out << m.parent_name();
    return out;
}

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::chrono::system_clock::time_point clock_now = local_time(2025, 6, 1, 12, 0, 0, 123456);

    QString base() const { return tmp.path(); }
    QString data_file() const { return tmp.filePath(QStringLiteral("data/pta_data.json")); }
    std::unique_ptr<DataManager> open() {
        return std::make_unique<DataManager>(base(), [this] { return clock_now; });
    }
    // Writes `text` as the stored document and opens a store on it.
    std::unique_ptr<DataManager> open_with(const QByteArray& text) {
        write_bytes(data_file(), text);
        return open();
    }
    QString make_file(const QString& name, const QByteArray& content = "content") {
        const QString p = tmp.filePath(QStringLiteral("src/") + name);
        write_bytes(p, content);
        return p;
    }
};

}  // namespace kestrova::testing
