// Draws the school window icon and writes it as assets/icon.ico (run by hand).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#4A90D9"));
    p.drawRoundedRect(2, 2, 60, 60, 12, 12);
    // building
    p.setBrush(QColor("#FFFFFF"));
    p.drawRect(12, 28, 40, 26);
    QPainterPath roof; roof.moveTo(8, 30); roof.lineTo(32, 14); roof.lineTo(56, 30); roof.closeSubpath();
    p.setBrush(QColor("#E74C3C")); p.drawPath(roof);
    // clock
    p.setBrush(QColor("#F1C40F")); p.drawEllipse(QPointF(32, 25), 4, 4);
    // door and windows
    p.setBrush(QColor("#8E44AD")); p.drawRect(28, 40, 8, 14);
    p.setBrush(QColor("#4A90D9")); p.drawRect(16, 34, 7, 6); p.drawRect(41, 34, 7, 6); p.drawRect(16, 44, 7, 6); p.drawRect(41, 44, 7, 6);
    // flag
    p.setPen(QPen(QColor("#333333"), 1.5)); p.drawLine(QPointF(32, 6), QPointF(32, 14));
    p.setPen(Qt::NoPen); p.setBrush(QColor("#27AE60")); p.drawRect(QRectF(32, 6, 7, 4));
    p.end();
    return img.save(argv[1], "ICO") && img.save(QString(argv[1]) + ".png") ? 0 : 1;
}
