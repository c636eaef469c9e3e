// The scoreboard: rows, tables, their refresh from the properties and the sort by score.
#include "match/kx_player_scoreboard.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "core/properties_keys.h"
#include "match/match_hud.h"
#include "match/match_links.h"
#include "match/upper_text.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

namespace {

// Keeps one row per player or bot in the table of its team and orders the rows by score.
// UpdateTables does the main pass: it walks the room's players, makes missing rows, refreshes the
// others, does the same for bots, counts spectators and sorts. Rows hold an actor number or a bot
// name, not a pointer, and look their subject up on each refresh. A row whose subject is gone
// removes itself through the board, which owns the two maps of rows. Property callbacks lead to
// the same pass, but only while the tables are shown.
net::Client* client() { return kx_NexoNetwork::NexoClient(); }
const net::Room* room() {
    net::Client* c = client();
    return c ? c->room() : nullptr;
}
bool oneTeamMode() {
    const GameMode m = kx_Extensions::GetGameMode(room());
    return m == GameMode::FFA || m == GameMode::GR;
}
// Gives null when there is no bot service, when bots are off or when their list is empty, so the
// caller needs one test.
const IMatchBots* activeBots() {
    const IMatchBots* bots = match::Links().bots.get();
    return bots && bots->BotsActive() && !bots->Stats().empty() ? bots : nullptr;
}
// The pointer leads into the service's own list, so use it at once and do not keep it. Unlike
// activeBots, this does not ask whether bots are active.
const MatchBotStat* botStat(const std::string& name) {
    const IMatchBots* bots = match::Links().bots.get();
    if (!bots) return nullptr;
    for (const MatchBotStat& b : bots->Stats())
        if (b.Name == name) return &b;
    return nullptr;
}
}  // namespace

// [SECTION] row

void kx_PlayerScoreboardUI::Build() {
    engine::GameObject& row = gameObject();
    BackgroundImage = &row.AddComponent<engine::ui::Image>();
    NameText = &match::PanelText(row, "Name");
    KillsText = &match::PanelText(row, "Kills");
    DeathsText = &match::PanelText(row, "Deaths");
    ScoreText = &match::PanelText(row, "Score");
    LevelIcon = &engine::ui::CreateWidget<engine::ui::Image>(row, "Level");
    levelNumberText = &match::PanelText(row, "LevelNumber");
    KickButton = &engine::ui::CreateWidget<engine::ui::Button>(row, "Kick");
    KickButton->onClick.AddListener([this] { Kick(); });
    // The row itself is a button as well, apart from its Kick child: a click on the row opens the
    // player's pop-up through OnClick.
    auto& click = row.AddComponent<engine::ui::Button>();
    click.onClick.AddListener([this] { OnClick(); });
}

void kx_PlayerScoreboardUI::setNumber(const engine::Handle<engine::ui::Text>& text, int value) {
    // Sixteen characters are enough for a 32-bit int, whose longest form, -2147483648, takes
    // eleven. The digits are written without a terminator, so the length comes from `end`.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    if (auto* t = text.get(); t && ec == std::errc())
        t->setText(std::string_view(digits, end - digits));
}

// A bot takes precedence when both pointers are given; with neither, the row stays as built. The
// choice fixes isBotBinding, which Refresh and OnClick later follow.
void kx_PlayerScoreboardUI::Init(const net::Player* player, const MatchBotStat* bot) {
    if (bot) {
        isBotBinding = true;
        Bot = bot->Name;
        showBot(*bot);
        return;
    }
    if (!player) return;
    // The number is kept instead of the pointer, since the player may leave the room while the row
    // still exists.
    cachePlayer = player->actorNumber;
    gameObject().setName(player->nickName + std::to_string(player->actorNumber));
    // The team at creation decides which table holds the row. Refresh compares against it to
    // notice a change of team.
    InitTeam = kx_Extensions::GetPlayerTeam(player);
    if (auto* bg = BackgroundImage.get(); bg && player->isLocal) bg->color.a = 0.35f;
    showPlayer(*player);
}

void kx_PlayerScoreboardUI::showPlayer(const net::Player& p) {
    // "<b>role</b> name" with the role prefix the player wrote; both as typed.
    buf_.clear();
    // The role is shown only if the property exists, is a string and is not empty; otherwise the
    // name stands alone without the bold tags.
    if (const net::NetValue* role = net::find(p.customProperties, PropertiesKeys::UserRole);
        role && role->get<std::string>() && !role->get<std::string>()->empty()) {
        buf_ += "<b>";
        AppendPeerName(buf_, *role->get<std::string>());
        buf_ += "</b> ";
    }
    AppendPeerName(buf_, p.nickName);
    if (auto* t = NameText.get()) t->setText(buf_);
    // A player with no kills property yet keeps the numbers already in the row, and score_ stays
    // as it was for the sort.
    if (net::find(p.customProperties, PropertiesKeys::KillsKey)) {
        setNumber(KillsText, kx_Extensions::GetKills(&p));
        setNumber(DeathsText, kx_Extensions::GetDeaths(&p));
        score_ = kx_Extensions::GetPlayerScore(&p);
        setNumber(ScoreText, score_);
    }
    const kx_GameData* data = kx_GameData::Instance();
    net::Client* c = client();
    // Recomputed on each refresh, so the button follows a change of master. The local player's row
    // does not offer it.
    const bool kick = data && data->MasterCanKickPlayers && !p.isLocal && c && c->isMasterClient();
    if (auto* k = KickButton.get()) k->gameObject().SetActive(kick);
    const net::NetValue* total = net::find(p.customProperties, PropertiesKeys::TotalScore);
    const int totalScore = total ? total->asInt() : 0;
    const IMatchLevels* levels = match::Links().levels.get();
    // The icon and level are looked up again only when the total has changed, as this runs for
    // each player on each update.
    if (levels && totalScore != shownTotalScore_) {
        shownTotalScore_ = totalScore;
        if (auto* icon = LevelIcon.get()) icon->sprite = levels->LevelIcon(totalScore);
        setNumber(levelNumberText, levels->LevelID(totalScore));
    }
    if (auto* icon = LevelIcon.get()) icon->gameObject().SetActive(levels != nullptr);
}

void kx_PlayerScoreboardUI::showBot(const MatchBotStat& b) {
    gameObject().setName(b.Name);
    if (auto* t = NameText.get()) {
        buf_.clear();
        AppendPeerName(buf_, b.Name);
        t->setText(buf_);
    }
    setNumber(KillsText, b.Kills);
    setNumber(DeathsText, b.Deaths);
    score_ = b.Score;
    setNumber(ScoreText, score_);
    // Follows the bot's present team, which SortScoreboard uses for grouping. The row itself is
    // not moved to another table here.
    InitTeam = b.team;
    // Bots can be neither kicked nor given a level icon, so both widgets are hidden.
    if (auto* k = KickButton.get()) k->gameObject().SetActive(false);
    if (auto* icon = LevelIcon.get()) icon->gameObject().SetActive(false);
}

// The board is asked first because it must drop its map entry along with the object. The direct
// Destroy serves a row that no board knows.
void kx_PlayerScoreboardUI::removeSelf() {
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance()) {
        if (board->RemoveUIBinding(*this)) return;
    }
    engine::Destroy(gameObject());
}

// A result of false means that the row has been handed to Destroy and must not be used further by
// the caller.
bool kx_PlayerScoreboardUI::Refresh() {
    if (isBotBinding) return UpdateBot();
    const net::Room* r = room();
    const net::Player* p = r ? r->player(cachePlayer) : nullptr;
    // A change of team removes the row instead of moving it. With its map entry gone, the next
    // UpdateTables builds a new one in the right table.
    if (!p || kx_Extensions::GetPlayerTeam(p) != InitTeam) {
        removeSelf();
        return false;
    }
    showPlayer(*p);
    return true;
}

bool kx_PlayerScoreboardUI::UpdateBot() {
    const MatchBotStat* b = botStat(Bot);
    if (!b) {
        removeSelf();
        return false;
    }
    showBot(*b);
    return true;
}

void kx_PlayerScoreboardUI::Kick() {
    net::Client* c = client();
    const net::Room* r = room();
    // Checked again at the click, since the master role may have passed on after the button was
    // last shown.
    if (!c || !c->isMasterClient() || !r) return;
    if (const net::Player* p = r->player(cachePlayer)) kx_NexoNetwork::KickPlayer(*p);
}

void kx_PlayerScoreboardUI::OnClick() {
    if (isBotBinding) return;
    const net::Room* r = room();
    const net::Player* p = r ? r->player(cachePlayer) : nullptr;
    // The player is looked up anew and may have left since the last refresh. The local player gets
    // no pop-up for their own row.
    if (!p || p->isLocal) return;
    if (kx_UIReferences* hud = kx_UIReferences::Instance()) hud->OpenScoreboardPopUp(true, p);
}

// [SECTION] table

void kx_PlayerScoreboardTable::Build() {
    engine::GameObject& root = gameObject();
    auto& colour = engine::ui::CreateWidget<engine::ui::Image>(root, "TeamColor");
    teamColorGraphics.emplace_back(&colour);
    teamNameTexts.emplace_back(&match::PanelText(root, "TeamName"));
    joinButton = &engine::ui::CreateWidget<engine::ui::Button>(root, "Join");
    // Rows get a panel of their own, so their sibling indexes are not mixed with the colour, name
    // and join widgets of the table.
    panel = &engine::ui::CreatePanel(root, "Rows");
}

// Call after Build, which fills the lists walked here, and after `team` is set, from which both
// the colour and the label come.
void kx_PlayerScoreboardTable::PaintTeam() {
    const engine::Color colour = kx_Extensions::GetTeamColor(team);
    for (auto& g : teamColorGraphics)
        if (auto* graphic = g.get()) graphic->color = colour;
    // The labels show the team's name.
    for (auto& t : teamNameTexts)
        if (auto* text = t.get()) text->setText(match::Upper(kx_Extensions::GetTeamName(team)));
}

kx_PlayerScoreboardUI& kx_PlayerScoreboardTable::newRow(const std::string& name) {
    // Falls back to the table object itself if Build has made no panel.
    engine::GameObject& row = engine::ui::CreatePanel(panel ? *panel : gameObject(), name);
    auto& binding = row.AddComponent<kx_PlayerScoreboardUI>();
    // Must come before Init, which writes into the widgets made here.
    binding.Build();
    return binding;
}

// Builds and fills a row but does not record it. The caller stores the pointer in its map, without
// which the row would not be refreshed or sorted.
kx_PlayerScoreboardUI* kx_PlayerScoreboardTable::Instance(const net::Player& player) {
    kx_PlayerScoreboardUI& row = newRow(player.nickName);
    row.Init(&player, nullptr);
    return &row;
}

kx_PlayerScoreboardUI* kx_PlayerScoreboardTable::InstanceBot(const MatchBotStat& bot) {
    kx_PlayerScoreboardUI& row = newRow(bot.Name);
    row.Init(nullptr, &bot);
    return &row;
}

void kx_PlayerScoreboardTable::SetActive(bool active) { gameObject().SetActive(active); }

void kx_PlayerScoreboardTable::SetActiveJoinButton(bool active) {
    if (auto* b = joinButton.get()) b->gameObject().SetActive(active);
}

// Makes the button clickable again without changing whether it is shown; SetActiveJoinButton does
// that.
void kx_PlayerScoreboardTable::ResetJoinButton() {
    if (auto* b = joinButton.get()) b->interactable = true;
}

// [SECTION] scoreboard

void kx_PlayerScoreboard::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    engine::World& w = world();
    // Makes one table, hidden until SetActive shows it. The team is set before PaintTeam, and
    // Build runs before it, because painting needs both.
    auto table = [&](const char* name, Team team) {
        engine::GameObject& go = match::MatchPanel(w, match::HudSpot::Scoreboards, name);
        auto& t = go.AddComponent<kx_PlayerScoreboardTable>();
        t.team = team;
        t.Build();
        t.PaintTeam();  // the team was set after the first enable
        go.SetActive(false);
        return engine::Handle<kx_PlayerScoreboardTable>(&t);
    };
    // A table that is already assigned is kept; one is built only for an empty handle.
    if (!TwoTeamScoreboards[0]) TwoTeamScoreboards[0] = table("Team1Table", Team::Team1);
    if (!TwoTeamScoreboards[1]) TwoTeamScoreboards[1] = table("Team2Table", Team::Team2);
    if (!OneTeamScoreboard) OneTeamScoreboard = table("AllTable", Team::All);
    if (!SpectatorsCountText)
        SpectatorsCountText = &match::SpotText(w, match::HudSpot::Scoreboards, "Spectators");
}

void kx_PlayerScoreboard::OnEnable() {
    kx_Behaviour::OnEnable();
    // Guards against a second subscription, which would run each handler twice for one change.
    if (!subscribed_) {
        kx_NexoCallbacks::PlayerLeftRoom +=
            kx_Delegate<const net::Player&>::Bind<&kx_PlayerScoreboard::onPlayerLeft>(this);
        kx_NexoCallbacks::PlayerPropertiesUpdate +=
            kx_Delegate<const net::Player&, const net::NetTable&,
                        const net::MessageInfo&>::Bind<&kx_PlayerScoreboard::onPlayerProps>(this);
        kx_NexoCallbacks::RoomPropertiesUpdate +=
            kx_Delegate<const net::NetTable&,
                        const net::MessageInfo&>::Bind<&kx_PlayerScoreboard::onRoomProps>(this);
        subscribed_ = true;
    }
    // Catches up with whatever changed while the board was disabled and heard no callbacks.
    ForceUpdateAll();
}

void kx_PlayerScoreboard::OnDisable() {
    kx_Behaviour::OnDisable();
    CancelInvoke();
    // OnDestroy calls this method too, so it can run twice; the flag makes the second run stop
    // here.
    if (!subscribed_) return;
    // Each removal must name the same method and object as the matching += in OnEnable, or the
    // callback would outlive the board.
    kx_NexoCallbacks::PlayerLeftRoom -=
        kx_Delegate<const net::Player&>::Bind<&kx_PlayerScoreboard::onPlayerLeft>(this);
    kx_NexoCallbacks::PlayerPropertiesUpdate -=
        kx_Delegate<const net::Player&, const net::NetTable&,
                    const net::MessageInfo&>::Bind<&kx_PlayerScoreboard::onPlayerProps>(this);
    kx_NexoCallbacks::RoomPropertiesUpdate -=
        kx_Delegate<const net::NetTable&,
                    const net::MessageInfo&>::Bind<&kx_PlayerScoreboard::onRoomProps>(this);
    subscribed_ = false;
}

void kx_PlayerScoreboard::OnDestroy() {
    OnDisable();
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

void kx_PlayerScoreboard::setBlockScoreboards(bool block) {
    // The order matters: SetActive returns at once while block_ is set, so the tables must be
    // hidden first. Lifting the block does not show them again.
    if (block) SetActive(false, false);
    block_ = block;
}

// In a two-team mode any team other than Team1 gets the second table, so callers filter out
// Team::None beforehand.
kx_PlayerScoreboardTable* kx_PlayerScoreboard::tableFor(Team team) const {
    if (oneTeamMode()) return OneTeamScoreboard.get();
    return (team == Team::Team1 ? TwoTeamScoreboards[0] : TwoTeamScoreboards[1]).get();
}

void kx_PlayerScoreboard::SetActive(bool active, bool enableJoinButtons) {
    if (block_) return;
    const bool one = oneTeamMode();
    // Both kinds of table are set on each call, so the kind that does not fit the present mode is
    // hidden even when `active` is true.
    if (auto* t = OneTeamScoreboard.get()) t->SetActive(active && one);
    for (auto& h : TwoTeamScoreboards)
        if (auto* t = h.get()) t->SetActive(active && !one);
    SetActiveJoinButtons(enableJoinButtons);
    // Set before the update below. From here on, property changes refresh the tables; while it is
    // false the handlers do nothing.
    isShowingTables_ = active;
    if (active) {
        refreshBotRows();
        UpdateTables();
    }
}

void kx_PlayerScoreboard::SetActiveJoinButtons(bool active) {
    const bool one = oneTeamMode();
    if (auto* t = OneTeamScoreboard.get()) t->SetActiveJoinButton(active && one);
    for (auto& h : TwoTeamScoreboards)
        if (auto* t = h.get()) t->SetActiveJoinButton(active && !one);
}

void kx_PlayerScoreboard::ResetJoinButtons() {
    if (auto* t = OneTeamScoreboard.get()) t->ResetJoinButton();
    for (auto& h : TwoTeamScoreboards)
        if (auto* t = h.get()) t->ResetJoinButton();
}

void kx_PlayerScoreboard::ForceUpdateAll() {
    refreshBotRows();
    UpdateTables();
}

// Drops the rows of bots that have left the list. updateBotScoreboard walks the list itself, so it
// would not come across them.
void kx_PlayerScoreboard::refreshBotRows() {
    // A row may remove itself: walk the rows found first.
    scratch_.clear();
    for (auto& [_, row] : cachedBotsUIBindings)
        if (kx_PlayerScoreboardUI* r = row.get()) scratch_.push_back(r);
    // UpdateBot can erase entries from the map through RemoveUIBinding. Nothing it reaches may
    // refill scratch_, which SortScoreboard also uses.
    for (kx_PlayerScoreboardUI* r : scratch_) r->UpdateBot();
}

void kx_PlayerScoreboard::UpdateTables() {
    const net::Room* r = room();
    int spectators = 0;
    if (r)
        for (const auto& [actor, p] : r->players) {
            // An inactive player is passed over: no row is made or refreshed, and they do not
            // count as a spectator.
            if (p.isInactive) continue;
            const Team team = kx_Extensions::GetPlayerTeam(&p);
            if (team == Team::None) {
                ++spectators;
                continue;
            }
            auto it = cachedUIBindings.find(actor);
            // Either no row was ever made, or its object has been destroyed and the handle is
            // empty. Both cases get a new row under the same actor number.
            if (it == cachedUIBindings.end() || !it->second) {
                if (kx_PlayerScoreboardTable* table = tableFor(team))
                    cachedUIBindings[actor] = table->Instance(p);
            } else {
                // Refresh may erase this very entry, so `it` must not be used after the call.
                it->second->Refresh();
            }
        }
    updateBotScoreboard();
    if (auto* t = SpectatorsCountText.get()) {
        // The spectators text with its number, built in place: the text's parts around "{0}".
        constexpr std::string_view format = kx_GameTexts::Spectators;
        // The text must contain "{0}". With 4 spectators the part before it, "4" and the part from
        // three characters further on are joined.
        const std::size_t at = format.find("{0}");
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, spectators);
        spectatorsBuf_.assign(format.substr(0, at));
        if (ec == std::errc()) spectatorsBuf_.append(digits, end);
        spectatorsBuf_.append(format.substr(at + 3));
        t->setText(spectatorsBuf_);
    }
    // Comes last, once the rows of players and bots exist and hold their new scores.
    SortScoreboard();
}

void kx_PlayerScoreboard::updateBotScoreboard() {
    const IMatchBots* bots = activeBots();
    if (!bots) return;
    for (const MatchBotStat& b : bots->Stats()) {
        auto it = cachedBotsUIBindings.find(b.Name);
        // Until botsScoreInstance is set, each bot in the list gets a new row whatever the map
        // holds. Afterwards only a missing entry or an emptied handle does.
        if (!botsScoreInstance || it == cachedBotsUIBindings.end() || !it->second) {
            if (kx_PlayerScoreboardTable* table = tableFor(b.team))
                cachedBotsUIBindings[b.Name] = table->InstanceBot(b);
        } else {
            it->second->UpdateBot();
        }
    }
    botsScoreInstance = true;
}

// Erases the entry, destroys the object and returns at once, because erasing ends the use of the
// iterator. A result of false means the row is in neither map, and the caller must destroy it.
bool kx_PlayerScoreboard::RemoveUIBinding(kx_PlayerScoreboardUI& row) {
    for (auto it = cachedUIBindings.begin(); it != cachedUIBindings.end(); ++it)
        if (it->second.get() == &row) {
            cachedUIBindings.erase(it);
            engine::Destroy(row.gameObject());
            return true;
        }
    for (auto it = cachedBotsUIBindings.begin(); it != cachedBotsUIBindings.end(); ++it)
        if (it->second.get() == &row) {
            cachedBotsUIBindings.erase(it);
            engine::Destroy(row.gameObject());
            return true;
        }
    return false;
}

void kx_PlayerScoreboard::place(std::vector<kx_PlayerScoreboardUI*>& rows) {
    // A stable insertion sort: a few rows, and unlike std::stable_sort no buffer to allocate.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        kx_PlayerScoreboardUI* row = rows[i];
        std::size_t j = i;
        // The strict comparison keeps rows of equal score in the order they came in, which the
        // placement below depends on.
        for (; j > 0 && rows[j - 1]->GetScore() > row->GetScore(); --j) rows[j] = rows[j - 1];
        rows[j] = row;
    }
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        kx_PlayerScoreboardUI* row = rows[static_cast<std::size_t>(i)];
        if (row->isDestroying()) return;  // a row going away ends the placement
        // The list rises by score and is laid out backwards. Scores 5, 9, 5 sort to 5, 5, 9 and
        // get indexes 2, 1, 0: the 9 is on top, and of the two equal rows the one collected later
        // stands higher.
        row->transform().SetSiblingIndex(count - 1 - i);
    }
}

void kx_PlayerScoreboard::SortScoreboard() {
    scratch_.clear();
    team1_.clear();
    team2_.clear();
    auto collect = [&](auto& map) {
        for (auto& [_, h] : map)
            if (kx_PlayerScoreboardUI* row = h.get()) scratch_.push_back(row);
    };
    collect(cachedUIBindings);  // players first, then bots: equal scores put bots higher
    collect(cachedBotsUIBindings);
    // All rows share one table here, so they are ranked together without regard to InitTeam.
    if (oneTeamMode()) {
        place(scratch_);
        return;
    }
    // Each team is ranked separately, as the indexes count within one table's panel. A row with
    // neither team is left where it is.
    for (kx_PlayerScoreboardUI* row : scratch_) {
        if (row->InitTeam == Team::Team1) team1_.push_back(row);
        if (row->InitTeam == Team::Team2) team2_.push_back(row);
    }
    place(team1_);
    place(team2_);
}

// Reads back what the tables show, top row first, such as "Ann 3 1 250" for name, kills, deaths
// and score. The table is chosen by `team` alone, not by the game mode as in tableFor, and a
// missing table gives an empty list.
std::vector<std::string> kx_PlayerScoreboard::ReadTable(Team team) const {
    std::vector<std::string> out;
    const kx_PlayerScoreboardTable* table =
        team == Team::All
            ? OneTeamScoreboard.get()
            : (team == Team::Team1 ? TwoTeamScoreboards[0] : TwoTeamScoreboards[1]).get();
    if (!table || !table->panel) return out;
    for (engine::Transform* child : table->panel->transform().children()) {
        const auto* row = child->gameObject().GetComponent<kx_PlayerScoreboardUI>();
        // A row handed to Destroy can still be among the children, so it is left out.
        if (!row || row->isDestroying()) continue;
        out.push_back(engine::Format("{0} {1} {2} {3}", row->NameText->shownText(),
                                     row->KillsText->text(), row->DeathsText->text(),
                                     row->ScoreText->text()));
    }
    return out;
}

void kx_PlayerScoreboard::onPlayerLeft(const net::Player& player) {
    auto it = cachedUIBindings.find(player.actorNumber);
    if (it == cachedUIBindings.end()) return;
    // The handle may already be empty, but the entry is erased either way. The other rows keep
    // their order, so no new sort is needed.
    if (kx_PlayerScoreboardUI* row = it->second.get()) engine::Destroy(row->gameObject());
    cachedUIBindings.erase(it);
}

void kx_PlayerScoreboard::onPlayerProps(const net::Player&, const net::NetTable&,
                                        const net::MessageInfo&) {
    // Changes that arrive while the tables are hidden are not lost: the rows read the properties
    // anew when SetActive shows them.
    if (isShowingTables_) UpdateTables();
}

void kx_PlayerScoreboard::onRoomProps(const net::NetTable&, const net::MessageInfo&) {
    if (isShowingTables_) UpdateTables();
}
