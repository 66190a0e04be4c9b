#include "store/reading_dictionary.h"

#include <mecab.h>

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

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

bool is_person(const QStringList& f, const char* which) {
    return f.size() > 3 && f[2] == QStringLiteral("人名") && f[3] == QString::fromUtf8(which);
}

}  // namespace

bool sure_reading(const std::vector<NameWord>& part) {
    if (part.empty()) return false;
    if (std::all_of(part.begin(), part.end(), [](const NameWord& w) { return w.kind == NameWordKind::Kana; }))
        return true;
    size_t i = 0;
    if (part[i].kind == NameWordKind::FamilyName) ++i;
    if (i < part.size() && part[i].kind == NameWordKind::GivenName && part[i].given_readings == 1) ++i;
    return i == part.size();
}

struct ReadingDictionary::Parts {
    QString text;
    std::vector<bool> sure;  // sure_reading of each part between spaces
};

struct ReadingDictionary::Impl {
    mecab_t* mecab = nullptr;
    mecab_lattice_t* lattice = nullptr;
    QString dir;
    int reading_field = 6;
    ~Impl() {
        if (lattice) mecab_lattice_destroy(lattice);
        if (mecab) mecab_destroy(mecab);
    }
    // The different readings the dictionary has as a given name for the word of
    // `length` bytes at `pos` of the sentence just parsed.
    int given_readings(size_t pos, size_t length) const {
        QStringList seen;
        for (const mecab_node_t* n = mecab_lattice_get_begin_nodes(lattice, pos); n; n = n->bnext) {
            if (n->length != length || n->stat == MECAB_UNK_NODE) continue;
            const QStringList f = QString::fromUtf8(n->feature).split(QLatin1Char(','));
            if (!is_person(f, "名") || reading_field >= f.size()) continue;
            if (!seen.contains(f[reading_field])) seen << f[reading_field];
        }
        return int(seen.size());
    }
    Parts read(const QString& name);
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
        d_->lattice = mecab_lattice_new();
        if (!d_->lattice) {
            mecab_destroy(d_->mecab);
            d_->mecab = nullptr;
            continue;
        }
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

QString ReadingDictionary::suggest(const QString& name) const { return read(name).text; }

ReadingDictionary::Parts ReadingDictionary::Impl::read(const QString& name) {
    if (!mecab) return {};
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
    mecab_lattice_set_sentence2(lattice, text.constData(), size_t(text.size()));
    if (!mecab_parse_lattice(mecab, lattice)) return {};
    const char* sentence = mecab_lattice_get_sentence(lattice);
    QString reading;
    std::vector<std::vector<NameWord>> words(size_t(parts.size()));
    size_t part = 0;
    for (const mecab_node_t* node = mecab_lattice_get_bos_node(lattice); node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
        const qsizetype start = node->surface - sentence;
        const qsizetype end = start + node->length;
        for (qsizetype b : bounds) {
            if (b == start) {
                reading += QLatin1Char(' ');
                ++part;
            }
            if (b > start && b < end) {
                Parts each;
                for (const QString& p : parts) {
                    const Parts r = read(p);
                    if (r.text.isEmpty()) return {};
                    each.text += (each.text.isEmpty() ? QString() : QStringLiteral(" ")) + r.text;
                    each.sure.push_back(r.sure.size() == 1 && r.sure[0]);
                }
                return each;
            }
        }
        const QString surface = QString::fromUtf8(node->surface, int(node->length));
        if (is_kana(surface)) {
            reading += surface;
            words[part].push_back({NameWordKind::Kana});
            continue;
        }
        if (node->stat == MECAB_UNK_NODE) return {};
        const QStringList f = QString::fromUtf8(node->feature).split(QLatin1Char(','));
        const QString r = reading_field < f.size() ? f[reading_field] : QString();
        if (r.isEmpty() || r == QLatin1String("*") || !is_kana(r)) return {};
        reading += r;
        if (is_person(f, "姓"))
            words[part].push_back({NameWordKind::FamilyName});
        else if (is_person(f, "名"))
            words[part].push_back({NameWordKind::GivenName, given_readings(size_t(start), node->length)});
        else
            words[part].push_back({NameWordKind::Other});
    }
    Parts out{normalize_reading(reading), {}};
    for (const std::vector<NameWord>& w : words) out.sure.push_back(sure_reading(w));
    return out;
}

ReadingDictionary::Reading ReadingDictionary::read(const QString& name) const {
    const Parts p = d_->read(name);
    if (p.text.isEmpty()) return {};
    return {p.text, std::all_of(p.sure.begin(), p.sure.end(), [](bool b) { return b; })};
}

QString ReadingDictionary::suggest_child(const QString& name, const QString& parent_name) const {
    return read_child(name, parent_name).text;
}

ReadingDictionary::Reading ReadingDictionary::read_child(const QString& name, const QString& parent_name) const {
    const QStringList own = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList parent = parent_name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (own.size() != 1 || parent.size() < 2) return read(name);
    const Parts both = d_->read(parent.first() + QLatin1Char(' ') + own.first());
    const qsizetype space = both.text.indexOf(QLatin1Char(' '));
    if (space < 0 || both.sure.size() != 2) return read(name);
    // The child's own part decides: the family name's reading is not the child's.
    return {both.text.mid(space + 1), both.sure[1]};
}

}  // namespace kestrova
