// Reading the room's custom properties as the match needs them. A property another client
// wrote with the wrong type is taken as absent (the caller's default) with a warning.
#pragma once

#include <optional>
#include <string_view>

#include "platform/net/client_types.h"

namespace match {

std::optional<int> RoomInt(std::string_view key);
std::optional<double> RoomNumber(std::string_view key);  // int, float or double
std::optional<int> TableInt(const net::NetTable& table, std::string_view key);
std::optional<double> TableNumber(const net::NetTable& table, std::string_view key);

}  // namespace match
