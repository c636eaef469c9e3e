// Clock text formatting.
#include "match/clock_text.h"

#include <cmath>
#include <cstdio>

namespace match {

// Formats seconds as clock text; zero, negative and NaN input gives "00:00", and 3725.9 gives
// "62:05".
std::string ClockText(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", whole / 60, whole % 60);
    return buf;
}

}  // namespace match
