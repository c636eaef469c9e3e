// The room and player shortcuts every game behaviour has.
#include "core/kx_nexo_helper.h"

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {
// Answers questions about the room, its players and their network views by going through
// kx_NexoNetwork and the world's network service. Team and game mode are read from the custom
// properties of players and rooms, and each look-up falls back to a neutral value when there is no
// connection, room or property. GetGameMode remembers its result, while GetGameModeUpdated reads
// the room again on each call.
std::string teamOf(const net::Player* p) {
    if (!p) return {};
    const net::NetValue* v = net::find(p->customProperties, PropertiesKeys::TeamKey);
    return v ? v->asString() : std::string();
}

bool oneTeam(GameMode m) { return m == GameMode::FFA || m == GameMode::GR; }
}  // namespace

// A view on the object itself takes precedence over one on a parent.
net::NetworkView* kx_NexoHelper::nexoView() const {
    if (auto* v = gameObject().GetComponent<net::NetworkView>()) return v;
    return gameObject().GetComponentInParent<net::NetworkView>();
}

std::string kx_NexoHelper::myTeam() const { return teamOf(LocalPlayer()); }

std::string kx_NexoHelper::GetTeam(const net::Player* player) const {
    if (!isConnected()) return {};
    return teamOf(player);
}

// Compares with the fixed property values, not with the configurable Team1Name and Team2Name. No
// team, or no connection, gives Team::All.
Team kx_NexoHelper::GetTeamEnum(const net::Player* player) const {
    std::string t = GetTeam(player);
    if (t == "Team1") return Team::Team1;
    if (t == "Team2") return Team::Team2;
    return Team::All;
}

GameMode kx_NexoHelper::GetGameMode() {
    // Once a mode has been parsed, later changes to the room property go unnoticed here.
    if (GameModeDownloaded) return mGameMode;
    const net::Room* room = CurrentRoom();
    if (!isConnected() || !room) return GameMode::FFA;
    if (const net::NetValue* v = net::find(room->customProperties, PropertiesKeys::GameModeKey))
        if (auto mode = parseEnum<GameMode>(v->asString())) {
            mGameMode = *mode;
            GameModeDownloaded = true;
            return mGameMode;
        }
    // This fallback isn't remembered, so a call made before the property arrives doesn't pin the
    // mode to FFA.
    return GameMode::FFA;
}

GameMode kx_NexoHelper::GetGameModeUpdated() const {
    const net::Room* room = CurrentRoom();
    if (!isConnected() || !room) return GameMode::FFA;
    if (const net::NetValue* v = net::find(room->customProperties, PropertiesKeys::GameModeKey))
        return parseEnum<GameMode>(v->asString()).value_or(GameMode::FFA);
    return GameMode::FFA;
}

bool kx_NexoHelper::isOneTeamMode() { return oneTeam(GetGameMode()); }
bool kx_NexoHelper::isOneTeamModeUpdate() const { return oneTeam(GetGameModeUpdated()); }

bool kx_NexoHelper::isRoomReady() const { return kx_NexoNetwork::IsConnectedInRoom(); }
bool kx_NexoHelper::isConnected() const { return kx_NexoNetwork::IsConnected(); }

bool kx_NexoHelper::isMine() const {
    net::NetworkView* v = nexoView();
    return v && v->isMine();
}

std::string kx_NexoHelper::LocalName() const {
    net::Client* c = kx_NexoNetwork::NexoClient();
    // Without a connection the result is the text "None", so testing for an empty name doesn't
    // detect that case.
    if (!c || !c->isConnected()) return "None";
    return c->nickname();
}

net::NetworkView* kx_NexoHelper::FindPlayerView(int viewID) const {
    auto* service = world().findService<net::NetworkService>();
    return service ? service->Find(viewID) : nullptr;
}

engine::GameObject* kx_NexoHelper::FindPlayerRoot(int viewID) const {
    net::NetworkView* v = FindPlayerView(viewID);
    // The view may sit on a child, hence the climb to the root of its hierarchy.
    return v ? &v->transform().root().gameObject() : nullptr;
}

net::NetworkView* kx_NexoHelper::GetNexoView(engine::GameObject* object) const {
    return object ? object->GetComponent<net::NetworkView>() : nullptr;
}

engine::GameObject* kx_NexoHelper::FindNexoPlayer(const net::Player& player) const {
    // Relies on the player's object being named exactly like the nickname.
    return world().find(player.nickName);
}

std::vector<const net::Player*>& kx_NexoHelper::GetPlayersInTeam(const std::string& teamName) {
    // The returned list is a shared member that the next call empties, and its pointers refer to
    // entries of the room's player table. Copy what must outlast either. Inactive players are
    // skipped, and an empty teamName selects players without a team.
    PlayerList.clear();
    if (const net::Room* room = CurrentRoom())
        for (const auto& [_, p] : room->players)
            if (!p.isInactive && teamOf(&p) == teamName) PlayerList.push_back(&p);
    return PlayerList;
}

const net::Room* kx_NexoHelper::CurrentRoom() const {
    net::Client* c = kx_NexoNetwork::NexoClient();
    return c ? c->room() : nullptr;
}

const net::Player* kx_NexoHelper::LocalPlayer() const { return kx_NexoNetwork::LocalPlayer(); }

engine::Transform& kx_NexoHelper::Root() const { return transform().root(); }
engine::Transform* kx_NexoHelper::Parent() const { return transform().parent(); }
