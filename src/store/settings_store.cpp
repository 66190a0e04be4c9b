// The settings and the login password (the keyring side of a password change is
// in data_manager_crypto.cpp).
#include "store/settings_store.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include "files/crypto.h"
#include "store/data_manager_impl.h"

namespace kestrova {

// Reads and writes the "settings" object inside the store's document and checks the login password
// against the hash kept there. An update merges only the fields that are set, stamps the settings
// and then tells the DataManager of the change. A login goes through the manager's unlock while
// the records are locked, otherwise through check_password. After a right password, a stored
// unsalted SHA-256 hash gives way to one made by crypto::hash_password.
Settings SettingsStore::get_settings() const {
    const Json* s = member(dm_.d_->doc, "settings");
    return Settings(s);
}

void SettingsStore::update_settings(const SettingsFields& f) {
    Json& s = dm_.d_->doc["settings"];
    if (f.pta_name) merge(s, "pta_name", utf8(*f.pta_name));
    if (f.school_name) merge(s, "school_name", utf8(*f.school_name));
    if (f.current_year) merge(s, "current_year", *f.current_year);
    if (f.school_year_start_month) merge(s, "school_year_start_month", *f.school_year_start_month);
    dm_.d_->stamp_settings_now(utf8(dm_.now_timestamp()));
    dm_.changed();
}

namespace {

// The form written before the salted hash: 64 lower-case hexadecimal digits.
bool is_old_hash(const QString& stored) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(stored).hasMatch();
}

bool old_hash_matches(const QString& stored, const QString& typed) {
    // toHex writes lower-case digits, the same form that is_old_hash accepts, so the bytes compare
    // directly.
    return QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex() == stored.toLatin1();
}

}  // namespace

bool replace_old_password_hash(Json& doc, const QString& password) {
    const Json* s = member(doc, "settings");
    if (!s || !s->is_object()) return false;
    const QString stored = Settings(s).password_hash();
    // The new hash is made from the typed text, so that text must match first; otherwise a wrong
    // entry would become the password.
    if (!is_old_hash(stored) || !old_hash_matches(stored, password)) return false;
    const QString hash = SettingsStore::hash_password(password);
    if (hash.isEmpty()) return false;  // out of memory: the old form stays usable
    merge(doc["settings"], "password_hash", utf8(hash));
    return true;
}

QString SettingsStore::hash_password(const QString& password) { return crypto::hash_password(password); }

bool SettingsStore::check_password(const QString& typed) const {
    const Settings s = get_settings();
    // With no password set, whatever was typed is right, an empty text included.
    if (!s.password_enabled()) return true;
    const QString stored = s.password_hash();
    if (is_old_hash(stored)) return old_hash_matches(stored, typed);
    return crypto::verify_password(stored, typed);
}

bool SettingsStore::log_in(const QString& typed) {
    const bool right = dm_.is_locked() ? dm_.unlock(typed) : check_password(typed);
    // The lock is asked about again because unlock may just have opened the records. Stamp and
    // change notice follow a replaced hash only, so an ordinary login leaves the settings as they
    // were.
    if (right && !dm_.is_locked() && replace_old_password_hash(dm_.d_->doc, typed)) {
        dm_.d_->stamp_settings_now(utf8(dm_.now_timestamp()));
        dm_.changed();
    }
    return right;
}

bool SettingsStore::is_password_enabled() const { return get_settings().password_enabled(); }

}  // namespace kestrova
