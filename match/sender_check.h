// Receiver-side checks of who sent a call or event. The room service stamps every message
// with its sender and whether that sender was the master client when it was sent (a
// buffered replay keeps its original stamp); what the sender may not send is dropped here
// with a warning.
#pragma once

#include <string_view>

#include "platform/net/client_types.h"

namespace match {

// The call was sent by the master client, or it ran here without a room (a lone client).
bool SentByMaster(const net::MessageInfo& info);
// SentByMaster, else a warning naming the call and the sender, and false.
bool AcceptFromMaster(const net::MessageInfo& info, std::string_view what);
// The call was sent by `actor` (or ran here without a room), else a warning and false.
bool AcceptFromActor(const net::MessageInfo& info, net::ActorNumber actor, std::string_view what);
// Logs the drop of a message the sender may not send, in one form for the whole match.
void WarnRefused(std::string_view what, const net::MessageInfo& info, std::string_view why);

}  // namespace match
