// Numbers as the machine's texts show them: digit patterns like "#,##0.00" (grouping,
// fixed decimals, least integer digits) and the plain form of a float.
#pragma once

#include <string>
#include <string_view>

namespace Korvo::Slots {

// Patterns of '#', '0', ',' and one '.'; a comma between digit places groups thousands.
// Rounds half away from zero.
std::string formatNumber(double value, std::string_view pattern);
// Up to seven significant digits, no trailing zeros ("12.5", "2000").
std::string plainNumber(double value);

}  // namespace Korvo::Slots
