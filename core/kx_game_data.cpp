// Loading the configuration asset once per world, and its look-ups.
#include "core/kx_game_data.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/identity/nickname_rules.h"

namespace {

// Builds the configuration object from a JSON resource, keeps it per world and answers queries on
// it. Instance is the usual way in: it parses the asset on the spot unless AsyncLoadData is
// running, in which case callers get null until that ends. Both paths finish in store, so a parsed
// asset is kept the same way whichever ran. Signing in takes two calls: CheckPlayerName reports a
// staff name with 1, then CheckPasswordUse verifies the password and records the staff entry. Coin
// balances live in the player preferences, not in the asset.
constexpr std::string_view kAssetName = "GameData";

// Everything the static functions share. instance stays null until a parse succeeds, and caching
// is true only between the start and the end of AsyncLoadData's request.
struct GameDataState {
    std::unique_ptr<kx_GameData> instance;
    bool cached = false;
    bool caching = false;
    bool warnedSynchronous = false;
    bool reportedMissing = false;  // once per world: input reads the data every frame
    kx_GameData::ClanNameSource clanName;
    engine::Handle<kx_NexoNetwork> nexoGame;
};
engine::WorldLocal<GameDataState> g_state;

// Used only in messages, so without a current world the bare asset name is good enough.
std::string assetFile() {
    engine::World* w = engine::World::current();
    return w ? (w->assetsDir() / (std::string(kAssetName) + ".json")).string()
             : std::string(kAssetName);
}

// Reads and keeps the asset; a malformed one is logged before the error goes up.
kx_GameData* store(const nlohmann::json& asset) {
    try {
        // FromJson runs before the assignment, so when it throws, instance and cached keep their
        // former values.
        g_state->instance =
            std::make_unique<kx_GameData>(kx_GameData::FromJson(asset, assetFile()));
    } catch (const engine::AssetError& e) {
        engine::Log::Error(e.what());
        throw;
    }
    g_state->cached = true;
    return g_state->instance.get();
}

// Two digits per byte, high half first: 0x1f gives '1' (1f >> 4) and then 'f' (1f & 15). fromHex
// reads them back in the same order.
std::string toHex(const unsigned char* data, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

// None for an odd length or a character that is no hex digit; an empty string gives an empty
// vector, which callers have to check for themselves.
std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(hex.size() / 2);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations, std::size_t length) {
    std::vector<unsigned char> out(length);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(),
                      static_cast<int>(length), out.data());
    return out;
}

}  // namespace

// [SECTION] staff passwords
bool kx_PasswordDigest::Matches(std::string_view password) const {
    auto salt = fromHex(Salt);
    auto expected = fromHex(Digest);
    // The empty digest must be refused here: with zero bytes to compare, the comparison below
    // would accept every password.
    if (!salt || !expected || expected->empty() || Iterations < 1) return false;
    // Deriving exactly as many bytes as are stored keeps both buffers the same length for the
    // comparison.
    const auto actual = pbkdf2(password, *salt, Iterations, expected->size());
    // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp, so timing
    // doesn't tell how much of the digest matched.
    return CRYPTO_memcmp(actual.data(), expected->data(), actual.size()) == 0;
}

kx_PasswordDigest kx_PasswordDigest::Make(std::string_view password, int iterations) {
    // 16 random bytes become 32 hex characters, and the 32-byte digest below becomes 64. The
    // iteration count is stored alongside, since Matches must repeat the derivation with the same
    // one.
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a salt");
    kx_PasswordDigest d;
    d.Iterations = iterations;
    d.Salt = toHex(salt.data(), salt.size());
    const auto digest = pbkdf2(password, salt, iterations, 32);
    d.Digest = toHex(digest.data(), digest.size());
    return d;
}

// [SECTION] loading
kx_GameData* kx_GameData::Instance() {
    GameDataState& s = *g_state;
    // While an asynchronous load runs, nothing is parsed here; otherwise the asset would be loaded
    // twice. A missing asset leaves instance null, so the search is repeated on the next call and
    // only the log message is held back.
    if (!s.instance && !s.caching) {
        const nlohmann::json* asset = nullptr;
        try {
            asset = engine::Resources::FindJson(kAssetName);
        } catch (const engine::AssetError& e) {
            engine::Log::Error(e.what());
            throw;
        }
        if (!asset) {
            if (!s.reportedMissing)
                engine::Log::Error("The resource \"GameData\" was not found in " + assetFile());
            s.reportedMissing = true;
        } else {
            store(*asset);
            if (!s.warnedSynchronous) {
                s.warnedSynchronous = true;
                engine::Log::Warning(
                    "GameData was cached synchronous, that could cause bottleneck on load, try "
                    "caching it "
                    "asynchronous with AsyncLoadData()");
            }
        }
    }
    // Runs even when the data is missing or still loading, since the facade doesn't depend on it.
    // During shutdown it is skipped so that no new object is created in a closing world.
    engine::World* w = engine::World::current();
    if (w && !w->isQuitting) ensureNetworkFacade();
    return s.caching ? nullptr : s.instance.get();
}

engine::Routine kx_GameData::AsyncLoadData() {
    // A second start, or one after a synchronous load, ends at once and leaves the present
    // instance alone.
    if (g_state->instance || g_state->caching) co_return;
    g_state->caching = true;
    engine::ResourceRequest request = engine::Resources::LoadAsync(kAssetName);
    while (!request.isDone()) co_await engine::NextFrame{};
    // Cleared before the failure check, so that after a failed request Instance stops answering
    // null for this reason and tries a synchronous load itself.
    g_state->caching = false;
    if (request.failed()) {
        engine::Log::Error(request.error());
        co_return;
    }
    store(request.asset());
}

void kx_GameData::ResetInstance() {
    GameDataState& s = *g_state;
    // Drops only the live settings; the parsed asset stays. The next RuntimeSettings call copies
    // defaultSettings again, and pointers it returned earlier must no longer be used.
    if (s.instance) s.instance->m_settingProfile.reset();
    s.cached = false;
}

bool kx_GameData::isDataCached() { return g_state->cached; }
bool kx_GameData::isCaching() { return g_state->caching; }

void kx_GameData::SetClanNameSource(ClanNameSource source) {
    g_state->clanName = std::move(source);
}

kx_NexoNetwork* kx_GameData::NexoGameInstance() { return g_state->nexoGame.get(); }

engine::GameObject* kx_GameData::NexoGameObject() {
    kx_NexoNetwork* facade = NexoGameInstance();
    return facade ? &facade->gameObject() : nullptr;
}

void kx_GameData::ensureNetworkFacade() {
    GameDataState& s = *g_state;
    if (s.nexoGame) return;
    // A facade that already exists is adopted, so a second "NexoGame" object is made only when
    // there is none.
    if (kx_NexoNetwork* existing = kx_NexoNetwork::Instance()) {
        s.nexoGame = existing;
        return;
    }
    engine::GameObject& go = engine::GameObject::Create("NexoGame");
    engine::DontDestroyOnLoad(go);
    s.nexoGame = &go.AddComponent<kx_NexoNetwork>();
}

// [SECTION] look-ups
const kx_GunInfo& kx_GameData::GetWeapon(int ID) const {
    // The index check also covers the -1 that GetWeaponID returns for an unknown name, which
    // therefore yields the first weapon.
    if (ID >= 0 && ID < static_cast<int>(AllWeapons.size()))
        return AllWeapons[static_cast<std::size_t>(ID)];
    if (!AllWeapons.empty()) return AllWeapons.front();
    // An empty table has no first weapon; hand out a blank record rather than fail.
    static const kx_GunInfo kNoWeapon{};
    return kNoWeapon;
}

// The match is exact and case-sensitive; of two weapons with the same name, the lower index wins.
int kx_GameData::GetWeaponID(std::string_view gunName) const {
    for (std::size_t i = 0; i < AllWeapons.size(); ++i)
        if (AllWeapons[i].Name == gunName) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> kx_GameData::AllWeaponStringList() const {
    std::vector<std::string> names;
    names.reserve(AllWeapons.size());
    for (const auto& w : AllWeapons) names.push_back(w.Name);
    return names;
}

int kx_GameData::CheckPlayerName(std::string_view name) {
    std::vector<std::string> staffNames;
    for (const auto& staff : GameTeam) {
        // An exact staff name returns before the reserved-name test, which would otherwise see it
        // among staffNames. Only names that differ from every entry reach that test.
        if (staff.UserName == name) return 1;
        staffNames.push_back(staff.UserName);
    }
    if (!IsAllowedPlayerName(name) || identity::isReservedNickname(name, staffNames)) return 2;
    // An accepted ordinary name ends any earlier staff sign-in; results 1 and 2 leave
    // CurrentTeamUser as it was.
    CurrentTeamUser.reset();
    return 0;
}

bool kx_GameData::IsAllowedPlayerName(std::string_view name) {
    return name.find('[') == std::string_view::npos && name.find('{') == std::string_view::npos &&
           !identity::hasForbiddenNicknameCharacter(name);
}

bool kx_GameData::CheckPasswordUse(std::string_view name, std::string_view password) {
    for (const auto& staff : GameTeam) {
        if (staff.UserName != name) continue;
        // A wrong password doesn't end the search, so entries sharing a user name are each tried
        // in turn.
        if (staff.Password.Matches(password)) {
            CurrentTeamUser = staff;
            return true;
        }
    }
    return false;
}

std::string kx_GameData::RolePrefix() {
    if (!_role.empty()) return _role;
    const ClanNameSource& source = g_state->clanName;
    if (!source) return {};
    std::optional<std::string> clan = source();
    // An empty answer isn't remembered, so the source is asked again on the next call; a found
    // clan is kept in _role.
    if (!clan || clan->empty()) return {};
    _role = engine::Format("[{0}]", *clan);
    return _role;
}

Korvo::Runtime::Settings::kx_RuntimeSettingsProfile* kx_GameData::RuntimeSettings() {
    // Being a copy, the live profile can be changed without touching the defaults.
    if (!m_settingProfile && defaultSettings) m_settingProfile = *defaultSettings;
    return m_settingProfile ? &*m_settingProfile : nullptr;
}

// [SECTION] coins
std::string kx_GameData::VirtualCoin::coinsKey(std::string_view userName) {
    return engine::Format("{0}.{1}", userName, PropertiesKeys::UserCoins());
}

int kx_GameData::VirtualCoin::LoadCoins(std::string_view userName) {
    UserCoins = engine::PlayerPrefs::GetInt(coinsKey(userName), InitialCoins);
    return UserCoins;
}

void kx_GameData::VirtualCoin::SetCoins(int coins, std::string_view userName) {
    // coins is an amount added to the stored balance, not the new balance. With nothing stored and
    // InitialCoins at 1000, passing -200 stores 800.
    const int total = LoadCoins(userName) + coins;
    engine::PlayerPrefs::SetInt(coinsKey(userName), total);
    UserCoins = total;
}

int kx_GameData::VirtualCoin::GetCoinsPerScore(int score) const {
    if (score < 1) return 0;
    // Whole coins only: at 1000 points per coin, a score of 2500 gives 2 and 999 gives 0. The test
    // for a positive CoinScoreValue also prevents a division by zero.
    if (CoinScoreValue > 0 && score >= CoinScoreValue) return score / CoinScoreValue;
    return 0;
}
