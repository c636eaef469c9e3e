// kx_KillStreakAbilityUI: the ability buttons of the HUD (dimmed while locked or used, lit
// with their key once unlocked), the unlock notice with its queue, the executer notice
// ("FRIENDLY AUV IN AIR") and the kill feed's custom icons of the abilities, registered
// by ability name at start.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "progression/kill_streak_data.h"

class kx_KillStreakAbilityUI : public kx_Behaviour,
                               public kx_SceneInstance<kx_KillStreakAbilityUI> {
  public:
    using AbilityInfo = Korvo::Addon::KillStreak::kx_KillstreakAbilityInfo;

    struct Button {
        float alpha = 0.4f;
        bool keyShown = false;
        std::string icon, key;
    };
    std::vector<Button> buttons;
    std::deque<int> unlockQueue;
    float showAnimationLength = 0.5f;
    std::string unlockSound = "ability.unlock", executeSound = "ability.execute";

    // An ability's button pressed on screen: the ability is used when it is unlocked.
    void OnButtonPressed(int index);
    void OnUnlock(int index, const AbilityInfo& ability);
    void OnConsumed(int index);
    // Ignored while one is shown.
    void ShowExecuterNotifier(const std::string& text, bool friendly, const AbilityInfo* ability);
    bool unlockShown() const { return unlockShown_; }
    const std::string& unlockText() const { return unlockText_; }
    const std::string& unlockIcon() const { return unlockIcon_; }
    bool executerShown() const { return executerShown_; }
    const std::string& executerText() const { return executerText_; }
    const std::string& executerIcon() const { return executerIcon_; }
    bool executerFriendly() const { return executerFriendly_; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void showUnlock(int index);
    void unlockDone();
    bool unlockShown_ = false, executerShown_ = false, executerFriendly_ = false;
    std::string unlockText_, unlockIcon_, executerText_, executerIcon_;
};
