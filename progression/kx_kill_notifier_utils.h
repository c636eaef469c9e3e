// Ordinal numbers for the streak notices: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st...
#pragma once

#include <string>

namespace kx_KillNotifierUtils {
// n <= 0 gives n as text.
std::string AddOrdinal(int n);
// Appends the same text to `out` without allocating once out has room.
void AppendOrdinal(std::string& out, int n);
}  // namespace kx_KillNotifierUtils
