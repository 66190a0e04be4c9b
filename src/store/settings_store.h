#pragma once
// The settings and the login password, a face over the store (DataManager).

#include <QString>
#include <optional>

#include "store/records.h"

namespace kestrova {

class DataManager;

// Only the set fields are written.
struct SettingsFields {
    std::optional<QString> pta_name;
    std::optional<QString> school_name;
    std::optional<int> current_year;
    std::optional<int> school_year_start_month;  // 1 to 12
};

// What became of a password change.
enum class PasswordChange {
    done,
    not_saved,       // changed in the open records; the failed save is told as any is
    wrong_password,  // the current password given is not the one set: nothing changed
    refused,         // nothing changed: locked records, no key made (out of memory), or
                     // removing the password of encrypted records
};

class SettingsStore {
public:
    explicit SettingsStore(DataManager& dm) : dm_(dm) {}

    Settings get_settings() const;
    void update_settings(const SettingsFields& fields);
    // The stored form of a password: salted Argon2id at the key derivation's cost
    // (about half a second), as crypto::hash_password writes it.
    static QString hash_password(const QString& password);
    // Sets, changes or removes (empty `password`) the password. While one is set,
    // `current` must be it. While the records are encrypted, removing it is refused
    // (turn encryption off first) and a new one re-wraps the data key only, so no
    // file but the document is written again.
    PasswordChange change_password(const QString& current, const QString& password);
    // The same without the current password: only while none is set, or once the
    // recovery sheet's key opened the records (false otherwise, nothing changed).
    bool set_password(const QString& password);
    // One verification (about half a second); the older stored form is also read.
    bool check_password(const QString& typed) const;
    // The login: opens locked records with the password, or checks it. A stored hash
    // of the older form is replaced at the first right password, and saved.
    bool log_in(const QString& typed);
    bool is_password_enabled() const;

private:
    PasswordChange apply_password(const QString& password);
    DataManager& dm_;
};

}  // namespace kestrova
