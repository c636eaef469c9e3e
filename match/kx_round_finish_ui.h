// kx_RoundFinishUI: the panel at a round's end: the winner and the countdown to the next
// round or back to the lobby.
#pragma once

#include <string>

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
}

class kx_RoundFinishUI : public engine::Behaviour, public kx_SceneInstance<kx_RoundFinishUI> {
  public:
    engine::Handle<engine::GameObject> content;
    engine::Handle<engine::ui::Text> FinalUIText;
    engine::Handle<engine::ui::Text> FinalCountText;
    engine::Handle<engine::ui::Text> FinalWinnerText;

    // "<WINNER> WON THIS ROUND!" under "Return to Lobby in" (one match) or "Next Round in".
    void Show(const std::string& winner);
    void SetCountDown(int count);  // never below 0
    void Hide();
    bool isShown() const;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
