#include <QApplication>
#include <QLabel>

#include "store/data_manager.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestrova::DataManager dm;
    QLabel w(QStringLiteral("Kestrova"));
    w.resize(400, 200);
    w.show();
    return app.exec();
}
