// A run killed at any moment, in the middle of a save or between two, leaves a
// document that loads and is one of the versions it saved, never one older than
// a save it reported done; the next start clears the temporary file it left.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "store/backups.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

constexpr int kKills = 300;
constexpr int kMembers = 400;  // with their long notes, a document of about 2 MB

std::string sha1(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

int version_of(const DataManager& dm) {
    const QString name = dm.settings().get_settings().pta_name();
    return name.startsWith(QLatin1Char('v')) ? name.mid(1).toInt() : -1;
}

// The child: opens the store as a start does, says which version it found, then,
// once told to go, saves versions one after another until it is killed. Each save is announced
// with the hash of its bytes, and reported once the store says it is done.
[[noreturn]] void save_for_ever(const QString& base, int out, int go) {
    auto say = [out](const std::string& line) {
        // One short write per line: atomic on a pipe.
        if (::write(out, line.data(), line.size()) != ssize_t(line.size())) _exit(3);
    };
    const auto clock = [] { return local_time(2025, 6, 1, 12, 0, 0); };
    DataManager dm(base, clock);
    if (dm.load_problem()) _exit(2);
    int version = version_of(dm);
    say("R " + std::to_string(version) + "\n");
    char start;
    if (::read(go, &start, 1) != 1) _exit(4);
    dm.set_writer([&](const QString& p, const QByteArray& b, QString* e) {
        say("A " + std::to_string(version) + " " + sha1(b) + "\n");
        return write_file_atomically(p, b, e);
    });
    const QString last = QString::fromStdString(dm.data().at("members").back().at("id").get<std::string>());
    for (;;) {
        ++version;
        {
            DataManager::DeferredSave once(dm);
            dm.settings().update_settings({QStringLiteral("v%1").arg(version), std::nullopt, std::nullopt});
            MemberFields note;  // the last record in the file changes too
            note.note = QStringLiteral("v%1").arg(version);
            dm.members().update_member(last, note);
        }
        say("S " + std::to_string(version) + "\n");
    }
}

// Every line the child wrote, up to `until` (a line starting with it) or its end.
bool read_lines(int in, std::string& buffer, std::vector<std::string>& lines, char until) {
    for (;;) {
        size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            lines.push_back(buffer.substr(0, nl));
            buffer.erase(0, nl + 1);
            if (until && lines.back()[0] == until) return true;
        }
        pollfd p{in, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n <= 0) return !until;
        buffer.append(chunk, size_t(n));
    }
}

std::vector<QString> leftovers(const QString& base) {
    std::vector<QString> out;
    QDirIterator it(QDir(base).filePath("data"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(".tmp")) out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(CrashLoop, KilledSavesLeaveOneOfTheSavedDocuments) {
    QTemporaryDir tmp;
    const QString base = tmp.path();
    {
        DataManager dm(base, [] { return local_time(2025, 6, 1, 12, 0, 0); });
        DataManager::DeferredSave once(dm);
        for (int i = 0; i < kMembers; ++i)
            dm.members().add_member(QStringLiteral("会員 %1").arg(i), {{QStringLiteral("子%1").arg(i), "3年"}},
                                    "一般会員", "", QString(1600, QChar(0x3042 + i % 80)));
        dm.settings().update_settings({QStringLiteral("v0"), std::nullopt, std::nullopt});
    }
    ASSERT_GT(QFileInfo(QDir(base).filePath("data/pta_data.json")).size(), 2'000'000);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::map<int, std::string> attempted;  // version -> hash of its bytes
    attempted[0] = sha1(read_bytes(QDir(base).filePath("data/pta_data.json")));
    int done = 0;       // the newest version reported saved
    int expected = 0;   // the version the last kill left
    int saves_cut = 0;  // kills that left a save half done (a temporary file)
    int saves_unreported = 0;  // kills after the document was replaced but before the save returned
    for (int kill = 0; kill <= kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const QByteArray bytes = read_bytes(QDir(base).filePath("data/pta_data.json"));
        if (!leftovers(base).empty()) ++saves_cut;
        if (kill == kKills) {
            DataManager last(base);
            ASSERT_FALSE(last.load_problem().has_value());
            EXPECT_EQ(version_of(last), expected);
            EXPECT_TRUE(leftovers(base).empty());
            break;
        }
        int fds[2], go[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            ::close(go[1]);
            save_for_ever(base, fds[1], go[0]);
        }
        ::close(fds[1]);
        ::close(go[0]);
        std::string buffer;
        std::vector<std::string> lines;
        // The next start: it loads the document the kill left (or ends at once if it cannot).
        ASSERT_TRUE(read_lines(fds[0], buffer, lines, 'R')) << "the document left by the last kill did not load";
        const int found = std::stoi(lines.back().substr(2));
        ASSERT_EQ(found, expected);
        EXPECT_EQ(sha1(bytes), attempted[found]) << "v" << found << " is not the document that was saved";
        EXPECT_TRUE(leftovers(base).empty());  // cleared by that start
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);

        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 50000)(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
        ASSERT_TRUE(read_lines(fds[0], buffer, lines, 0));
        ::close(fds[0]);
        for (const std::string& line : lines) {
            std::istringstream in(line);
            char kind;
            int v;
            in >> kind >> v;
            if (kind == 'A') in >> attempted[v];
            if (kind == 'S') done = v;
        }
        // What the kill left, read without loading: the last version reported saved,
        // or the one being written when the kill came.
        const QByteArray left = read_bytes(QDir(base).filePath("data/pta_data.json"));
        const std::string hash = sha1(left);
        if (attempted.count(done + 1) && hash == attempted[done + 1]) {
            expected = done + 1;
            ++saves_unreported;
        } else {
            ASSERT_EQ(hash, attempted[done]) << "neither v" << done << " (reported saved) nor the save under way";
            expected = done;
        }
        done = expected;
    }
    std::printf("kills: %d, versions saved: %d, kills that cut a save: %d, kills after the rename before the "
                "save returned: %d\n",
                kKills, done, saves_cut, saves_unreported);
    // The kills came at all moments: in the middle of saves and between them.
    EXPECT_GT(saves_cut, 10);
    EXPECT_GT(done, 10);
}
