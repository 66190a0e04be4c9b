#include "store/reading_dictionary.h"

#include <mecab.h>

#include <QFileInfo>
#include <QStringList>

#include "store/kana.h"

namespace kestrova {

namespace {

// Where Debian installs the dictionaries, best first (see the header), and the
// feature holding a word's reading in each: UniDic's lForm, IPAdic's 読み.
struct Known {
    const char* dir;
    int reading_field;
};
constexpr Known kKnown[] = {
    {"/var/lib/mecab/dic/unidic", 6},
    {"/var/lib/mecab/dic/ipadic-utf8", 7},
};

int reading_field_for(const QString& dir) {
    for (const Known& k : kKnown)
        if (QFileInfo(dir).canonicalFilePath() == QFileInfo(QString::fromLatin1(k.dir)).canonicalFilePath())
            return k.reading_field;
    return dir.contains(QLatin1String("unidic")) ? 6 : 7;
}

// The n-th comma-separated field of a MeCab feature text (fields hold no commas
// in the reading columns used here; quoted fields come later).
QString field(const char* feature, int n) {
    const QStringList f = QString::fromUtf8(feature).split(QLatin1Char(','));
    return n < f.size() ? f[n] : QString();
}

}  // namespace

struct ReadingDictionary::Impl {
    mecab_t* mecab = nullptr;
    QString dir;
    int reading_field = 6;
    ~Impl() {
        if (mecab) mecab_destroy(mecab);
    }
};

ReadingDictionary::ReadingDictionary(const QString& dictionary_dir) : d_(std::make_unique<Impl>()) {
    QStringList candidates;
    if (!dictionary_dir.isEmpty()) {
        candidates << dictionary_dir;
    } else {
        for (const Known& k : kKnown) candidates << QString::fromLatin1(k.dir);
    }
    for (const QString& dir : candidates) {
        if (!QFileInfo::exists(dir + QLatin1String("/sys.dic"))) continue;
        // -r: no mecabrc needed (a missing one makes MeCab refuse to start).
        const QByteArray args = "-r /dev/null -d " + QFile::encodeName(dir);
        d_->mecab = mecab_new2(args.constData());
        if (!d_->mecab) continue;
        d_->dir = dir;
        d_->reading_field = reading_field_for(dir);
        break;
    }
}

ReadingDictionary::~ReadingDictionary() = default;

ReadingDictionary& ReadingDictionary::shared() {
    static ReadingDictionary dictionary;
    return dictionary;
}

bool ReadingDictionary::available() const { return d_->mecab != nullptr; }
QString ReadingDictionary::dictionary_dir() const { return d_->dir; }

QString ReadingDictionary::suggest(const QString& name) const {
    if (!d_->mecab) return {};
    const QStringList parts = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    // The whole name at once: a given name reads better after its family name (花子
    // alone is read はなご, after 鈴木 はなこ). The reading gets a space where the
    // name has one; a word across that place means the parts are read one by one.
    QList<qsizetype> bounds;  // byte offsets of the spaces taken out
    QByteArray text;
    for (const QString& p : parts) {
        if (!text.isEmpty()) bounds << text.size();
        text += p.toUtf8();
    }
    const mecab_node_t* node = mecab_sparse_tonode2(d_->mecab, text.constData(), size_t(text.size()));
    if (!node) return {};
    QString reading;
    for (; node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
        const qsizetype start = node->surface - text.constData();
        const qsizetype end = start + node->length;
        for (qsizetype b : bounds) {
            if (b == start) reading += QLatin1Char(' ');
            if (b > start && b < end) {
                QStringList each;
                for (const QString& p : parts) {
                    const QString r = suggest(p);
                    if (r.isEmpty()) return {};
                    each << r;
                }
                return each.join(QLatin1Char(' '));
            }
        }
        const QString surface = QString::fromUtf8(node->surface, int(node->length));
        if (is_kana(surface)) {
            reading += surface;
            continue;
        }
        if (node->stat == MECAB_UNK_NODE) return {};
        const QString r = field(node->feature, d_->reading_field);
        if (r.isEmpty() || r == QLatin1String("*") || !is_kana(r)) return {};
        reading += r;
    }
    return normalize_reading(reading);
}

QString ReadingDictionary::suggest_child(const QString& name, const QString& parent_name) const {
    const QStringList own = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList parent = parent_name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (own.size() != 1 || parent.size() < 2) return suggest(name);
    const QString both = suggest(parent.first() + QLatin1Char(' ') + own.first());
    const qsizetype space = both.indexOf(QLatin1Char(' '));
    return space < 0 ? suggest(name) : both.mid(space + 1);
}

}  // namespace kestrova
