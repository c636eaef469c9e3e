// The map side of the model selector, and its cards.
#include "match/kx_player_selector.h"

#include <algorithm>
#include <cctype>

#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "match/kx_room_menu.h"
#include "match/kx_spawn_point_manager.h"
#include "match/match_hud.h"
#include "match/match_links.h"
#include "match/upper_text.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

namespace {

// Turns the player's choice of character model into a spawn through kx_GameManager.
// TrySpawnSelectedPlayer spawns the stored choice in lobby mode; in in-match mode it opens a
// window of cards when no model is held yet or the team is changing, and otherwise respawns the
// held model. A clicked card removes its siblings, waits moveSeconds, then hands its Info to
// SelectPlayer, which keeps it and spawns. SelectTeam carries the team from OpenSelection to that
// later spawn. When the client is offline, the chosen model is bypassed and the manager's
// SpawnPlayerModel does the work.
bool offline() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    return c && c->offlineMode();
}
}  // namespace

// [SECTION] cards

void kx_PlayerSelectorUI::Build() {
    engine::GameObject& card = gameObject();
    PlayerPreview = &engine::ui::CreateWidget<engine::ui::Image>(card, "Preview");
    PlayerNameText = &match::PanelText(card, "Name");
    HealthText = &engine::ui::CreateWidget<engine::ui::Image>(card, "Health");
    SpeedText = &engine::ui::CreateWidget<engine::ui::Image>(card, "Speed");
    RegenerationText = &engine::ui::CreateWidget<engine::ui::Image>(card, "Regeneration");
    NoiseText = &engine::ui::CreateWidget<engine::ui::Image>(card, "Noise");
    LockedUI = &engine::ui::CreatePanel(card, "Locked");
    card.AddComponent<engine::ui::Button>().onClick.AddListener([this] { Select(); });
}

void kx_PlayerSelectorUI::Set(const kx_PlayerSelectorInfo& info, kx_PlayerSelector& selector) {
    Info = info;
    Selector = &selector;
    if (auto* p = PlayerPreview.get()) p->sprite = info.Preview;
    if (auto* t = PlayerNameText.get())
        t->setText(engine::Format("<b>NAME:</b> {0}", match::Upper(info.Name)));
    PlayerTemplateStats stats;
    const IMatchPlayerTemplates* templates = match::Links().playerTemplates.get();
    // When the templates' link is missing or does not know the prefab, the bars are hidden instead
    // of showing values that describe no model.
    const bool known = templates && templates->StatsOf(info.Prefab, stats);
    auto bar = [&](const engine::Handle<engine::ui::Image>& image, float value) {
        if (auto* i = image.get()) {
            i->gameObject().SetActive(known);
            i->setFillAmount(value);
        }
    };
    // Each bar shows a fraction of a fixed full-scale value: 100 health fills 100 / 125 = 0.8 of
    // the bar, and a walk speed of 4 fills 4 / 5 = 0.8. The noise bar is the same for every model.
    bar(HealthText, stats.health / 125.0f);
    bar(SpeedText, stats.walkSpeed / 5.0f);
    bar(RegenerationText, stats.regenerationSpeed / 5.0f);
    bar(NoiseText, 0.9f);
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (auto* locked = LockedUI.get()) locked->SetActive(data && !data->IsOwned(info));
}

bool kx_PlayerSelectorUI::isLocked() const {
    const engine::GameObject* locked = LockedUI.get();
    return locked && locked->activeSelf();
}

void kx_PlayerSelectorUI::Select() {
    if (selected_ || isLocked()) return;
    // Set before the delay starts, so that further clicks during moveSeconds cannot queue a second
    // spawn.
    selected_ = true;
    kx_PlayerSelector* selector = Selector.get();
    if (!selector) return;
    selector->DeleteAllBut(this);
    // The card moves to the centre, then the model is spawned and the card goes.
    Invoke(
        "Chosen",
        [this] {
            // The selector is looked up again because it may be gone after the delay. SelectPlayer
            // receives a reference to this card's Info, so the card has to be destroyed after the
            // call, not before it.
            if (kx_PlayerSelector* s = Selector.get()) s->SelectPlayer(Info);
            engine::Destroy(gameObject());
        },
        moveSeconds);
}

// [SECTION] the selector

void kx_PlayerSelector::Awake() {
    ClaimInstance(*this);
    // A window that is already assigned is kept; otherwise one is built hidden, and OpenSelection
    // shows it.
    if (ContentUI) return;
    engine::GameObject& window = match::MatchPanel(world(), match::HudSpot::Root, "PlayerSelector");
    ContentUI = &window;
    ListPanel = &engine::ui::CreatePanel(window, "List");
    window.SetActive(false);
}

void kx_PlayerSelector::OnDestroy() { ReleaseInstance(*this); }

bool kx_PlayerSelector::InMatch() {
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    return data && data->PlayerSelectorMode == PSType::InMatch;
}

bool kx_PlayerSelector::isOpen() const {
    const engine::GameObject* w = ContentUI.get();
    return w && w->activeSelf();
}

// False means that the selection was opened and the spawn waits for a card; true means that a
// spawn was requested, whatever its outcome.
bool kx_PlayerSelector::TrySpawnSelectedPlayer(Team team) {
    if (InMatch()) {
        if (!Info || isChangeOfTeam) {
            OpenSelection(team);
            return false;
        }
        SpawnSelected(team);
        return true;
    }
    SpawnPreSelectedPlayer(team);
    return true;
}

void kx_PlayerSelector::SpawnPreSelectedPlayer(Team team) {
    kx_GameManager* manager = kx_GameManager::Instance();
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (!manager) return;
    // Offline or without the asset the stored choice is not consulted, and the manager is given
    // the team alone.
    if (offline() || !data) {
        manager->SpawnPlayerModel(team);
        return;
    }
    SpawnSelectedPlayer(data->GetSelectedPlayerFromTeam(team), team);
}

void kx_PlayerSelector::SpawnSelected(Team team) {
    if (engine::GameObject* w = ContentUI.get()) w->SetActive(false);
    if (InMatch() && Info)
        SpawnSelectedPlayer(*Info, SelectTeam);
    else
        SpawnPreSelectedPlayer(team);
}

void kx_PlayerSelector::SpawnSelectedPlayer(const kx_PlayerSelectorInfo& info, Team team) {
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager) return;
    if (offline()) {
        manager->SpawnPlayerModel(team);
        return;
    }
    engine::Vector3 position;
    engine::Quaternion rotation;
    if (kx_SpawnPointManager* spawns = kx_SpawnPointManager::Instance())
        spawns->GetPlayerSpawnPosition(team, position, rotation);
    // A refused instance ends the spawn here, so the setup and the m_enterInGame flag are reached
    // just when the player was created.
    if (!manager->InstancePlayer(info.Prefab, position, rotation, team)) return;
    manager->AfterSpawnSetup();
    manager->m_enterInGame = true;
}

void kx_PlayerSelector::SelectPlayer(const kx_PlayerSelectorInfo& info) {
    // Kept so that a later TrySpawnSelectedPlayer can respawn this model without opening the cards
    // again.
    Info = info;
    if (engine::GameObject* w = ContentUI.get()) w->SetActive(false);
    SpawnSelectedPlayer(info, SelectTeam);
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->isPlaying = true;
    isSelected = true;
}

void kx_PlayerSelector::OpenSelection(Team team) {
    SelectTeam = team;
    DeleteAllBut(nullptr);
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (data && ListPanel)
        for (int id : data->ListFor(team, true)) {
            engine::GameObject& go = engine::ui::CreatePanel(*ListPanel, "Card");
            auto& card = go.AddComponent<kx_PlayerSelectorUI>();
            card.Build();
            // A copy, so that filling in the team leaves the shared asset untouched. The index
            // needs no check here because the ids in the team lists are verified when the asset is
            // loaded.
            kx_PlayerSelectorInfo info = data->AllPlayers[static_cast<std::size_t>(id)];
            info.ID = id;
            info.team = team;
            card.Set(info, *this);
            cacheList.emplace_back(&card);
        }
    if (engine::GameObject* w = ContentUI.get()) w->SetActive(true);
    // This opening uses up the team change; left set, the flag would make the next spawn ask for a
    // model again.
    isChangeOfTeam = false;
    if (!kx_GameManager::BlockCursor()) engine::Cursor::setVisible(true);
}

void kx_PlayerSelector::DeleteAllBut(const kx_PlayerSelectorUI* keep) {
    for (auto& h : cacheList)
        if (kx_PlayerSelectorUI* card = h.get(); card && card != keep)
            engine::Destroy(card->gameObject());
    std::erase_if(cacheList,
                  [&](const engine::Handle<kx_PlayerSelectorUI>& h) { return h.get() != keep; });
}

// The result points into Info, so a later choice changes the text behind it; copy the string to
// keep it longer.
const std::string* kx_PlayerSelector::GetPlayerModel() const {
    if (!Info) {
        engine::Log::Info("Any team selected yet");
        return nullptr;
    }
    return &Info->Prefab;
}
