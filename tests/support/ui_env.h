#pragma once
// Shared steps of the screen tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "support/fake_desktop.h"

namespace kestrova::testing {

// Writes `document` as the data file below `base`, as a hand-edited document would stand.
inline bool write_document(const QString& base, const QByteArray& document) {
    QDir().mkpath(get_data_dir(base));
    QFile f(get_data_path(base));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(document) == document.size();
}

// Whether `opened` (what was handed to the desktop) is the stored file `stored`
// under the name the user knows, `name`: a copy of the same bytes, or the file
// itself when it has that name.
inline bool opened_as(const QString& opened, const QString& stored, const QString& name) {
    QFile a(opened), b(stored);
    if (QFileInfo(opened).fileName() != name || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    return a.readAll() == b.readAll();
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

// The fixture of a screen test: a store in a temporary folder (optionally from a
// hand-made document) on the fixed clock, a scripted desktop, and the main window
// opened on one screen. Every write goes through the store's writer seam and is counted.
struct ScreenEnv {
    QTemporaryDir tmp;
    FakeDesktop fake;
    FakeDesktop::Scope scope{fake};
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;
    QString key;
    int writes = 0;

    explicit ScreenEnv(const QString& screen_key, const QByteArray& document = QByteArray()) : key(screen_key) {
        if (!document.isEmpty() && !write_document(tmp.path(), document)) qFatal("cannot write the document");
        dm = make_store(tmp.path());
        dm->set_writer([this](const QString& p, const QByteArray& b, QString* e) {
            ++writes;
            return write_file_atomically(p, b, e);
        });
    }
    ~ScreenEnv() {
        app.reset();
        dm.reset();
    }

    // Opens the main window on the screen; the screen itself.
    QWidget* open() {
        app = open_app_on(*dm, key);
        return frame();
    }
    QWidget* frame() const { return app ? app->frame_if_created(key) : nullptr; }
    // A named widget of the screen; the test stops when it is missing.
    template <typename T>
    T* w(const char* name) const {
        T* found = frame() ? frame()->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!found) qFatal("widget %s not found", name);
        return found;
    }
};

}  // namespace kestrova::testing
