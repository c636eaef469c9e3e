// kx_GameFinish: the summary of a finished match (kills, deaths, KDR, time played, head
// shots, win bonus, total score and coins), the account's bookkeeping of it, and the way
// back to the lobby a minute later.
#pragma once

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
}

class kx_GameFinish : public engine::Behaviour, public kx_SceneInstance<kx_GameFinish> {
  public:
    // The figures of the summary, as CollectData computed them.
    struct Figures {
        int kills = 0, deaths = 0, score = 0, kdr = 0;
        int timePlayed = 0;  // whole seconds
        int timeScore = 0, headshots = 0, headshotScore = 0, winScore = 0;
        int total = 0, coins = 0;
    };

    engine::Handle<engine::GameObject> Content;
    engine::Handle<engine::ui::Text> PlayerNameText, KillsText, DeathsText, ScoreText, KDRText,
        TimePlayedText, WinScoreText, HeadshotsText, TotalScoreText, CoinsText;

    // Integer KDR: -deaths without kills, kills without deaths, else kills / deaths.
    static int KDR(int kills, int deaths);
    // Coins for a total score: total / CoinScoreValue when the total is above one coin's worth.
    static int CoinsFor(int total, int coinScoreValue);

    void CollectData();
    void Show();
    void GoToLobby();
    const Figures& figures() const { return figures_; }
    bool isShown() const;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    Figures figures_;
};
