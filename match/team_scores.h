// Adding to the team scores ("rTs1", "rTs2") from any client without losing a point: each
// addition is a compare-and-set on the room property, sent again with the fresh value when
// the service refuses it because another client scored first. One writer per world.
#pragma once

#include <map>
#include <string>

#include "core/enums.h"
#include "platform/net/client.h"

namespace net {
class NetworkService;
}

namespace match {

class TeamScores final : private net::ClientListener {
  public:
    static TeamScores& Current();
    ~TeamScores() override;

    // Adds n to the team's room score; Team1 and Team2 only (others add nothing).
    void Add(Team team, int n);
    // Points not yet confirmed by the service (sent or waiting to be sent).
    int Pending(Team team) const;

  private:
    struct Key {
        int pending = 0;  // not yet sent
        bool inFlight = false;
        int expected = 0;  // the value the write expects
        int sent = 0;      // the value it writes
    };
    void pump(const std::string& key);
    void onRoomPropertiesUpdate(const net::NetTable& changed,
                                const net::MessageInfo& info) override;
    void onPropertiesWriteRefused(net::ActorNumber actor, net::ErrorCode code,
                                  const std::string& message) override;
    void onLeftRoom() override { keys_.clear(); }
    void listen();

    std::map<std::string, Key> keys_;
    net::NetworkService* listeningTo_ = nullptr;
};

}  // namespace match
