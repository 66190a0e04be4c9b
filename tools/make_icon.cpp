// Draws the school icon (run by hand when it changes):
//   make_icon OUT.ico [ICON_THEME_DIR]
// writes the 64 px window icon, and with a folder the icon theme's sizes as
// ICON_THEME_DIR/<N>x<N>/apps/kestrova.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// The drawing is made on a 64 px grid and scaled to `size`.
QImage draw(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#4A90D9"));
    p.drawRoundedRect(2, 2, 60, 60, 12, 12);
    // building
    p.setBrush(QColor("#FFFFFF"));
    p.drawRect(12, 28, 40, 26);
    QPainterPath roof;
    roof.moveTo(8, 30);
    roof.lineTo(32, 14);
    roof.lineTo(56, 30);
    roof.closeSubpath();
    p.setBrush(QColor("#E74C3C"));
    p.drawPath(roof);
    // clock
    p.setBrush(QColor("#F1C40F"));
    p.drawEllipse(QPointF(32, 25), 4, 4);
    // door and windows
    p.setBrush(QColor("#8E44AD"));
    p.drawRect(28, 40, 8, 14);
    p.setBrush(QColor("#4A90D9"));
    p.drawRect(16, 34, 7, 6);
    p.drawRect(41, 34, 7, 6);
    p.drawRect(16, 44, 7, 6);
    p.drawRect(41, 44, 7, 6);
    // flag
    p.setPen(QPen(QColor("#333333"), 1.5));
    p.drawLine(QPointF(32, 6), QPointF(32, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#27AE60"));
    p.drawRect(QRectF(32, 6, 7, 4));
    p.end();
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    if (!draw(64).save(QString::fromLocal8Bit(argv[1]), "ICO")) return 1;
    if (argc > 2) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
            if (!QDir().mkpath(dir) || !draw(size).save(dir + QStringLiteral("/kestrova.png"))) return 1;
        }
    }
    return 0;
}
