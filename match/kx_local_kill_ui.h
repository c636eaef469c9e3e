// kx_LocalKillUI: the notice of the local player's own kills. One notice at a time (the
// kill feed's queue waits for each to finish), or, in the list mode, an entry per kill (and
// one for a head-shot bonus) that fades and goes.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
class CanvasGroup;
}  // namespace engine::ui

class kx_LocalKillUI : public engine::Behaviour, public kx_SceneInstance<kx_LocalKillUI> {
  public:
    engine::Handle<engine::ui::Text> NameText, ValueText, ExtraText;
    engine::Handle<engine::ui::CanvasGroup> Alpha;
    float hideSeconds = 0.5f;  // length of the hide animation

    // Shows a local kill the way `mode` asks.
    static void Display(const KillInfo& info, LocalKillsShowMode mode);

    // The single notice: the victim, "KILLED IN ACTION" or "HEADSHOT!", the method and score.
    void Show(const KillInfo& info);
    bool isShowing() const;

  protected:
    void Awake() override;
    void OnDestroy() override;
};

// One entry of the local kill list: a name and a score, gone seven seconds later.
class kx_LocalKillListEntry : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText, ValueText;
    engine::Handle<engine::ui::CanvasGroup> Alpha;

    // A new entry as the first child of the list panel.
    static kx_LocalKillListEntry& Create(engine::World& world, const std::string& name, int value);

  protected:
    void Update() override;

  private:
    double fadeAt_ = 0;
};
