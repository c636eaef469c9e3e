// The test player template.
#include "tests/match/test_player.h"

#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"

namespace match_test {

void TestPlayer::Start() {
    auto* view = gameObject().GetComponent<net::NetworkView>();
    remote_ = view && !view->isMine();
    if (remote_) {
        const net::Player* owner = view->owner();
        ownerName = owner ? owner->nickName : std::string("Remote");
        gameObject().setName(ownerName);
        gameObject().setTag("Remote");
        KorvoPlayer record(view, true, true);
        kx_EventHandler::OnRemoteActorChange(ownerName, &record, true);
    } else {
        gameObject().setTag("Player");
        if (view) kx_GameManager::LocalPlayerViewID() = view->viewID();
        if (auto* manager = kx_GameManager::Instance()) {
            manager->setLocalAlive(true);
            ownerName = manager->LocalActor.Name;
            gameObject().setName(ownerName);
        }
    }
}

void TestPlayer::OnDestroy() {
    if (remote_) kx_EventHandler::OnRemoteActorChange(ownerName, nullptr, false);
}

void RegisterTestPlayerTemplates(engine::World& world) {
    for (const char* name : {"PlayerTeam1", "PlayerTeam2"})
        world.scenes().addPrefab(name, [](engine::GameObject& root) {
            root.AddComponent<net::NetworkView>();
            root.AddComponent<TestPlayer>();
        });
}

}  // namespace match_test
