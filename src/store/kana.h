#pragma once
// Readings (ふりがな) of names: their stored form, the folding that lets a search
// typed in any width or kana find them, and the 五十音 order of a roster.
// Built on ICU's normalisation, transliteration and Japanese collation.

#include <QByteArray>
#include <QString>
#include <vector>

namespace kestrova {

class Member;

// The stored form of a reading: width-folded (NFKC, so ｱｷﾗ is アキラ), katakana
// turned into hiragana, surrounding spaces trimmed. "ヤマダ タロウ" gives "やまだ たろう".
QString normalize_reading(const QString& text);

// What searches compare: NFKC (width), lower case, katakana as hiragana. Spaces are
// kept (a typed space is part of the search text).
QString fold_for_search(const QString& text);

// True when `text` is made of kana alone (either script, either width, with the
// long vowel mark, the middle dot and spaces); false for an empty text.
bool is_kana(const QString& text);

// A key whose byte order is the Japanese dictionary order (五十音順) of `reading`:
// voiced marks and small kana count after the plain kana, hiragana and katakana
// alike. Empty for an empty reading.
QByteArray reading_sort_key(const QString& reading);

// `members` in 五十音順: those with a parent reading first, by reading, then by
// parent name (code points); then those without one in the order given. Stable.
void sort_by_reading(std::vector<Member>& members);

}  // namespace kestrova
