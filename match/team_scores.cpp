// Compare-and-set additions to the team scores.
#include "match/team_scores.h"

#include <memory>

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/room_props.h"
#include "platform/engine/world_local.h"
#include "platform/net/views/network_service.h"

namespace match {

namespace {
// Adds points to the room's team scores through writes that succeed only if the score still has
// the value last read. Add collects points under the team's property key, and pump sends them with
// at most one write in flight per key. The listener callbacks then finish that write or put its
// points back, and pump again for whatever is waiting. Leaving the room drops all of it.
engine::WorldLocal<std::unique_ptr<TeamScores>> g_scores;

const char* keyOf(Team team) {
    if (team == Team::Team1) return PropertiesKeys::Team1Score.data();
    if (team == Team::Team2) return PropertiesKeys::Team2Score.data();
    return nullptr;
}
}  // namespace

TeamScores& TeamScores::Current() {
    auto& slot = *g_scores;
    if (!slot) slot = std::make_unique<TeamScores>();
    // Repeated on each access, so a network service that did not exist at first is picked up
    // later; listen returns early once registered.
    slot->listen();
    return *slot;
}

TeamScores::~TeamScores() {
    if (listeningTo_) listeningTo_->removeListener(this);
}

void TeamScores::listen() {
    if (listeningTo_) return;
    if ((listeningTo_ = net::NetworkService::Current())) listeningTo_->addListener(this);
}

void TeamScores::Add(Team team, int n) {
    const char* key = keyOf(team);
    if (!key || n == 0) return;
    keys_[key].pending += n;
    pump(key);
}

int TeamScores::Pending(Team team) const {
    const char* key = keyOf(team);
    auto it = key ? keys_.find(key) : keys_.end();
    if (it == keys_.end()) return 0;
    // With 1 point waiting and a write from 5 to 7 in flight, this gives 1 + (7 - 5) = 3.
    return it->second.pending + (it->second.inFlight ? it->second.sent - it->second.expected : 0);
}

void TeamScores::pump(const std::string& key) {
    Key& k = keys_[key];
    // Points added during a write stay in pending and go out together once it is settled.
    if (k.inFlight || k.pending == 0) return;
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->inRoom()) return;
    k.expected = RoomInt(key).value_or(0);
    k.sent = k.expected + k.pending;
    k.pending = 0;
    // All of the key's state must be set before the write, because an offline confirmation arrives
    // inside setRoomProperties and onRoomPropertiesUpdate skips keys that are not in flight.
    k.inFlight = true;
    const net::NetTable expected{{key, k.expected}};
    // Offline the write is applied (and confirmed) inside this call.
    if (!c->setRoomProperties({{key, k.sent}}, &expected)) {
        k.inFlight = false;
        k.pending += k.sent - k.expected;
    }
}

void TeamScores::onRoomPropertiesUpdate(const net::NetTable& changed,
                                        const net::MessageInfo& info) {
    net::Client* c = kx_NexoNetwork::NexoClient();
    for (auto& [key, k] : keys_) {
        const net::NetValue* v = net::find(changed, key);
        if (!v || !k.inFlight) continue;
        // Our own write, confirmed: the value is ours and the stamp is ours.
        if (c && info.sender == c->localActor() && v->asInt() == k.sent) {
            k.inFlight = false;
            pump(key);
        }
    }
}

void TeamScores::onPropertiesWriteRefused(net::ActorNumber actor, net::ErrorCode code,
                                          const std::string& message) {
    if (actor != net::kNoActor || code != net::ErrorCode::ExpectedValueMismatch) return;
    for (auto& [key, k] : keys_) {
        // The refusal names the property whose value was not the expected one.
        if (!k.inFlight || message.find("'" + key + "'") == std::string::npos) continue;
        k.inFlight = false;
        // Suppose 2 points were sent as 5 to 7 while another client made the score 6. The 2 points
        // return to pending, and once the room shows 6, pump sends 6 to 8.
        k.pending += k.sent - k.expected;
        pump(key);
    }
}

}  // namespace match
