// kx_KillFeedUIBinding: one row of the kill feed. Shows a message, a team-highlighted name
// or a kill (killer, weapon, victim, head-shot mark) in the team colours, then fades out
// after ten seconds. Rows are reused, never destroyed.
#pragma once

#include <string>

#include "match/kill_feed.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
class Image;
class CanvasGroup;
}  // namespace engine::ui

namespace Korvo::Runtime::UI::Bindings {

class kx_KillFeedUIBinding : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> KillerText, KilledText, WeaponText;
    engine::Handle<engine::ui::Image> WeaponIconImg, KillTypeImage;
    engine::Handle<engine::ui::CanvasGroup> Alpha;

    // Builds the row's parts under its object.
    void Build();
    void Init(const Korvo::Internal::Structures::KillFeed& feed);
    // The row as a player reads it: "Ann [Rifle] Bob headshot", or the message.
    std::string ReadAs() const;

  protected:
    void Update() override;

  private:
    void setWeapon(const Korvo::Internal::Structures::KillFeed& feed);
    std::string buf_;     // reused for every text
    double fadeAt_ = -1;  // game time the fade starts; -1 when not shown
    std::string weapon_;  // what the weapon part names, for ReadAs
};

}  // namespace Korvo::Runtime::UI::Bindings
