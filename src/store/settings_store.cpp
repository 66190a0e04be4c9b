// The settings and the login password (the keyring side of a password change is
// in data_manager_crypto.cpp).
#include "store/settings_store.h"

#include <QCryptographicHash>

#include "store/data_manager_impl.h"

namespace kestrova {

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

QString SettingsStore::hash_password(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool SettingsStore::check_password(const QString& typed) const {
    const Settings s = get_settings();
    if (!s.password_enabled()) return true;
    const QString stored = s.password_hash();
    return !stored.isEmpty() && hash_password(typed) == stored;
}

bool SettingsStore::is_password_enabled() const { return get_settings().password_enabled(); }

}  // namespace kestrova
