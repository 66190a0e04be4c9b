#include "frames/text_order.h"

#include <algorithm>

namespace kestrova {

namespace {

// Moves surrogates above every other BMP unit, so that unit order becomes code
// point order: the first units that differ decide, and a surrogate there always
// starts (or continues) a character above U+FFFF.
inline int fixup(char16_t u) {
    if (u >= 0xD800) return u >= 0xE000 ? u - 0x800 : u + 0x2000;
    return u;
}

}  // namespace

int compare_code_points(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) return fixup(x) - fixup(y);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace kestrova
