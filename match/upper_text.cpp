// Upper-casing of shown texts.
#include "match/upper_text.h"

#include <algorithm>
#include <cctype>

namespace match {

// Upper-cases a copy byte by byte; the lambda takes unsigned char because std::toupper is
// undefined for negative values.
std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace match
