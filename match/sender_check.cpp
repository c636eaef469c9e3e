// Receiver-side sender checks on the room service's stamp.
#include "match/sender_check.h"

#include <string>

#include "core/kx_nexo_network.h"
#include "platform/engine/log.h"

namespace match {

namespace {
// A call dispatched without a room carries no stamp; it ran on this client only.
bool localOnly(const net::MessageInfo& info) {
    if (info.sender != net::kNoActor) return false;
    net::Client* c = kx_NexoNetwork::NexoClient();
    return !c || !c->inRoom();
}
}  // namespace

void WarnRefused(std::string_view what, const net::MessageInfo& info, std::string_view why) {
    engine::Log::Warning("Ignored " + std::string(what) + " from actor " +
                         std::to_string(info.sender) + ": " + std::string(why));
}

bool SentByMaster(const net::MessageInfo& info) { return info.senderWasMaster || localOnly(info); }

bool AcceptFromMaster(const net::MessageInfo& info, std::string_view what) {
    if (SentByMaster(info)) return true;
    WarnRefused(what, info, "only the master client may send it");
    return false;
}

bool AcceptFromActor(const net::MessageInfo& info, net::ActorNumber actor, std::string_view what) {
    if (info.sender == actor || localOnly(info)) return true;
    WarnRefused(what, info, "the sender may not send it");
    return false;
}

}  // namespace match
