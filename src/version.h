#pragma once
// The program's version, from the project version in the top-level CMakeLists.txt:
// the one text that the sidebar, the settings screen and `--version` show.

namespace kestrova {

// "1.1.0"
const char* version();

}  // namespace kestrova
