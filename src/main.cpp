// Kestrova: the entry point.
#include <QApplication>

#include "startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    kestrova::set_light_look(app);
    kestrova::load_japanese_translations(app);
    return kestrova::run_application(app);
}
