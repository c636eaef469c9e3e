// kx_RoomInfo: one entry of the lobby's room list (name, map, mode, players, goal, ping
// limit, private mark) and its join button.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/net/client_types.h"

namespace Korvo::Runtime::UI {

class kx_RoomInfo : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> RoomNameText, MapNameText, PlayersText, GameModeText, PingText,
        MaxKillText;
    engine::Handle<engine::ui::Button> JoinButton;
    engine::Handle<engine::GameObject> FullText, PrivateUI;
    net::RoomInfo cacheInfo;

    // Fills the entry. A missing or malformed property shows "?" in its field; the result
    // names the first such property (empty when the entry is whole).
    std::string GetInfo(const net::RoomInfo& room);
    // Bound to the join button.
    void JoinRoom();

    void Awake() override;
};

}  // namespace Korvo::Runtime::UI
