// IGameMode: how a match is scored and won. Exactly one mode object of a map registers
// itself with the match manager; the manager forwards kills, points, the round's end and
// the room's changes to it.
#pragma once

#include "core/enums.h"
#include "platform/net/client_types.h"

class IGameMode {
  public:
    virtual ~IGameMode() = default;

    virtual void Initialize() = 0;
    // The round (gameOver false) or the whole match (true) is over: show the winner.
    virtual void OnFinishTime(bool gameOver) = 0;
    virtual void OnLocalPoint(int points, Team teamToAddPoint) = 0;
    virtual void OnLocalPlayerKill() = 0;
    virtual void OnLocalPlayerDeath() = 0;
    virtual void OnOtherPlayerEnter(const net::Player& player) = 0;
    virtual void OnOtherPlayerLeave(const net::Player& player) = 0;
    virtual void OnRoomPropertiesUpdate(const net::NetTable& propertiesThatChanged) = 0;
    virtual bool isLocalPlayerWinner() const = 0;
};
