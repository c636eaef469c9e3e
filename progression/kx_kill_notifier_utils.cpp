// Ordinal suffixes.
#include "progression/kx_kill_notifier_utils.h"

#include <charconv>

namespace kx_KillNotifierUtils {

// Writes a number followed by its English ordinal suffix. The last two digits are tested before
// the last one, so 112 gives "112th" while 122 gives "122nd".
void AppendOrdinal(std::string& out, int n) {
    // Room for the longest int with its sign, so to_chars cannot run out.
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
    if (n <= 0) return;
    const int hundred = n % 100;
    if (hundred >= 11 && hundred <= 13) {
        out += "th";
        return;
    }
    switch (n % 10) {
        case 1:
            out += "st";
            break;
        case 2:
            out += "nd";
            break;
        case 3:
            out += "rd";
            break;
        default:
            out += "th";
    }
}

std::string AddOrdinal(int n) {
    std::string out;
    AppendOrdinal(out, n);
    return out;
}

}  // namespace kx_KillNotifierUtils
