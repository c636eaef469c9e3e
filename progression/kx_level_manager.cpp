// The level table and its look-ups.
#include "progression/kx_level_manager.h"

#include <optional>

#include "account/kx_data_base.h"
#include "core/kx_extensions_net.h"
#include "core/properties_keys.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/net/client_types.h"
#include "platform/net/views/network_service.h"
#include "progression/settings_asset.h"

namespace {
// Maps score totals to entries of a table of rising thresholds. The order is checked as the table
// is read, because GetLevelID relies on it for its binary search, and the other look-ups turn its
// index into an entry. The local total is the saved account score, with the match score added for
// the runtime level. Apart from that, account updates raise a new-level flag when the saved level
// passes LastLevel.
constexpr std::string_view kAssetName = "LevelManager";

engine::WorldLocal<progression::AssetSlot<kx_LevelManager>> g_levels;
}  // namespace

void kx_LevelManager::readFrom(const AssetReader& r) {
    r.field("Levels", Levels);
    r.field("UpdateLevelsInMidGame", UpdateLevelsInMidGame);
    // Starts at 1 because each entry is compared with the one before it. Equal thresholds are
    // refused too: 0, 100, 100 is reported at /Levels/2.
    for (std::size_t i = 1; i < Levels.size(); ++i)
        if (Levels[i].ScoreNeeded <= Levels[i - 1].ScoreNeeded)
            r.fail("/Levels/" + std::to_string(i),
                   "level \"" + Levels[i].Name + "\" needs " +
                       std::to_string(Levels[i].ScoreNeeded) + ", not more than the " +
                       std::to_string(Levels[i - 1].ScoreNeeded) + " of the level before it");
}

kx_LevelManager kx_LevelManager::FromJson(const nlohmann::json& asset, const std::string& file) {
    return progression::ReadAsset<kx_LevelManager>(asset, file);
}

kx_LevelManager* kx_LevelManager::Instance() {
    return progression::LoadAsset(*g_levels, kAssetName, FromJson);
}

int kx_LevelManager::GetLevelID(int score) const {
    if (Levels.empty()) {
        engine::Log::Warning("There is not levels setup yet!");
        return 0;
    }
    const int last = static_cast<int>(Levels.size()) - 1;
    // The top level is settled here because the search below can return at most last - 1.
    if (score >= Levels[static_cast<std::size_t>(last)].ScoreNeeded) return last;
    // Thresholds rise strictly (checked at load), so a binary search finds the first
    // level not yet reached.
    int lo = 0, hi = last;
    // With thresholds 0, 100, 300, 600 and score 150: mid 1 is reached, so lo becomes 2; mid 2 is
    // not, so hi becomes 2. The loop ends with lo at 2 and the level is 1.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (score < Levels[static_cast<std::size_t>(mid)].ScoreNeeded)
            hi = mid;
        else
            lo = mid + 1;
    }
    // lo stays 0 when the score is below the first threshold; such a score still gets level 0, not
    // -1.
    return lo == 0 ? 0 : lo - 1;
}

const kx_LevelManager::LevelInfo* kx_LevelManager::GetLevel(int score) const {
    if (Levels.empty()) return nullptr;
    // Points into Levels, so it must not be kept across a change of that vector.
    return &Levels[static_cast<std::size_t>(GetLevelID(score))];
}

const kx_LevelManager::LevelInfo* kx_LevelManager::GetNextLevel(int score) const {
    if (Levels.empty()) return nullptr;
    const std::size_t id = static_cast<std::size_t>(GetLevelID(score));
    // At the last level the next level is that level itself, so callers can meet a threshold
    // difference of 0.
    return &Levels[id + 1 < Levels.size() ? id + 1 : id];
}

const kx_LevelManager::LevelInfo* kx_LevelManager::GetPlayerLevelInfo(
    const net::Player& player) const {
    if (Levels.empty()) return nullptr;
    const net::NetValue* total = net::find(player.customProperties, PropertiesKeys::TotalScore);
    int score = total ? total->asInt(0) : 0;
    if (UpdateLevelsInMidGame) score += kx_ExtensionsNet::GetPlayerScore(&player);
    return GetLevel(score);
}

int kx_LevelManager::GetSavedScore() {
    const LoginUserInfo* user = kx_DataBase::Instance() ? kx_DataBase::LocalLoggedUser() : nullptr;
    return user ? user->Score : 0;
}

int kx_LevelManager::GetRuntimeLocalScore() {
    const net::Client* client =
        net::NetworkService::Current() ? net::NetworkService::Current()->client() : nullptr;
    // Without a service, client or local player the match part counts as 0 and the saved score
    // stands alone.
    const net::Player* local = client ? client->localPlayer() : nullptr;
    return GetSavedScore() + (local ? kx_ExtensionsNet::GetPlayerScore(local) : 0);
}

void kx_LevelManager::Initialize() {
    // Without an account object subscribed_ stays false, so a later call can still subscribe. Once
    // subscribed, further calls do nothing and the callback is not added twice.
    if (subscribed_ || !kx_DataBase::Instance()) return;
    subscribed_ = true;
    // The manager lives as long as its world, as the account object does.
    kx_DataBase::OnUpdateData().push_back([this](const LoginUserInfo& u) { OnDataUpdate(u); });
}

void kx_LevelManager::OnDataUpdate(const LoginUserInfo& user) {
    // This only raises the flag; it stays up until Refresh, and LastLevel moves only through
    // GetInfo.
    if (GetLevelID(user.Score) > LastLevel) isNewLevel_ = true;
}

void kx_LevelManager::Check(int score) {
    (void)score;  // the saved score is what counts, as for OnDataUpdate
    if (GetLevelID() > LastLevel) isNewLevel_ = true;
}

std::string kx_LevelManager::LevelIcon(int totalScore) const {
    const LevelInfo* level = GetLevel(totalScore);
    return level ? level->Icon : std::string();
}
