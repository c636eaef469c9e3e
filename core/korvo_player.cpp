// Building a KorvoPlayer from a networked object's view.
#include "core/korvo_player.h"

#include "platform/engine/game_object.h"

// Fills a player or bot record from its network view, with teamFromValue accepting a team as name
// or number and turning anything unknown, such as 7, into None.
Team teamFromValue(const net::NetValue& v) {
    if (v.is<std::string>()) return parseEnum<::Team>(*v.get<std::string>()).value_or(::Team::None);
    int n = v.asInt(0);
    return n >= 0 && n <= 3 ? static_cast<::Team>(n) : ::Team::None;
}

KorvoPlayer::KorvoPlayer(net::NetworkView* view, bool realPlayer, bool alive)
    : isRealPlayer(realPlayer), isAlive(alive) {
    if (!view) return;
    ActorView = engine::Handle<net::NetworkView>(view);
    Actor = engine::Handle<engine::Transform>(&view->transform());
    AimPosition = Actor;
    const net::NetArray& data = view->instantiationData();
    // Without instantiation data the transforms are already set, but name and team keep their
    // defaults.
    if (data.empty()) return;
    if (isRealPlayer) {
        if (const net::Player* owner = view->owner()) Name = owner->nickName;
        Team = teamFromValue(data[0]);
    } else {
        Name = data[0].asString();
        if (data.size() > 1) Team = teamFromValue(data[1]);
    }
}

int KorvoPlayer::ActorNumber() const {
    net::NetworkView* view = ActorView.get();
    // The view is looked up through its handle on each call, so a null result is handled here.
    if (!view) return -1;
    net::ActorNumber owner = view->ownerActorNr();
    return owner == net::kNoActor ? -1 : owner;
}
