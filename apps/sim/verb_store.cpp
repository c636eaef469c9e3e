// korvo-sim store: a player signs in through the development identity provider and buys coin
// packs in the sandbox app store; the account backend (loopback) credits each receipt once.
// The packs are the shipped ones: assets/ShopData.json (what each grants, read by the game
// and the backend) and assets/StoreCatalogue.json (what the store sells, same product ids).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/custom_auth_credentials.h"
#include "account/kx_data_base.h"
#include "apps/sim/account_desk.h"
#include "apps/sim/store_desk.h"
#include "apps/sim/verbs.h"
#include "platform/engine/calendar.h"
#include "platform/engine/world.h"
#include "platform/identity/dev_provider.h"
#include "platform/identity/key_pair.h"
#include "platform/store/receipt.h"
#include "platform/store/sandbox_store.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace {

namespace fs = std::filesystem;

struct CoinPack {
    std::string id;  // the store's product id, also the backend's coin pack id
    int amount = 0;  // coins granted, from the shop data
};
// Given to the backend as the starting balance of a new account and used again in the balance
// checks, so both sides must keep using this one constant.
constexpr int kInitialCoins = 1000;

// The shop data's coin packs and the store catalogue, both from the assets folder. Every
// pack must be on sale at the store and every product must be a pack.
struct ShopAssets {
    fs::path shopDataFile;
    // File order matters: the demo buys packs[0] first and uses packs[1] for the forged,
    // cancelled, declined and offline purchases.
    std::vector<CoinPack> packs;
    std::vector<store::Product> catalogue;

    // Linear search by product id. The pointer leads into packs, so it holds only while that
    // vector is not changed; null means the id is not a coin pack.
    const CoinPack* find(const std::string& id) const {
        for (const auto& p : packs)
            if (id == p.id) return &p;
        return nullptr;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& p : packs) out.push_back(p.id);
        return out;
    }
    // Fills packs and catalogue, or returns false with the reason in error. Packs are appended,
    // not replaced, so call it once per object; after a failure the lists may be partly filled.
    bool load(const fs::path& assetsDir, std::string& error) {
        shopDataFile = assetsDir / "ShopData.json";
        std::ifstream in(shopDataFile);
        // With exceptions turned off, a missing, empty or malformed file gives a discarded value,
        // which is not an object, so the check below reports all of these with the same message.
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("CoinsPacks") || !j["CoinsPacks"].is_array()) {
            error = shopDataFile.string() + ": expected an object with a \"CoinsPacks\" list";
            return false;
        }
        for (const auto& p : j["CoinsPacks"]) {
            // A missing key yields the null default, which fails the type test just as a wrong
            // type does, so the get calls below cannot throw on a type mismatch. An Amount of 2.5
            // or "100" is rejected.
            if (!p.is_object() || !p.value("ID", nlohmann::json()).is_string() ||
                !p.value("Amount", nlohmann::json()).is_number_integer()) {
                error = shopDataFile.string() + ": every coin pack needs a text ID and an Amount";
                return false;
            }
            packs.push_back({p["ID"].get<std::string>(), p["Amount"].get<int>()});
        }
        // On failure the loader is handed error to fill in, so nothing is added to it here.
        auto products = store::loadCatalogue(assetsDir / "StoreCatalogue.json", &error);
        if (!products) return false;
        catalogue = std::move(*products);
        for (const auto& p : packs)
            if (std::none_of(catalogue.begin(), catalogue.end(),
                             [&](const store::Product& s) { return s.id == p.id; })) {
                error = "the store does not sell the coin pack " + p.id;
                return false;
            }
        // The loop above found every pack in the catalogue, so with distinct ids equal counts also
        // mean that no product lacks a pack. At least two packs are required because the demo
        // reads packs[0] and packs[1].
        if (packs.size() < 2 || catalogue.size() != packs.size()) {
            error = "the demo needs two coin packs, and one store product per pack";
            return false;
        }
        return true;
    }
};

// The game's side of the store: every purchase the store reports is sent to the backend
// with its receipt and confirmed to the store only once the backend has credited it.
struct ShopHandler : store::StoreListener {
    engine::World& world;
    kx_DataBase& db;
    const ShopAssets& assets;
    // Null until StoreRun::openStore sets it, and set anew for every store opened. buy and credit
    // use it unchecked, so a store must be open before either runs.
    store::SandboxStore* shop = nullptr;
    // Holds purchases the store reported as paid, credited or not. restartStore empties it, so
    // afterwards it shows just what the reopened store delivered again.
    std::vector<store::Purchase> delivered;
    std::vector<std::string> failures;
    // Counts successful credits over the whole run; unlike delivered, it is not reset when the
    // store restarts.
    int credited = 0;
    bool initialized = false;
    bool buying = false;  // a purchase this session started is awaiting the store's answer

    ShopHandler(engine::World& w, kx_DataBase& d, const ShopAssets& a)
        : world(w), db(d), assets(a) {}

    void onInitialized(std::span<const store::Product> products) override {
        initialized = true;
        std::printf("[Ann] store ready:");
        for (const auto& p : products)
            std::printf(" %s (%s, %s)", p.id.c_str(), p.localizedTitle.c_str(),
                        p.localizedPrice.c_str());
        std::printf("\n");
    }
    // Leaves initialized false, which playOut then records as a failed check.
    void onInitializeFailed(store::InitFailureReason reason) override {
        std::printf("[Ann] store could not start: %s\n", store::toString(reason));
    }
    // Handles new purchases and redelivered ones alike: record, report, then ask the backend for
    // the credit. The buying flag must be read for the message before it is cleared, since it is
    // what tells the two cases apart.
    void onPurchaseSucceeded(const store::Purchase& p) override {
        delivered.push_back(p);
        std::printf(buying
                        ? "[Ann] store: %s paid, receipt signed by the store\n"
                        : "[Ann] store: %s paid earlier and not yet confirmed, delivered again\n",
                    p.productId.c_str());
        buying = false;
        credit(p);
    }
    void onPurchaseFailed(const std::string& productId,
                          store::PurchaseFailureReason reason) override {
        buying = false;
        failures.push_back(std::string(store::toString(reason)));
        std::printf("[Ann] store: %s not bought: %s\n", productId.c_str(), store::toString(reason));
    }

    // The flag is raised before the store is called, so whichever of the two calls brings the
    // answer, the listener methods find it set and treat the purchase as new.
    void buy(const std::string& productId) {
        buying = true;
        shop->purchase(productId);
        shop->poll();
    }
    // Sends the receipt; true when the backend answered with a balance.
    bool sendReceipt(const std::string& productId, const std::string& receipt) {
        // The store reports just a product id and a receipt, so the coin amount comes from the
        // shop data. An unknown product returns false without contacting the backend.
        const CoinPack* pack = assets.find(productId);
        if (!pack) {
            std::printf("[Ann] no coin pack for product %s\n", productId.c_str());
            return false;
        }
        // Empty means no answer yet, while false means the request was answered with a failure.
        // The world is pumped until the callback fills it in; giving up on the wait and a negative
        // answer both return false.
        std::optional<bool> ok;
        db.SetCoinPurchase({productId, pack->amount, receipt}, [&](bool r) { ok = r; });
        return sim::pumpUntil(world, [&] { return ok.has_value(); }) && *ok;
    }
    // Confirmation comes last on purpose. If the request fails, the early return leaves the
    // purchase pending, so the store can deliver it again at a later start and the player does not
    // lose a paid pack.
    void credit(const store::Purchase& p) {
        // Taken before the request because a successful answer changes LocalUser.Coins; the
        // printed gain is the difference, not the amount expected from the shop data.
        const int before = db.LocalUser.Coins;
        if (!sendReceipt(p.productId, p.receipt)) {
            std::printf(
                "[Ann] not credited (game log: %s); the purchase stays pending at the store\n",
                lastLogLine().c_str());
            return;
        }
        ++credited;
        std::printf("[Ann] backend credited +%d coins: %d -> %d; purchase confirmed to the store\n",
                    db.LocalUser.Coins - before, before, db.LocalUser.Coins);
        shop->confirmPendingPurchase(p.transactionId);
    }
    // Gives the newest entry of the world's log, whatever wrote it, so call it right after the
    // request it is meant to explain.
    std::string lastLogLine() {
        const auto& entries = world.log().entries();
        return entries.empty() ? std::string("no answer") : entries.back().text;
    }
};

// Everything one run needs: the player's data folder (the store's key pair and pending
// purchases), the identity provider's keys and the backend's database, all temporary.
struct StoreRun {
    fs::path dir;
    fs::path playerDir;
    ShopAssets assets;
    std::function<std::int64_t()> calendarMs;  // the player's world's calendar
    int failures = 0;

    // A failed check is reported and counted but does not stop the demo; runWith turns a count
    // above zero into exit code 1.
    void expect(bool ok, const std::string& what) {
        if (ok) return;
        sim::runFailed("store", what);
        ++failures;
    }
    // Needs assets and calendarMs to be set already, as both go into the options. The store gets a
    // plain pointer to the handler, so the handler must outlive it.
    std::unique_ptr<store::SandboxStore> openStore(ShopHandler& handler) {
        store::StoreOptions o;
        o.dataDir = playerDir;
        o.catalogue = assets.catalogue;
        o.clockMs = calendarMs;
        auto s = std::make_unique<store::SandboxStore>(o);
        s->setListener(&handler);
        handler.shop = s.get();
        return s;
    }
};

// Registers (first time) and signs in Ann with the provider's signed identity token.
std::optional<LoginUserInfo> signInWithProvider(engine::World& world, sim::AccountDesk& desk,
                                                const identity::DevIdentityProvider& provider) {
    return sim::SignInWithProvider(world, desk, provider, "ann", "Ann", "ann@example.org");
}

void buyAndReplay(StoreRun& run, ShopHandler& h, store::SandboxStore& shop) {
    const auto& packs = run.assets.packs;
    std::printf("-- Ann buys %s\n", packs[0].id.c_str());
    h.buy(packs[0].id);
    run.expect(h.credited == 1 && h.db.LocalUser.Coins == kInitialCoins + packs[0].amount,
               "the first pack was not credited");
    run.expect(shop.pendingPurchases().empty(), "the credited purchase is still pending");
    // Without a delivered purchase there is no receipt to replay, and the failed checks above have
    // already been counted.
    if (h.delivered.empty()) return;

    std::printf("-- the same receipt is sent again (a replay)\n");
    const int before = h.db.LocalUser.Coins;
    // Calls sendReceipt directly instead of credit, so neither the credited count nor the store's
    // pending list is touched. The replay is expected to be answered normally, with the balance
    // unchanged.
    const bool answered = h.sendReceipt(h.delivered[0].productId, h.delivered[0].receipt);
    std::printf("[Ann] backend answered the replay with the balance %d: %s\n", h.db.LocalUser.Coins,
                h.db.LocalUser.Coins == before ? "not credited a second time" : "CREDITED AGAIN");
    run.expect(answered && h.db.LocalUser.Coins == before, "a replayed receipt was credited again");

    std::printf("-- a receipt signed with another key (a forgery)\n");
    const auto forger = identity::KeyPair::generate();
    // Uses a real pack id so that sendReceipt finds the pack and does send the request; an unknown
    // id would fail locally and prove nothing about the signature.
    const std::string forged =
        store::signReceipt({packs[1].id, "forged-1", std::time(nullptr)}, forger.secretKey);
    const bool refused = !h.sendReceipt(packs[1].id, forged);
    std::printf("[Ann] backend refused it (game log: %s); balance %d\n", h.lastLogLine().c_str(),
                h.db.LocalUser.Coins);
    run.expect(refused && h.db.LocalUser.Coins == before, "a forged receipt was credited");
}

void cancelAndFail(StoreRun& run, ShopHandler& h, store::SandboxStore& shop) {
    const auto& packs = run.assets.packs;
    std::printf("-- Ann cancels at the store's payment sheet, then her card is declined\n");
    using Outcome = store::ScriptedPurchase::Outcome;
    // One entry per purchase, used in order: the first buy below is cancelled, the second
    // declined. The check on failures relies on this order.
    shop.script().purchases = {{Outcome::Cancel, {}, 0},
                               {Outcome::Fail, store::PurchaseFailureReason::PaymentDeclined, 0}};
    const int before = h.db.LocalUser.Coins;
    for (int i = 0; i < 2; ++i) h.buy(packs[1].id);
    // The failures list is never cleared, so a size of exactly two also shows that no earlier
    // purchase failed.
    run.expect(h.failures.size() == 2 && h.failures[0] == "UserCancelled" &&
                   h.failures[1] == "PaymentDeclined",
               "the cancel and the declined payment were not reported");
    run.expect(h.db.LocalUser.Coins == before && shop.pendingPurchases().empty(),
               "a cancelled or failed purchase changed something");
}

bool signIn(StoreRun& run, engine::World& world, kx_DataBase& db,
            const identity::DevIdentityProvider& provider) {
    // The object is created in the current world, so the caller must have a World::Scope open, as
    // runWith does.
    sim::AccountDesk& desk = engine::GameObject::Create("desk").AddComponent<sim::AccountDesk>();
    auto user = signInWithProvider(world, desk, provider);
    if (!user) return false;
    // Hands the account to the database object, whose LocalUser the balance checks and purchases
    // read from here on.
    db.OnLogin(*user);
    std::printf("[Ann] signed in through the '%s' identity provider: %d coins, session %s\n",
                provider.name().c_str(), db.LocalUser.Coins,
                db.LocalUser.SessionToken().empty() ? "missing" : "issued");
    run.expect(db.LocalUser.Coins == kInitialCoins, "unexpected starting balance");
    return true;
}

// Closes the store and opens it again on the same data folder, as a restarted game does.
void restartStore(StoreRun& run, ShopHandler& h, std::unique_ptr<store::SandboxStore>& shop) {
    shop.reset();  // one store on the data folder at a time
    shop = run.openStore(h);
    // Must come before initialize and poll, which may deliver pending purchases at once; playOut
    // then counts only what the reopened store sent.
    h.delivered.clear();
    shop->initialize(run.assets.ids());
    shop->poll();
}

// A purchase the backend never hears of; returns its transaction id.
std::string buyOffline(StoreRun& run, ShopHandler& h, store::SandboxStore& shop,
                       sim::BackendHost& host) {
    const auto& packs = run.assets.packs;
    std::printf("-- the backend is out of reach while Ann buys %s\n", packs[1].id.c_str());
    // Stopped before the purchase, so the store takes the payment but credit gets no answer and
    // leaves the purchase unconfirmed.
    host.stop();
    h.buy(packs[1].id);
    run.expect(shop.pendingPurchases().size() == 1, "the uncredited purchase is not pending");
    // An empty id stands for nothing pending, which the check above has already counted as a
    // failure.
    return shop.pendingPurchases().empty() ? std::string()
                                           : shop.pendingPurchases()[0].transactionId;
}

// Returns 1 only when the demo cannot go on, that is when sign-in or the backend restart fails.
// Failed checks are counted in run and leave the result at 0.
int playOut(StoreRun& run, sim::BackendHost& host, const identity::DevIdentityProvider& provider,
            ShopHandler& handler, std::unique_ptr<store::SandboxStore>& shop) {
    const auto& packs = run.assets.packs;
    if (!signIn(run, handler.world, handler.db, provider)) return 1;
    shop->initialize(run.assets.ids());
    shop->poll();
    run.expect(handler.initialized, "the store did not initialise");
    buyAndReplay(run, handler, *shop);
    cancelAndFail(run, handler, *shop);
    const std::string pendingId = buyOffline(run, handler, *shop, host);

    std::printf("-- Ann starts the game again with the backend back\n");
    if (!host.start()) return 1;
    // The address is read again after the restart and must be set before restartStore, because the
    // redelivered purchase is sent to the backend during that call.
    kx_VeyraDataBase::Instance().PhpHostPath = host.url();
    restartStore(run, handler, shop);
    run.expect(handler.delivered.size() == 1 && handler.delivered[0].transactionId == pendingId,
               "the pending purchase was not delivered again");
    run.expect(shop->pendingPurchases().empty(), "the redelivered purchase is still pending");
    // Each pack counts once, despite the replay, the forgery, the two failed attempts and the
    // redelivery. With packs of 100 and 500 coins, for instance, this would be 1000 + 100 + 500 =
    // 1600.
    const int expected = kInitialCoins + packs[0].amount + packs[1].amount;
    run.expect(handler.db.LocalUser.Coins == expected, "the redelivered purchase was not credited");

    std::printf("-- and once more: nothing is left pending\n");
    // The second restart shows that the confirmation was kept in the data folder: a confirmed
    // purchase must not be delivered again.
    restartStore(run, handler, shop);
    run.expect(handler.delivered.empty(), "a confirmed purchase came back");
    std::printf("[Ann] purchases delivered again: %zu; balance %d (%d start + %d + %d)\n",
                handler.delivered.size(), handler.db.LocalUser.Coins, kInitialCoins,
                packs[0].amount, packs[1].amount);
    return 0;
}

backend::BackendSettings backendSettings(const StoreRun& run,
                                         const identity::DevIdentityProvider& provider,
                                         const std::string& storeKeyLine,
                                         const std::string& secret) {
    backend::BackendSettings s;
    s.secretKey = secret;
    s.requireEmailVerification = false;
    s.argonOpsLimit = 1;
    s.argonMemLimit = 8192;
    s.initialCoins = kInitialCoins;
    s.outboxDir = (run.dir / "outbox").string();
    s.logRequests = false;
    s.threads = 4;
    s.gameDataFile = s.playerSelectorFile = "";
    // The same file the game loaded, so both sides agree on what a pack grants.
    s.shopDataFile = run.assets.shopDataFile.string();
    s.storePublicKey = storeKeyLine;
    // Keyed by the provider's own name; only the public half of its key pair is passed to the
    // backend.
    s.identityProviders[provider.name()] = identity::publicKeyLine(provider.publicKey());
    return s;
}

int runWith(StoreRun& run) {
    auto providerKeys = identity::loadOrCreateKeyPair(run.dir, "dev-provider");
    if (!providerKeys) return 1;
    identity::DevIdentityProvider provider(*providerKeys);

    // The store makes its key pair on first use; the backend trusts the public half.
    engine::World world(engine::WorldOptions::ForTest("sim-store"));
    engine::World::Scope scope(world);
    // Must be set before openStore, which copies it into the store's options as the clock.
    run.calendarMs = world.service<engine::Calendar>().unixMsSource();
    std::string error;
    if (!run.assets.load(world.assetsDir(), error)) {
        return sim::runFailed("store", error);
    }
    std::printf("shop data: %zu coin packs, on sale at the store as", run.assets.packs.size());
    for (const auto& p : run.assets.catalogue)
        std::printf(" %s (%s)", p.id.c_str(), p.localizedPrice.c_str());
    std::printf("\n");
    ShopHandler handler(world, kx_DataBase::Create(world), run.assets);
    // Declared after handler, so it is destroyed first and never outlives the listener it points
    // to.
    auto shop = run.openStore(handler);
    if (!shop->ready()) {
        std::printf("store: %s\n", shop->lastError().c_str());
        return 1;
    }
    // Can be read only once the store is open, since opening it creates the key file. Without this
    // line the backend would have no key to check receipts with.
    auto storeKeyLine = sim::ReadFirstLine(run.playerDir / "store-key.public");
    if (!storeKeyLine) return 1;

    // Backend and game client must hold the same value, so it is made once here and passed to
    // both.
    const std::string secret = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret
    backend::Backend server(backendSettings(run, provider, *storeKeyLine, secret),
                            backend::openSqliteStorage((run.dir / "accounts.sqlite").string(), 2));
    sim::BackendHost host(server);
    if (!host.start()) {
        std::printf("account backend: cannot bind a loopback port\n");
        return 1;
    }
    std::printf(
        "account backend: in-process on a loopback port; trusts the store's receipt key "
        "and the '%s' identity provider's key\n",
        provider.name().c_str());
    kx_VeyraDataBase client;
    client.PhpHostPath = host.url();
    client.SecretKey = secret;
    client.BanComprobationInMid = false;
    // Installs the client settings for the game code; playOut later changes the address through
    // Instance(), not through this local object.
    kx_VeyraDataBase::SetInstance(client);
    int rc = playOut(run, host, provider, handler, shop);
    host.stop();
    // An early stop in playOut takes precedence; otherwise any failed check makes the run fail.
    return rc ? rc : (run.failures ? 1 : 0);
}

int runStore() {
    StoreRun run;
    // The process id keeps runs that happen at the same time in separate folders. A leftover
    // folder from an earlier process with the same id is removed below before use.
    run.dir = fs::temp_directory_path() / ("korvo-sim-store-" + std::to_string(::getpid()));
    run.playerDir = run.dir / "player";
    fs::remove_all(run.dir);
    fs::create_directories(run.playerDir);
    const int rc = runWith(run);
    std::error_code ec;
    // Runs after runWith has returned, when its store, backend and world are already destroyed.
    // The error_code form does not throw on a file system error, so a failed cleanup does not
    // change the result.
    fs::remove_all(run.dir, ec);  // keys, pending purchases and the database of this run only
    if (rc) return sim::runFailed("store", "the demo failed");
    std::printf("store demo done\n");
    return 0;
}

}  // namespace

// The setup function ignores the CLI::App argument because this verb adds no options of its own.
KORVO_SIM_VERB(
    {"store",
     "coin packs from the sandbox store, credited once per signed receipt by a local backend",
     [](CLI::App&) { return sim::VerbRun(runStore); }, 60});
