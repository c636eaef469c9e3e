// The service's regions as the region drop-down lists them: the thirteen real regions in
// value order, without `none`, so drop-down index i is region i up to jp and i + 1 after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"

namespace kx_ServerRegion {

// The region of drop-down index `index` (clamped to the list).
SeverRegionCode FromDropdown(int index);
// The drop-down index of a region; `none` has no entry and gives nullopt.
std::optional<int> ToDropdown(SeverRegionCode code);
// The region of a stored token ("au" ...); nullopt for an unknown token or "none".
std::optional<SeverRegionCode> FromToken(std::string_view token);
// The drop-down entry to show for a stored token: an unknown or "none" token shows the
// default region.
int DropdownForStored(std::string_view token, SeverRegionCode defaultRegion);
// The drop-down's option texts (the region tokens).
std::vector<std::string> DropdownOptions();

}  // namespace kx_ServerRegion
