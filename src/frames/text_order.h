#pragma once
// Text order by Unicode code point, the order the store sorts names in.
// QString::compare orders UTF-16 units, which would put characters above U+FFFF
// (surrogate pairs) before U+E000..U+FFFF, full-width letters among them.

#include <QStringView>

namespace kestrova {

// Negative, zero or positive as `a` comes before, equals or follows `b`.
int compare_code_points(QStringView a, QStringView b);
inline bool code_point_less(QStringView a, QStringView b) { return compare_code_points(a, b) < 0; }

}  // namespace kestrova
