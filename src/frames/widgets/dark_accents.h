#pragma once
// Fills that carry white text. The accent blue "#4A90D9" (3.3:1), the print
// button's "#2E86AB" (4.1:1) and the green "#27AE60" (2.9:1) are too light for
// white text to be read, so text sits on these darker shades of the same hues.

namespace kestrova::accent {

inline constexpr const char* BLUE = "#2F6DB5";          // event chips, today's badge, the chosen view (5.3:1)
inline constexpr const char* BLUE_HOVER = "#275C99";
inline constexpr const char* PRINT = "#1B6A8A";         // 🖨️ 印刷 (6.0:1)
inline constexpr const char* PRINT_HOVER = "#14506A";
inline constexpr const char* GREEN = "#1E8449";         // 📤 共有用PDF and the "新規" badge (4.7:1)
inline constexpr const char* GREEN_HOVER = "#17693A";
inline constexpr const char* ERROR_RED = "#CC2222";     // red text on white or "#f0f0f0" (4.8:1)

}  // namespace kestrova::accent
