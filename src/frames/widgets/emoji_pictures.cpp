#include "frames/widgets/emoji_pictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

#include "frames/theme.h"

namespace kestrova::emoji {

namespace {

int drawn = 0;

QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

QString& kept_folder() {
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder;
}

// Where an earlier run kept the picture of `key`: named by a hash of the key and of
// the fonts asked for, so that another font list draws anew. "" without a cache folder.
QString kept_file(const QString& key) {
    if (kept_folder().isEmpty()) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(key.toUtf8());
    h.addData(theme::font(12).families().join(QLatin1Char(',')).toUtf8());
    h.addData(QByteArrayLiteral("emoji-pictures-1"));
    return QDir(kept_folder()).filePath(QStringLiteral("emoji/") +
                                        QString::fromLatin1(h.result().toHex().left(32)) + QStringLiteral(".png"));
}

// Kept for the next start; a folder that cannot be written only means drawing again.
void keep(const QPixmap& pm, const QString& file) {
    if (!QDir().mkpath(QFileInfo(file).path())) return;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    if (!pm.toImage().save(&out, "PNG")) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

qreal screen_ratio() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

}  // namespace

QPixmap picture(const QString& text, int pixel_size, qreal ratio) {
    const QString key = QStringLiteral("%1|%2|%3").arg(text).arg(pixel_size).arg(ratio);
    if (const auto it = cache().constFind(key); it != cache().constEnd()) return *it;
    // Drawn by an earlier run: a picture of a few hundred bytes reads in a fraction
    // of what drawing the font's own picture costs.
    const QString file = kept_file(key);
    if (!file.isEmpty()) {
        QImage kept;
        if (kept.load(file, "PNG")) {
            QPixmap pm = QPixmap::fromImage(kept);
            pm.setDevicePixelRatio(ratio);
            cache().insert(key, pm);
            return pm;
        }
    }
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
    if (!file.isEmpty()) keep(pm, file);
    return pm;
}

void set_kept_folder(const QString& folder) { kept_folder() = folder; }

void forget_drawn_pictures() { cache().clear(); }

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
