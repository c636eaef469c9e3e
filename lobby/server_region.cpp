// Mapping between region drop-down entries, region codes and their tokens.
#include "lobby/server_region.h"

#include <algorithm>

namespace kx_ServerRegion {

namespace {
// Converts between drop-down positions and region codes, which drift apart because none lies
// inside the value range but has no entry. FromDropdown steps over that gap and ToDropdown closes
// it, so they undo each other for every real region.
constexpr int kNone = static_cast<int>(SeverRegionCode::none);
constexpr int kLast = static_cast<int>(SeverRegionCode::za);
constexpr int kEntries = kLast;  // every code but none
}  // namespace

SeverRegionCode FromDropdown(int index) {
    // With thirteen entries an index of 99 becomes 12, which lies past the gap and so gives code
    // 13.
    index = std::clamp(index, 0, kEntries - 1);
    return static_cast<SeverRegionCode>(index < kNone ? index : index + 1);
}

std::optional<int> ToDropdown(SeverRegionCode code) {
    const int c = static_cast<int>(code);
    if (c == kNone || c < 0 || c > kLast) return std::nullopt;
    return c > kNone ? c - 1 : c;
}

std::optional<SeverRegionCode> FromToken(std::string_view token) {
    auto code = parseEnum<SeverRegionCode>(token);
    if (!code || *code == SeverRegionCode::none) return std::nullopt;
    return code;
}

int DropdownForStored(std::string_view token, SeverRegionCode defaultRegion) {
    if (auto code = FromToken(token))
        if (auto index = ToDropdown(*code)) return *index;
    // If the default is none as well, the first entry is shown.
    return ToDropdown(defaultRegion).value_or(0);
}

std::vector<std::string> DropdownOptions() {
    std::vector<std::string> out;
    for (int i = 0; i < kEntries; ++i) out.emplace_back(enumName(FromDropdown(i)));
    return out;
}

}  // namespace kx_ServerRegion
