// kx_KillFeedUI: the kill feed's view: a small pool of rows under its panel, the newest on
// top, the oldest reused even while it is still showing.
#pragma once

#include <vector>

#include "core/enums.h"
#include "core/kx_scene_instance.h"
#include "match/kill_feed.h"
#include "match/kx_kill_feed_ui_binding.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace Korvo::Runtime::UI {

class kx_KillFeedUI : public engine::Behaviour, public kx_SceneInstance<kx_KillFeedUI> {
  public:
    int numberOfPooledPrefabs = 6;
    engine::Handle<engine::GameObject> KillfeedPanel;
    std::vector<engine::Handle<Bindings::kx_KillFeedUIBinding>> pool;
    int currentPooled = 0;

    // Shows the message as the newest row (nothing when the HUD hides the kill feed).
    void SetKillFeed(const Korvo::Internal::Structures::KillFeed& feed);
    void PreparePool();
    // The rows on screen, newest first, as a player reads them.
    std::vector<std::string> ShownRows() const;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Korvo::Runtime::UI

using Korvo::Runtime::UI::kx_KillFeedUI;
using Korvo::Runtime::UI::Bindings::kx_KillFeedUIBinding;
