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

class SettingsStore {
public:
    explicit SettingsStore(DataManager& dm) : dm_(dm) {}

    Settings get_settings() const;
    void update_settings(const SettingsFields& fields);
    static QString hash_password(const QString& password);
    // An empty password removes it. While the records are encrypted, removing it is
    // refused (false, nothing changed: turn encryption off first) and a new one
    // re-wraps the data key only, so no file but the document is written again.
    bool set_password(const QString& password);
    bool check_password(const QString& typed) const;
    bool is_password_enabled() const;

private:
    DataManager& dm_;
};

}  // namespace kestrova
