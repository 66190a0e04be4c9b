#include "frames/widgets/emoji_pictures.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <cmath>

#include "frames/theme.h"

namespace kestrova::emoji {

namespace {

int drawn = 0;

QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

qreal screen_ratio() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

}  // namespace

QPixmap picture(const QString& text, int pixel_size, qreal ratio) {
    const QString key = QStringLiteral("%1|%2|%3").arg(text).arg(pixel_size).arg(ratio);
    if (const auto it = cache().constFind(key); it != cache().constEnd()) return *it;
    const QFont font = theme::font(pixel_size);
    // A box of the line's height, a little wider than the size: measuring the
    // glyph's own advance would decode its picture once more.
    const QFontMetricsF metrics(font);
    const QSizeF size(std::ceil(pixel_size * 1.25), std::ceil(metrics.height()));
    QPixmap pm((size * ratio).toSize());
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    // At a point, not aligned in a box: aligning measures the glyph first, and a
    // measure decodes its picture again. Emoji are about as wide as the size.
    p.drawText(QPointF((size.width() - pixel_size * 1.15) / 2, metrics.ascent()), text);
    p.end();
    ++drawn;
    cache().insert(key, pm);
    return pm;
}

QLabel* label(QWidget* parent, const QString& emoji, int pixel_size) {
    auto* l = new QLabel(parent);
    l->setPixmap(picture(emoji, pixel_size, screen_ratio()));
    l->setAccessibleName(emoji);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

void set_button_text(QPushButton* button, const QString& emoji, const QString& name, int pixel_size) {
    const QPixmap pm = picture(emoji, pixel_size, screen_ratio());
    button->setIcon(QIcon(pm));
    button->setIconSize(pm.size() / pm.devicePixelRatio());
    button->setText(name);
    button->setAccessibleName(emoji + QStringLiteral("  ") + name);
}

int drawn_count() { return drawn; }

}  // namespace kestrova::emoji
