#pragma once
// Shared steps of the screen tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

#include "app.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova::testing {

// Writes `document` as the data file below `base`, as a hand-edited document would stand.
inline bool write_document(const QString& base, const QByteArray& document) {
    QDir().mkpath(get_data_dir(base));
    QFile f(get_data_path(base));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(document) == document.size();
}

// A store below `base` on the program's one clock, which the fake desktop fixes.
inline std::unique_ptr<DataManager> make_store(const QString& base) {
    return std::make_unique<DataManager>(base, platform::store_clock());
}

// The main window at its starting size, shown, on the screen of `key`.
inline std::unique_ptr<PTAApp> open_app_on(DataManager& dm, const QString& key) {
    auto app = std::make_unique<PTAApp>(dm);
    app->resize(1100, 700);
    app->show();
    app->_show_frame(key);
    return app;
}

}  // namespace kestrova::testing
