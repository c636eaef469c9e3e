// Texts the match shows in capitals ("DELTA WON THIS ROUND!", "KILLS"): ASCII letters
// upper-cased, everything else (digits, tags' contents aside) as it is.
#pragma once

#include <string>
#include <string_view>

namespace match {

std::string Upper(std::string_view text);

}  // namespace match
