// The model selector of a map scene: turns the player's choice of character model into a
// spawn of its template through the match manager. In the lobby mode the stored choice
// is spawned; in the in-match mode the player picks a card whenever it (re)joins a team.
#pragma once

#include <optional>
#include <vector>

#include "core/enums.h"
#include "core/kx_scene_instance.h"
#include "match/kx_player_selector_data.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
class Image;
class Button;
}  // namespace engine::ui
class kx_PlayerSelector;

// One card of the in-match selection: the model's preview, name, bars and lock.
class kx_PlayerSelectorUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Image> PlayerPreview, HealthText, SpeedText, RegenerationText,
        NoiseText;
    engine::Handle<engine::ui::Text> PlayerNameText;
    engine::Handle<engine::GameObject> LockedUI;
    engine::Handle<kx_PlayerSelector> Selector;
    kx_PlayerSelectorInfo Info;
    float moveSeconds = 1.0f;  // the card's move to the centre

    void Build();
    void Set(const kx_PlayerSelectorInfo& info, kx_PlayerSelector& selector);
    bool isLocked() const;
    // Chooses this card (once); a locked card cannot be chosen.
    void Select();

  private:
    bool selected_ = false;
};

class kx_PlayerSelector : public engine::Behaviour, public kx_SceneInstance<kx_PlayerSelector> {
  public:
    engine::Handle<engine::GameObject> ContentUI, ListPanel;
    Team SelectTeam = Team::None;
    std::optional<kx_PlayerSelectorInfo> Info;  // the model chosen in this match
    bool isSelected = false;
    bool isChangeOfTeam = false;
    std::vector<engine::Handle<kx_PlayerSelectorUI>> cacheList;

    // The model is chosen in the match (false without the selector's asset).
    static bool InMatch();

    bool TrySpawnSelectedPlayer(Team team);
    static void SpawnPreSelectedPlayer(Team team);
    void SpawnSelected(Team team);
    static void SpawnSelectedPlayer(const kx_PlayerSelectorInfo& info, Team team);
    void SelectPlayer(const kx_PlayerSelectorInfo& info);
    void OpenSelection(Team team);
    void DeleteAllBut(const kx_PlayerSelectorUI* card);
    // The chosen model's template; none (logged) before a choice.
    const std::string* GetPlayerModel() const;
    bool isOpen() const;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
