// KorvoPlayer: the match's record of one actor, a real player or a bot: its name, team,
// network view and the transforms others look at and aim at.
#pragma once

#include <string>

#include "core/enums.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"
#include "platform/net/views/network_view.h"

class KorvoPlayer {
  public:
    KorvoPlayer() = default;
    // Takes Actor and AimPosition from the view's object. With instantiation data, a real
    // player is named after the view's owner and takes its team from datum 0; a bot takes
    // its name from datum 0 and its team from datum 1.
    KorvoPlayer(net::NetworkView* view, bool isRealPlayer = true, bool isAlive = true);

    std::string Name;
    engine::Handle<engine::Transform> Actor;
    engine::Handle<net::NetworkView> ActorView;
    bool isRealPlayer = true;
    bool isAlive = true;
    ::Team Team = ::Team::None;
    engine::Handle<engine::Transform> AimPosition;

    // The view owner's actor number; -1 without a view or owner.
    int ActorNumber() const;
};

// A team carried as its number or its name (instantiation data, properties).
Team teamFromValue(const net::NetValue& v);
