// korvo-sim shop: Ann signs in and opens the lobby's shop. She buys a weapon with coins (the
// backend charges it and the purchase line grows), then a coin pack in the sandbox app
// store while the backend is out of reach: the first credit fails and the purchase stays
// pending at the store; when she opens the shop again the store delivers it again and the
// credit succeeds. The class customisation shows the weapon locked by its price before the
// purchase; after it Ann equips it and saves her loadouts to the account. Prints the
// balances, the purchase line, the class screen's row and the credits per receipt.
// Without --backend the account backend runs in this process on loopback; with
// `--backend URL` a running korvo-backend must share KORVO_SECRET_KEY and trust the keys
// in --keys DIR (the store's and the development identity provider's, printed at start).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "account/kx_data_base.h"
#include "account/kx_data_base_utils.h"
#include "apps/sim/account_desk.h"
#include "apps/sim/store_desk.h"
#include "apps/sim/verbs.h"
#include "core/kx_game_data.h"
#include "core/kx_update_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "platform/store/sandbox_store.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_class_manager.h"
#include "progression/kx_shop_manager.h"
#include "progression/kx_zelt_iap.h"
#include "progression/kx_zelt_iap_shop_handler.h"
#include "servers/backend/backend.h"

namespace {

namespace fs = std::filesystem;
// Reaches the in-process backend as its initialCoins setting and is printed as the start balance
// in the closing line of play(). It also bounds what buyWeapon can choose, since that takes only
// weapons priced within Ann's coins.
constexpr int kInitialCoins = 1000;
// Nothing listens here: the player's network is down.
constexpr const char* kUnreachable = "http://127.0.0.1:9/";

// Both are empty unless given on the command line, and empty is itself a choice: no backend means
// one is started in this process, no keys means a temporary folder that is deleted afterwards.
struct ShopOptions {
    std::string backend;
    std::string keys;
};

// State shared by the steps of the demo. World and database are held by reference, so both must
// outlive the run. runWith fills the first three members by position, so their order matters. The
// shop pointer is set only between open() and close(), while failures adds up over the whole run
// and decides the exit code in play().
struct ShopRun {
    engine::World& world;
    kx_DataBase& db;
    std::string backendUrl;
    kx_ShopManager* shop = nullptr;
    int failures = 0;

    // Reports a failed check and counts it, but does not stop the run, so later steps still
    // execute and print. A step that cannot go on after a failure has to return by itself, as
    // buyWeapon does when no weapon is found.
    void expect(bool ok, const std::string& what) {
        if (ok) return;
        sim::runFailed("shop", what);
        ++failures;
    }
    // Waits until the store bridge reports itself initialized. The bridge pointer is tested first
    // because it may still be null during the first steps. play() tests the same condition again
    // after the first open, so a wait that ends without a store is reported there.
    void open() {
        engine::GameObject& go = engine::GameObject::Create(world, "Shop");
        shop = &go.AddComponent<kx_ShopManager>();
        sim::pumpUntil(world, [&] { return shop->Bridge() && shop->Bridge()->isInitialized(); });
    }
    // Can be called with no shop open. The pointer is cleared along with the Destroy call so that
    // pending() and a second close() do not touch the old component, and the world is stepped once
    // before a new shop can be made.
    void close() {
        if (shop) engine::Destroy(shop->gameObject());
        shop = nullptr;
        world.step();
    }
    // Asks the store itself, not the shop's own records, which purchases are still unconfirmed. It
    // also gives 0 when no shop, bridge or store exists, so the number means something only while
    // the shop is open.
    std::size_t pending() const {
        store::SandboxStore* s = shop && shop->Bridge() ? shop->Bridge()->Store() : nullptr;
        return s ? s->pendingPurchases().size() : 0;
    }
    void balance(const char* when) {
        std::printf("[Ann] %s: %d coins, purchase line \"%s\"\n", when, db.LocalUser.Coins,
                    db.LocalUser.ShopData.rawItems.c_str());
    }
};

// The class customisation's row of a weapon: locked by its price until it is bought. After
// the purchase Ann equips it and saves, which writes her account's loadouts.
struct ClassScreenRow {
    // Set whether or not the weapon was found, so the caller can destroy the screen's game object
    // in both cases. A row of -1 means that no class and slot offers the weapon.
    kx_ClassCustomize* screen = nullptr;
    int row = -1;
};

// Opens a class screen and searches it as a player would, through four classes with four slots
// each. It returns at the first match, so the screen is left on the class and slot that hold the
// row, and the caller can print and equip from there. The caller owns the screen and must destroy
// it.
ClassScreenRow findInClassScreen(ShopRun& r, int gunID) {
    engine::GameObject& go = engine::GameObject::Create(r.world, "ClassCustomization");
    kx_ClassCustomize& screen = go.AddComponent<kx_ClassCustomize>();
    r.world.step();
    kx_ClassManager* classes = kx_ClassManager::Instance();
    const GunType type = kx_GameData::Instance()->GetWeapon(gunID).Type;
    // Without a class manager the loop does not run at all and the result is row -1. Slots that do
    // not allow the weapon's type are passed over before their list is built.
    for (int c = 0; classes && c < 4; ++c) {
        screen.ChangeClass(static_cast<PlayerClass>(c));
        for (int slot = 0; slot < 4; ++slot) {
            if (!classes->Allowed(slot).Allows(type)) continue;
            screen.ShowList(slot);
            for (std::size_t i = 0; i < screen.UI.rows.size(); ++i)
                if (screen.UI.rows[i].ID == gunID) return {&screen, static_cast<int>(i)};
        }
    }
    return {&screen, -1};
}

// Runs once on each side of the purchase. With equip false it only checks that the row is locked;
// with equip true it expects the row to be free, then equips and saves. Each call builds its own
// screen and destroys it at the end, so the second call reads a list made after the purchase.
void showInClassScreen(ShopRun& r, int gunID, bool equip) {
    ClassScreenRow found = findInClassScreen(r, gunID);
    kx_ClassCustomize& screen = *found.screen;
    r.expect(found.row >= 0, "no class offers the weapon");
    if (found.row >= 0) {
        // A reference into the screen's row list, so it is read only before ChangeSlot below. From
        // there on the code works with the row's index and the weapon's ID instead.
        const kx_ClassInfoUI& row = screen.UI.rows[static_cast<std::size_t>(found.row)];
        static constexpr const char* kSlots[] = {"primary", "secondary", "knife", "grenade"};
        std::printf("[Ann] %s, %s slot: %s %s\n", screen.UI.ClassText.c_str(),
                    kSlots[screen.CurrentSlot], row.NameText.c_str(),
                    row.LevelLock ? ("locked (" + row.LockedText + ")").c_str() : "free to equip");
        // One comparison covers both calls. Before the purchase equip is false, so LevelLock must
        // be true; after it equip is true, so LevelLock must be false. Equal values are a failure,
        // and equip picks the matching message.
        r.expect(row.LevelLock != equip, equip ? "the bought weapon is still locked"
                                               : "the weapon is free before it is bought");
        if (equip && !row.LevelLock) {
            screen.ChangeSlot(found.row);
            screen.SaveClass();
            // Saving takes several steps of the world, and loadingUI stays set meanwhile. The log
            // is searched only after the wait, because the success line is the evidence used here
            // that the backend accepted the loadouts.
            sim::pumpUntil(r.world, [&] { return !screen.UI.loadingUI; });
            const bool saved = r.world.log().contains(engine::LogLevel::Info, "meta value saved!");
            std::printf("[Ann] equipped; account loadouts \"%s\" %s\n",
                        r.db.LocalUser.metaData.rawData.WeaponsLoadouts.c_str(),
                        saved ? "saved" : "NOT saved");
            r.expect(saved, "the backend did not save the loadouts");
            r.expect(kx_ClassManager::Instance()->isEquiped(gunID, screen.m_Class),
                     "the weapon was not equipped");
        }
    }
    engine::Destroy(screen.gameObject());
    r.world.step();
}

// Picks the cheapest weapon Ann can pay for, leaving out those with a price of 0. With 1000 coins
// and weapons at 1200, 600, 400 and 400 the index goes from -1 to 1 and then to 2; the last one is
// not cheaper, so the earlier of two equal prices stays.
void buyWeapon(ShopRun& r) {
    int index = -1;
    for (std::size_t i = 0; i < r.shop->Items.size(); ++i) {
        const kx_ShopItemData& it = r.shop->Items[i];
        if (it.Type == ShopItemType::Weapon && it.Price > 0 && it.Price <= r.db.LocalUser.Coins &&
            (index < 0 || it.Price < r.shop->Items[static_cast<std::size_t>(index)].Price))
            index = static_cast<int>(i);
    }
    r.expect(index >= 0, "no weapon Ann can afford");
    if (index < 0) return;
    // A copy, so the ID, name and price used in the checks after the purchase do not depend on the
    // shop's list staying as it is.
    const kx_ShopItemData item = r.shop->Items[static_cast<std::size_t>(index)];
    showInClassScreen(r, item.ID, false);
    std::printf("-- Ann buys the %s for %d coins\n", item.Name.c_str(), item.Price);
    // Taken before the purchase so that the check below compares the exact difference. A weapon at
    // 400 must turn 1000 coins into 600, and neither a double charge nor a missing one would pass.
    const int before = r.db.LocalUser.Coins;
    // OnBuy selects the item by its index in the shop's list and BuyCurrent then buys the
    // selection, so the order matters. The balance and ownership are read only once bussy is
    // cleared.
    r.shop->OnBuy(index);
    r.shop->BuyCurrent();
    sim::pumpUntil(r.world, [&] { return !r.shop->bussy; });
    r.balance("after the weapon");
    r.expect(r.db.LocalUser.Coins == before - item.Price, "the weapon's price was not charged");
    r.expect(r.shop->isOwned(item), "the weapon is not owned");
    showInClassScreen(r, item.ID, true);
}

void buyCoinsOffline(ShopRun& r) {
    std::printf("-- Ann buys a coin pack while the backend is out of reach\n");
    // Changes the address in the shared client settings, so the store still sells the pack and
    // only the credit request to the backend fails.
    kx_VeyraDataBase::Instance().PhpHostPath = kUnreachable;
    r.shop->BuyCoinPack(0);
    kx_ZeltIAPShopHandler* h = r.shop->ZeltIAPHandler();
    // The failed credit must be recorded before the address is put back at the end of this
    // function. Restored earlier, the request could still reach the backend and the failure to be
    // shown would not happen.
    sim::pumpUntil(r.world, [&] { return !h->credits().empty(); });
    r.expect(!h->credits().empty() && !h->credits().back().ok, "the first credit did not fail");
    std::printf("[Ann] credit refused by the network; pending at the store: %zu; loading %s\n",
                r.pending(), r.shop->LoadingUI ? "still shown" : "hidden");
    r.expect(r.pending() == 1, "the uncredited purchase is not pending");
    kx_VeyraDataBase::Instance().PhpHostPath = r.backendUrl;
}

// Back online, another pack: its credit confirms exactly that purchase, and the earlier
// one stays pending.
void buyCoinsOnline(ShopRun& r) {
    std::printf("-- the backend is back; Ann buys another coin pack\n");
    kx_ZeltIAPShopHandler* h = r.shop->ZeltIAPHandler();
    // The same handler already holds the failed first credit, so waiting for a non-empty list
    // would end at once. With one entry before, the wait ends at two, of which credited() is
    // expected to count one.
    const std::size_t before = h->credits().size();
    r.shop->BuyCoinPack(1);
    sim::pumpUntil(r.world, [&] { return h->credits().size() > before; });
    r.expect(h->credited() == 1, "the second pack was not credited");
    std::printf("[Ann] credited; pending at the store: %zu (the first pack, still owed)\n",
                r.pending());
    r.expect(r.pending() == 1, "the credit confirmed another purchase than its own");
}

// Expects one purchase to be owed from before. The new shop has its own handler, whose list is
// expected to hold only the redelivered credit, so the credits of the closed shop come in as a
// parameter and are printed first. The first pack's receipt can then appear twice, first as failed
// and later as credited.
void reopen(ShopRun& r, const std::vector<kx_ZeltIAPShopHandler::Credit>& earlier) {
    std::printf("-- Ann opens the shop again: the store delivers the owed purchase again\n");
    r.close();
    r.open();
    kx_ZeltIAPShopHandler* h = r.shop->ZeltIAPHandler();
    sim::pumpUntil(r.world, [&] { return !h->credits().empty(); });
    r.expect(h->credited() == 1, "the redelivered purchase was not credited");
    r.expect(r.pending() == 0, "the credited purchase is still pending");
    std::printf("-- credits per receipt\n");
    std::vector<kx_ZeltIAPShopHandler::Credit> all = earlier;
    all.insert(all.end(), h->credits().begin(), h->credits().end());
    for (const auto& c : all)
        std::printf("  %s (%s): %s, balance %d\n", c.transactionId.c_str(), c.productId.c_str(),
                    c.ok ? "credited" : "failed", c.balance);
}

int play(ShopRun& r) {
    r.balance("signed in");
    r.open();
    if (!r.shop->Bridge() || !r.shop->Bridge()->isInitialized())
        return sim::runFailed("shop", "the store did not open");
    buyWeapon(r);
    const int afterWeapon = r.db.LocalUser.Coins;
    buyCoinsOffline(r);
    buyCoinsOnline(r);
    // This is a copy of the list, and it has to be: reopen() destroys the shop, and with it the
    // handler that holds the original.
    const auto earlier = r.shop->ZeltIAPHandler()->credits();
    reopen(r, earlier);
    r.balance("at the end");
    std::printf("balances: start %d, after the weapon %d, end %d\n", kInitialCoins, afterWeapon,
                r.db.LocalUser.Coins);
    r.close();
    return r.failures ? sim::runFailed("shop", "the demo failed") : 0;
}

// Sets up everything play() relies on, in a fixed order: world, key files, backend, client
// settings, database, sign-in. The backend needs the public keys before it is made, and the client
// needs its address and secret before Ann signs in.
int runWith(const ShopOptions& o, const fs::path& dir) {
    engine::WorldOptions wo = engine::WorldOptions::ForTest("sim-shop");
    wo.dataDir = dir;
    engine::World world(wo);
    engine::World::Scope scope(world);
    kx_GameData::Instance();
    engine::GameObject::Create(world, "UpdateManager")
        .AddComponent<Korvo::Internal::kx_UpdateManager>();
    {
        store::StoreOptions so;
        so.dataDir = dir;  // makes the store's key pair, as the game's first purchase would
        store::SandboxStore keys(so);
    }
    auto providerKeys = identity::loadOrCreateKeyPair(dir, "dev-provider");
    // Can be read only after the store above has been constructed, since that is what writes the
    // key pair into the folder.
    auto storeKey = sim::ReadFirstLine(dir / "store-key.public");
    if (!providerKeys || !storeKey)
        return sim::runFailed("shop", "cannot keep keys in " + dir.string());
    identity::DevIdentityProvider provider(*providerKeys);

    // Declared before the host because locals are destroyed in reverse order, and the host refers
    // to the server. Both stay empty when a running backend is used.
    std::unique_ptr<backend::Backend> server;
    std::unique_ptr<sim::BackendHost> host;
    // A copy of the current settings. The branches below fill in address and secret, and
    // SetInstance then makes the finished copy the shared one.
    kx_VeyraDataBase client = kx_VeyraDataBase::Instance();
    client.BanComprobationInMid = false;
    if (o.backend.empty()) {
        backend::BackendSettings s;
        s.secretKey = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret
        s.requireEmailVerification = false;
        s.argonOpsLimit = 1;
        s.argonMemLimit = 8192;
        s.initialCoins = kInitialCoins;
        s.outboxDir = (dir / "outbox").string();
        s.logRequests = false;
        s.threads = 4;
        s.gameDataFile = (world.assetsDir() / "GameData.json").string();
        s.playerSelectorFile = (world.assetsDir() / "PlayerSelector.json").string();
        s.shopDataFile = (world.assetsDir() / "ShopData.json").string();
        s.storePublicKey = *storeKey;
        s.identityProviders[provider.name()] = identity::publicKeyLine(provider.publicKey());
        client.SecretKey = s.secretKey;
        server = std::make_unique<backend::Backend>(
            s, backend::openSqliteStorage((dir / "accounts.sqlite").string(), 2));
        host = std::make_unique<sim::BackendHost>(*server);
        if (!host->start()) return sim::runFailed("shop", "cannot bind a loopback port");
        client.PhpHostPath = host->url();
        std::printf("account backend: in-process on a loopback port\n");
    } else {
        client.PhpHostPath = o.backend.back() == '/' ? o.backend : o.backend + "/";
        std::printf("account backend: %s; it must trust\n  store key %s\n  provider '%s' key %s\n",
                    client.PhpHostPath.c_str(), storeKey->c_str(), provider.name().c_str(),
                    identity::publicKeyLine(provider.publicKey()).c_str());
    }
    kx_VeyraDataBase::SetInstance(client);

    kx_DataBase& db = kx_DataBase::Create(world);
    sim::AccountDesk& desk = engine::GameObject::Create("desk").AddComponent<sim::AccountDesk>();
    auto user = sim::SignInWithProvider(world, desk, provider, "ann", "Ann", "ann@example.org");
    if (!user) return sim::runFailed("shop", "Ann could not sign in");
    db.OnLogin(*user);
    ShopRun run{world, db, client.PhpHostPath};
    const int rc = play(run);
    if (host) host->stop();
    return rc;
}

int runShop(const ShopOptions& o) {
    const bool temporary = o.keys.empty();
    const fs::path dir =
        temporary ? fs::temp_directory_path() / ("korvo-sim-shop-" + std::to_string(::getpid()))
                  : fs::path(o.keys);
    // The process id in the name keeps parallel runs apart, but ids are reused, so a leftover
    // folder of the same name is cleared first. A folder given with --keys is not cleared here or
    // at the end.
    if (temporary) fs::remove_all(dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const int rc = runWith(o, dir);
    // Runs after runWith has returned, when the world, the server and its account file are already
    // closed. The error code keeps a failed cleanup from throwing and replacing the demo's result.
    if (temporary) fs::remove_all(dir, ec);
    if (rc == 0) std::printf("shop demo done\n");
    return rc;
}

sim::VerbRun setupShop(CLI::App& app) {
    // The options are written when the command line is parsed, after this function has returned.
    // The returned function shares ownership, so the strings bound below still exist when the verb
    // runs.
    auto o = std::make_shared<ShopOptions>();
    app.add_option("--backend", o->backend,
                   "Buy against a running korvo-backend at this base address (http://HOST:PORT/)");
    app.add_option("--keys", o->keys,
                   "Keep the player's store and identity keys in this folder (a temporary one "
                   "by default)");
    return [o] { return runShop(*o); };
}

}  // namespace

KORVO_SIM_VERB({"shop",
                "the lobby's shop: a weapon bought with coins, a coin pack from the store whose "
                "first credit fails and a later one succeeds",
                setupShop, 62});
