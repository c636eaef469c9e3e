// The match summary: its figures, texts and the account's saves.
#include "match/kx_game_finish.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "match/clock_text.h"
#include "match/kx_game_manager.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "match/match_stats.h"
#include "match/upper_text.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"

namespace {

// Turns the local player's match results into the summary panel and the account's rewards. Awake
// finds or builds the hidden panel, CollectData computes the figures, writes the texts, records
// them with the probe and saves coins and clan score, and Show reveals the panel and starts the
// countdown to the lobby. CollectData does not reveal the panel and Show does not compute
// anything, so the figures must be collected before the panel is shown. The text handles may be
// empty; a missing text is simply skipped.
void set(const engine::Handle<engine::ui::Text>& text, const std::string& value) {
    if (auto* t = text.get()) t->setText(value);
}
}  // namespace

void kx_GameFinish::Awake() {
    ClaimInstance(*this);
    // A panel that is already assigned is kept together with its texts; the rest of Awake builds
    // one from scratch.
    if (Content) return;
    engine::GameObject& panel = match::MatchPanel(world(), match::HudSpot::Root, "GameFinish");
    PlayerNameText = &match::PanelText(panel, "PlayerName");
    KillsText = &match::PanelText(panel, "Kills");
    DeathsText = &match::PanelText(panel, "Deaths");
    ScoreText = &match::PanelText(panel, "Score");
    KDRText = &match::PanelText(panel, "KDR");
    TimePlayedText = &match::PanelText(panel, "TimePlayed");
    WinScoreText = &match::PanelText(panel, "WinScore");
    HeadshotsText = &match::PanelText(panel, "Headshots");
    TotalScoreText = &match::PanelText(panel, "TotalScore");
    CoinsText = &match::PanelText(panel, "Coins");
    // The panel stays hidden until Show, so its unfilled texts are not seen.
    panel.SetActive(false);
    Content = &panel;
}

void kx_GameFinish::OnDestroy() { ReleaseInstance(*this); }

// Integer division drops the fraction: 7 kills and 3 deaths give 2, 2 kills and 5 deaths give 0.
// Without kills the result is negative or zero, so 0 kills and 4 deaths give -4.
int kx_GameFinish::KDR(int kills, int deaths) {
    if (kills <= 0) return -deaths;
    if (deaths < 1) return kills;
    return kills / deaths;
}

// The total must exceed the price of a coin, not just equal it. At 100 points a coin, a total of
// 100 pays 0, 101 pays 1 and 250 pays 2. A price of zero or less pays nothing, which also keeps
// the division from dividing by zero.
int kx_GameFinish::CoinsFor(int total, int coinScoreValue) {
    if (total > 0 && coinScoreValue > 0 && total > coinScoreValue) return total / coinScoreValue;
    return 0;
}

void kx_GameFinish::CollectData() {
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    kx_GameManager* manager = kx_GameManager::Instance();
    kx_GameData* data = kx_GameData::Instance();
    Figures f;
    f.kills = kx_Extensions::GetKills(me);
    f.deaths = kx_Extensions::GetDeaths(me);
    f.score = kx_Extensions::GetPlayerScore(me);
    f.kdr = KDR(f.kills, f.deaths);
    const float start = manager ? manager->StartPlayTime : 0.0f;
    // Rounded to the nearest second: a start at 12.2 and an end at 100.0 give 87.8, stored as 88.
    f.timePlayed = static_cast<int>(std::lround(engine::Time::time() - start));
    const kx_GameData::ScoreRewards rewards =
        data ? data->ScoreReward : kx_GameData::ScoreRewards{};
    f.timeScore = rewards.GetScorePerTimePlayed(f.timePlayed);
    f.headshots = manager ? manager->Headshots : 0;
    f.headshotScore = rewards.ScorePerHeadShot * f.headshots;
    f.winScore = manager && manager->isLocalPlayerWinner() ? rewards.ScoreForWinMatch : 0;
    // The head shot score is not added here because the player's score is taken to include it.
    // With a score of 500 of which 100 came from head shots, the rows show 400 and +100, and the
    // total counts 500 once.
    f.total = f.timeScore + f.score + f.winScore;
    f.coins = CoinsFor(f.total, data ? data->VirtualCoins.CoinScoreValue : 0);
    figures_ = f;

    const std::string name = me ? me->nickName : std::string("None");
    if (auto* t = PlayerNameText.get()) t->setText(PeerName(name));
    set(KillsText, engine::Format("{0}: <b>{1}</b>", match::Upper(kx_GameTexts::Kills), f.kills));
    set(DeathsText,
        engine::Format("{0}: <b>{1}</b>", match::Upper(kx_GameTexts::Deaths), f.deaths));
    set(ScoreText, engine::Format("{0}: <b>{1}</b>", match::Upper(kx_GameTexts::Score),
                                  f.score - f.headshotScore));
    set(WinScoreText, engine::Format(kx_GameTexts::WinMatch, f.winScore));
    set(KDRText, engine::Format("{0}\n<size=10>KDR</size>", f.kdr));
    set(TimePlayedText,
        engine::Format("{0} <b>{1}</b> +{2}", match::Upper(kx_GameTexts::TimePlayed),
                       match::ClockText(f.timePlayed), f.timeScore));
    set(HeadshotsText, engine::Format("{0} <b>{1}</b> +{2}", match::Upper(kx_GameTexts::HeadShot),
                                      f.headshots, f.headshotScore));
    set(TotalScoreText,
        engine::Format("{0}\n<size=9>{1}</size>", f.total, match::Upper(kx_GameTexts::TotalScore)));
    set(CoinsText, engine::Format("+{0}\n<size=9>COINS</size>", f.coins));

    match::MatchProbe::Current().Record(
        match::ProbeKind::Summary, name,
        engine::Format("KILLS {0} DEATHS {1} KDR {2} TIME PLAYED {3} SCORE {4} TOTAL {5} COINS {6}",
                       f.kills, f.deaths, f.kdr, match::ClockText(f.timePlayed), f.score, f.total,
                       f.coins));

    // SaveOnce guards the account writes alone; the figures and texts above are renewed on every
    // call.
    if (match::MatchStats::Current().SaveOnce()) {
        kx_DataBase* db = kx_DataBase::Instance();
        if (f.coins > 0) db->SaveNewCoins(f.coins);
        db->SetClanScore(f.total);
    }
}

void kx_GameFinish::Show() {
    if (engine::GameObject* c = Content.get()) c->SetActive(true);
    Invoke(
        "GoToLobby", [this] { GoToLobby(); }, 60.0f);
}

bool kx_GameFinish::isShown() const {
    const engine::GameObject* c = Content.get();
    return c && c->activeSelf();
}

void kx_GameFinish::GoToLobby() {
    // Cancels the pending timer from Show, so leaving early does not trigger a second departure
    // later.
    CancelInvoke();
    net::Client* c = kx_NexoNetwork::NexoClient();
    // With no room to leave, the menu scene is loaded directly. Otherwise leaving the room is
    // requested and no scene is loaded here.
    if (!c || !(c->inRoom() || c->offlineMode())) {
        kx_GameData* data = kx_GameData::Instance();
        engine::SceneManagement::LoadScene(data ? data->MainMenuScene : "MainMenu");
        return;
    }
    c->leaveRoom();
}
