// Sending one clan operation: a plain form to the Clans script with "type" (the operation
// code) and "hash" (the account's user token); the answer comes back on the main loop to
// the behaviour that sent it, and is dropped when that behaviour is gone.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "account/kx_veyra_base.h"

namespace Korvo::Addon::Clan {

using ClanFields = std::vector<std::pair<std::string, std::string>>;

// `session`: the session token to send with, when it is not yet the account data object's
// (the sign-in asks before it hands the record on).
void PostClan(kx_VeyraBase& from, int code, const ClanFields& fields,
              std::function<void(VeyraResult&)> answer, const std::string& session = {});

}  // namespace Korvo::Addon::Clan
