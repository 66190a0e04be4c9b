/*
 * Turns a name's kana reading into forms that can be stored, searched and sorted. Text goes from
 * Qt to ICU and back through transliterators, while sort keys come from a Japanese collator. These
 * ICU objects are created on first use in each thread and kept for it, and plainer results take
 * over when creation fails. The roster sort builds one key per member and then compares plain
 * bytes.
 */
#include "store/kana.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "store/records.h"

namespace kestrova {

namespace {

icu::UnicodeString to_icu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), int32_t(s.size()));
}

QString from_icu(const icu::UnicodeString& u) {
    // ICU's buffer need not end in a zero, so the length has to be passed along.
    return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// One transliterator per thread and id: creating one parses its rules (slow), and
// an instance is not meant to be shared between threads.
std::unique_ptr<icu::Transliterator> make_transliterator(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) return nullptr;
    return t;
}

QString transliterate(icu::Transliterator* t, const QString& text) {
    if (!t) return text.normalized(QString::NormalizationForm_KC);  // ICU data missing: width only
    icu::UnicodeString u = to_icu(text);
    t->transliterate(u);
    return from_icu(u);
}

// A failed creation is kept as null for the thread's lifetime. The keys of one sort therefore come
// either all from ICU or all from the UTF-8 fallback, which do not compare with each other.
icu::Collator* japanese_collator() {
    thread_local std::unique_ptr<icu::Collator> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getJapanese(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return c.get();
}

bool kana_char(char32_t c) {
    return (c >= 0x3041 && c <= 0x309F)      // hiragana, voiced marks
           || (c >= 0x30A0 && c <= 0x30FF)   // katakana, middle dot, long vowel mark
           || (c >= 0x31F0 && c <= 0x31FF)   // small katakana for Ainu
           || (c >= 0xFF65 && c <= 0xFF9F)   // half-width katakana
           || c == 0x3000 || c == 0x20;
}

}  // namespace

QString normalize_reading(const QString& text) {
    // NFKC runs first so that half-width katakana is already full-width when the kana step turns
    // it into hiragana.
    thread_local auto t = make_transliterator("NFKC; Katakana-Hiragana");
    return transliterate(t.get(), text).trimmed();
}

QString fold_for_search(const QString& text) {
    thread_local auto t = make_transliterator("NFKC; Lower; Katakana-Hiragana");
    return transliterate(t.get(), text);
}

bool is_kana(const QString& text) {
    // Spaces pass kana_char and all_of accepts an empty list, so blank text has to be refused
    // here.
    if (text.trimmed().isEmpty()) return false;
    const QList<uint> cps = text.toUcs4();
    return std::all_of(cps.begin(), cps.end(), [](uint c) { return kana_char(char32_t(c)); });
}

QByteArray reading_sort_key(const QString& reading) {
    if (reading.isEmpty()) return {};
    icu::Collator* c = japanese_collator();
    if (!c) return reading.toUtf8();  // code point order of the hiragana
    const icu::UnicodeString u = to_icu(reading);
    QByteArray key(64, Qt::Uninitialized);
    int32_t n = c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // getSortKey returns the length needed, closing zero included, even when the buffer is too
    // small. For n = 80 the 64 bytes grow to 80, the second call fills them, and 79 are kept.
    if (n > key.size()) {
        key.resize(n);
        n = c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    key.resize(std::max(0, n - 1));  // without the closing zero byte
    return key;
}

void sort_by_reading(std::vector<Member>& members) {
    struct Keyed {
        QByteArray key;  // empty: no reading
        QString name;
        Member m;
    };
    std::vector<Keyed> rows;
    rows.reserve(members.size());
    for (const Member& m : members) rows.push_back({reading_sort_key(m.parent_kana()), m.parent_name(), m});
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key.isEmpty() != b.key.isEmpty()) return !a.key.isEmpty();
        // Two members without a reading count as equal, so the stable sort leaves them in the
        // order given.
        if (a.key.isEmpty()) return false;
        if (a.key != b.key) return a.key < b.key;
        // UTF-16 order would put U+20BB7 (first unit D842) before U+FA11; as code points it comes
        // after.
        return a.name.toUcs4() < b.name.toUcs4();
    });
    for (size_t i = 0; i < rows.size(); ++i) members[i] = rows[i].m;
}

}  // namespace kestrova
