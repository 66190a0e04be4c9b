/*
 * Takes a document of arbitrary bytes through the store and returns an empty text, or what went
 * wrong. The bytes become the data file of a folder and are loaded; a document that the store
 * refuses ends the run without a problem. One that loads is read through, saved to memory, written
 * back and loaded a second time, and the two loads must be equal. The year is then advanced on the
 * second one and its records are read again.
 */
#include "document_exercise.h"

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "store/backups.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"

namespace kestrova::fuzzing {

namespace {

// Touches every text so that a bad value shows under the sanitizers.
std::size_t sink = 0;
void use(const QString& s) { sink += std::size_t(s.size()); }
void use(const std::vector<Attachment>& list) {
    for (const Attachment& a : list) {
        use(a.path);
        use(a.caption);
        use(a.shown_name());
        // A data folder that does not exist: only the text of the path is weighed.
        use(resolve_stored_path(a.path, QStringLiteral("/nonexistent/kestrova/data")));
    }
}

// Reads everything; an empty text, or what was wrong.
QString read_everything(DataManager& dm) {
    const Settings s = dm.settings().get_settings();
    use(s.pta_name());
    use(s.school_name());
    use(s.password_hash());
    sink += s.password_enabled() + s.current_year().value_or(0);
    sink += dm.settings().is_password_enabled() + dm.settings().check_password(QStringLiteral("pass"));

    // The full list comes first and then the active members alone, so both ways through the store
    // are read; an active member is looked at twice.
    for (bool active_only : {false, true}) {
        for (const Member& m : dm.members().get_members(active_only)) {
            use(m.id());
            use(m.created_at());
            use(m.parent_name());
            for (const Child& c : m.children_or_single()) use(c.name + c.grade);
            sink += m.children().size() + m.has_children() + m.active() + m.has_text("note");
            use(m.position());
            use(m.department_id());
            use(m.note());
            use(m.retired_at());
            use(m.child_name());
            use(m.grade());
            use(MemberStore::get_youngest_grade(m));
            use(MemberStore::get_children_display(m));
            use(dm.departments().get_department_name(m.department_id()));
            // Only the ids are compared, so two members that share an id still pass, whichever of
            // them the lookup returns.
            if (dm.members().get_member_by_id(m.id()).id() != m.id())
                return QStringLiteral("a member is not found by its id");
        }
    }
    for (const Department& d : dm.departments().get_departments()) {
        use(d.id() + d.name() + d.description() + d.created_at());
        use(dm.departments().get_department_by_id(d.id()).name());
    }
    for (const Event& e : dm.events().get_events()) {
        use(e.id() + e.title() + e.date() + e.description() + e.location() + e.activity_log() + e.created_at());
        use(e.assignee_ids().join(QString()));
        use(e.photos());
        use(e.pdfs());
        for (const AttendanceEntry& a : dm.events().get_attendance(e.id())) use(a.member_id + a.status);
        // The year is the first four characters of the date: "2025-06-01" asks for 2025. A text
        // that is no number gives 0, which is passed on as a year too.
        sink += e.attendance().size() + dm.events().get_events(e.date().left(4).toInt()).size();
        use(dm.events().get_event_by_id(e.id()).title());
    }
    for (const Minutes& m : dm.minutes().get_minutes()) {
        use(m.id() + m.title() + m.date() + m.content() + m.event_id() + m.created_at());
        use(m.attachments());
        sink += dm.minutes().get_minutes(m.year()).size();
        use(dm.minutes().get_minutes_by_id(m.id()).title());
    }
    const Summary sum = dm.get_summary();
    sink += std::size_t(sum.total_members + sum.total_departments + sum.total_events + sum.total_minutes);
    const AdvancePreview preview = dm.preview_advance_year();
    sink += preview.last_year.size() + preview.graduating.size();
    return {};
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // If the file does not open, && stops before the write; a write of fewer bytes than given
    // counts as a failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

QString exercise_document(const QString& base, const QByteArray& bytes) {
    // A fixed time for both managers, so the same bytes take the same course on whatever day they
    // are run.
    const auto clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1748744400)); };
    const QString data = QDir(base).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString file = QDir(data).filePath(QStringLiteral("pta_data.json"));
    QString problem;
    if (!write(file, bytes)) problem = QStringLiteral("cannot write the document");
    // The copies' reader sees the same bytes (what the list of copies shows).
    if (problem.isEmpty()) sink += std::size_t(backups::read_backup_info(file).events);

    QByteArray saved;
    auto to_memory = [&saved](const QString&, const QByteArray& b, QString*) {
        saved = QByteArray(b.constData(), b.size());  // the bytes live only during the call
        return true;
    };
    // Called on the spot, so that each early return still reaches the removal of the folder below.
    // Both managers live inside it and are closed before their files go.
    [&] {
        if (!problem.isEmpty()) return;
        DataManager dm(base, clock);
        if (dm.load_problem()) return;  // refused, set aside: fine, as long as nothing broke
        if (!(problem = read_everything(dm)).isEmpty()) return;
        dm.set_writer(to_memory);
        // The save goes to memory first, and the file is then overwritten with exactly those
        // bytes, so the second manager loads what the save produced and not the input.
        if (!dm.save()) problem = QStringLiteral("a save to memory failed");
        else if (!write(file, saved)) problem = QStringLiteral("cannot write the saved document");
        if (!problem.isEmpty()) return;
        DataManager again(base, clock);
        if (again.load_problem()) problem = QStringLiteral("a saved document does not load: ") + again.load_problem()->reason;
        else if (again.data() != dm.data()) problem = QStringLiteral("a saved document loads as another");
        else problem = read_everything(again);
        if (!problem.isEmpty()) return;
        // Set before the year is advanced, so that what this manager saves goes to memory as well.
        again.set_writer(to_memory);
        again.advance_year();
        problem = read_everything(again);
    }();
    // The next document must not meet files left by this one, so the data folder goes whatever the
    // result was; base itself stays.
    QDir(data).removeRecursively();
    return problem;
}

}  // namespace kestrova::fuzzing
