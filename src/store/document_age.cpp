/*
 * Keeps a small JSON file of the highest save counter seen per folder and writer, and measures
 * opened documents against it. Reads and writes find that file through seen_saves_file(), so an
 * override has to be set before the first of them. Remembering a save rereads the whole file,
 * changes one entry and writes everything back, which keeps the entries of other folders.
 * DocumentAge works on the state inside DataManager: while `older` is set the store stays blocked,
 * and open_anyway() lifts the block and hands the held text on to the merge.
 */
#include "store/document_age.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "files/file_store.h"
#include "store/data_manager_impl.h"

namespace kestrova {

std::optional<SeenSave> newer_seen(const SeenSaves& seen, const std::string& writer, std::uint64_t counter) {
    const auto it = seen.find(writer);
    // An equal counter is not newer: with 7 remembered, a document of 7 or 8 gives nothing and one
    // of 6 gives the remembered save. A writer without an entry gives nothing either.
    if (it == seen.end() || it->second.counter <= counter) return std::nullopt;
    return it->second;
}

std::uint64_t next_save_counter(std::uint64_t current, const SeenSaves& seen) {
    std::uint64_t top = current;
    // With a current counter of 5 and seen counters 9 and 7 the result is 10; with nothing seen it
    // is 6.
    for (const auto& [writer, save] : seen) top = std::max(top, save.counter);
    return top + 1;
}

namespace {

QString& file_override() {
    static QString path;
    return path;
}

Json read_memory() {
    QFile f(seen_saves_file());
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    const QByteArray bytes = f.readAll();
    Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // A damaged memory is no memory: nothing is asked, as on a new computer.
    return j.is_object() ? j : Json::object();
}

}  // namespace

QString seen_saves_file() {
    if (!file_override().isEmpty()) return file_override();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrova/saves-seen.json"));
}

void set_seen_saves_file(const QString& path) { file_override() = path; }

SeenSaves read_seen_saves(const QString& folder_id) {
    SeenSaves out;
    const Json memory = read_memory();
    const Json* folder = member(memory, utf8(folder_id).c_str());
    if (!folder || !folder->is_object()) return out;
    for (auto it = folder->begin(); it != folder->end(); ++it) {
        const Json& v = it.value();
        // An entry is the pair [counter, time in ms]. One of another shape, or with a negative
        // counter, is skipped alone and the rest of the folder still counts.
        if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number_integer()) continue;
        out[it.key()] = SeenSave{v[0].get<std::uint64_t>(), v[1].get<std::int64_t>()};
    }
    return out;
}

bool remember_seen_save(const QString& folder_id, const std::string& writer, const SeenSave& save) {
    Json memory = read_memory();
    Json& folder = memory[utf8(folder_id)];
    if (!folder.is_object()) folder = Json::object();
    const Json* had = member(folder, writer.c_str());
    // With 12 remembered, a save of 12 or 11 is a success without a write. A malformed entry fails
    // these tests and is replaced below.
    if (had && had->is_array() && had->size() == 2 && (*had)[0].is_number_unsigned() &&
        (*had)[0].get<std::uint64_t>() >= save.counter)
        return true;
    folder[writer] = Json::array({save.counter, save.saved_at_ms});
    const QString path = seen_saves_file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string text = memory.dump(1);
    return write_file_atomically(path, QByteArray(text.data(), qsizetype(text.size())));
}

std::optional<OlderDocument> DocumentAge::older() const { return dm_.d_->older; }

void DocumentAge::open_anyway() {
    DataManager::Impl& d = *dm_.d_;
    if (!d.older) return;
    d.older.reset();
    d.blocked = false;
    d.blocked_reason.clear();
    // If the opened document carries 5 and 9 was seen, the counter becomes 9, so counting on from
    // it gives 10. It is raised before the merge is started.
    for (const auto& [writer, save] : d.seen_saves) d.save_counter = std::max(d.save_counter, save.counter);
    dm_.merge_own_copy_at_start(std::exchange(d.held_text, QByteArray()));
}

QString DocumentAge::question(const OlderDocument& older) {
    const auto when = [](const QDateTime& t) {
        return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy年M月d日 H:mm")) : QStringLiteral("（日時不明）");
    };
    return QStringLiteral("開こうとしている記録は %1 に保存されたものです。\n"
                          "このパソコンでは、%2 に保存されたより新しい記録をすでに開いています。\n"
                          "古い記録に置き換えられた可能性があります。\n\n"
                          "この古い記録を開きますか？\n"
                          "（「いいえ」を選ぶと、何も保存せずに終了します）")
        .arg(when(older.opened_saved_at), when(older.newest_saved_at));
}

}  // namespace kestrova
