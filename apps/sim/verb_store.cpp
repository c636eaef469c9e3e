// korvo-sim store: a player signs in through the development identity provider and buys coin
// packs in the sandbox app store; the account backend (loopback) credits each receipt once.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/custom_auth_credentials.h"
#include "account/kx_data_base.h"
#include "apps/sim/account_desk.h"
#include "apps/sim/verbs.h"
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
    const char* id;  // the store's product id, also the backend's coin pack id
    const char* title;
    const char* price;    // as the store shows it
    const char* dollars;  // as the backend's shop table holds it
    int amount;
};
constexpr CoinPack kPacks[] = {{"coins.small", "500 Coins", "$0.99", "0.99", 500},
                               {"coins.large", "1200 Coins", "$1.99", "1.99", 1200}};
constexpr int kInitialCoins = 1000;

const CoinPack* findPack(const std::string& id) {
    for (const auto& p : kPacks)
        if (id == p.id) return &p;
    return nullptr;
}

// The backend's shop table of coin packs, written for this run.
void writeShopData(const fs::path& file) {
    std::ofstream out(file);
    out << "{\"CoinsPacks\":[";
    for (std::size_t i = 0; i < std::size(kPacks); ++i)
        out << (i ? "," : "") << "{\"Name\":\"" << kPacks[i].title << "\",\"ID\":\"" << kPacks[i].id
            << "\",\"Amount\":" << kPacks[i].amount << ",\"Price\":" << kPacks[i].dollars << "}";
    out << "]}";
}

std::optional<std::string> readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    return line;
}

// The account backend with its HTTP binding on a loopback port; it can be taken offline
// and brought back, as a player's network comes and goes.
class BackendHost {
  public:
    explicit BackendHost(backend::Backend& b) : backend_(b) {}
    ~BackendHost() { stop(); }

    bool start() {
        http_ = std::make_unique<backend::HttpServer>(backend_);
        port_ = http_->bind("127.0.0.1", 0);
        if (port_ <= 0) return false;
        serving_ = std::thread([this] { http_->serve(); });
        return true;
    }
    void stop() {
        if (!http_) return;
        http_->stop();
        if (serving_.joinable()) serving_.join();
        http_.reset();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    backend::Backend& backend_;
    std::unique_ptr<backend::HttpServer> http_;
    std::thread serving_;
    int port_ = 0;
};

// The game's side of the store: every purchase the store reports is sent to the backend
// with its receipt and confirmed to the store only once the backend has credited it.
struct ShopHandler : store::StoreListener {
    engine::World& world;
    kx_DataBase& db;
    store::SandboxStore* shop = nullptr;
    std::vector<store::Purchase> delivered;
    std::vector<std::string> failures;
    int credited = 0;
    bool initialized = false;
    bool buying = false;  // a purchase this session started is awaiting the store's answer

    ShopHandler(engine::World& w, kx_DataBase& d) : world(w), db(d) {}

    void onInitialized(std::span<const store::Product> products) override {
        initialized = true;
        std::printf("[Ann] store ready:");
        for (const auto& p : products)
            std::printf(" %s (%s, %s)", p.id.c_str(), p.localizedTitle.c_str(),
                        p.localizedPrice.c_str());
        std::printf("\n");
    }
    void onInitializeFailed(store::InitFailureReason reason) override {
        std::printf("[Ann] store could not start: %s\n", store::toString(reason));
    }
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

    void buy(const std::string& productId) {
        buying = true;
        shop->purchase(productId);
        shop->poll();
    }
    // Sends the receipt; true when the backend answered with a balance.
    bool sendReceipt(const std::string& productId, const std::string& receipt) {
        const CoinPack* pack = findPack(productId);
        if (!pack) {
            std::printf("[Ann] no coin pack for product %s\n", productId.c_str());
            return false;
        }
        std::optional<bool> ok;
        db.SetCoinPurchase({productId, pack->amount, receipt}, [&](bool r) { ok = r; });
        return sim::pumpUntil(world, [&] { return ok.has_value(); }) && *ok;
    }
    void credit(const store::Purchase& p) {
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
    int failures = 0;

    void expect(bool ok, const std::string& what) {
        if (ok) return;
        sim::runFailed("store", what);
        ++failures;
    }
    std::unique_ptr<store::SandboxStore> openStore(ShopHandler& handler) {
        store::StoreOptions o;
        o.dataDir = playerDir;
        for (const auto& p : kPacks) o.catalogue.push_back({p.id, p.title, p.price});
        auto s = std::make_unique<store::SandboxStore>(o);
        s->setListener(&handler);
        handler.shop = s.get();
        return s;
    }
};

std::vector<std::string> packIds() {
    std::vector<std::string> ids;
    for (const auto& p : kPacks) ids.push_back(p.id);
    return ids;
}

// Registers (first time) and signs in Ann with the provider's signed identity token.
std::optional<LoginUserInfo> signInWithProvider(engine::World& world, sim::AccountDesk& desk,
                                                const identity::DevIdentityProvider& provider) {
    const auto c = provider.signIn("ann", "Ann", "ann@example.org", std::time(nullptr));
    CustomAuthCredentials creds{c.userName, c.nickName, c.uniqueId, c.email, c.token};
    const std::string password = creds.GetUniquePassword();

    http::Form reg = desk.CreateForm(FormHashParm::None, true);
    reg.AddField("name", creds.UserName);
    reg.AddField("nick", creds.NickName);
    reg.AddField("password", password);
    reg.AddField("idtoken", creds.IdentityToken);
    reg.AddField("hash", kx_DataBaseUtils::CreateSecretHash(creds.UserName + password));
    desk.post(URLType::Register, reg);
    if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); })) return std::nullopt;

    http::Form login = desk.CreateForm(FormHashParm::None, true);
    login.AddField("name", creds.UserName);
    login.AddField("password", password);
    login.AddField("appAuth", provider.name());
    login.AddField("idtoken", creds.IdentityToken);
    desk.post(URLType::Login, login);
    if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); })) return std::nullopt;
    auto pairs = LoginUserInfo::ParseSignInAnswer(desk.answer->RawTextReadable);
    if (!pairs) std::printf("[Ann] sign-in refused: %s\n", desk.answer->RawTextReadable.c_str());
    return pairs ? LoginUserInfo::FromKeyValues(*pairs) : std::nullopt;
}

void buyAndReplay(StoreRun& run, ShopHandler& h, store::SandboxStore& shop) {
    std::printf("-- Ann buys %s\n", kPacks[0].id);
    h.buy(kPacks[0].id);
    run.expect(h.credited == 1 && h.db.LocalUser.Coins == kInitialCoins + kPacks[0].amount,
               "the first pack was not credited");
    run.expect(shop.pendingPurchases().empty(), "the credited purchase is still pending");
    if (h.delivered.empty()) return;

    std::printf("-- the same receipt is sent again (a replay)\n");
    const int before = h.db.LocalUser.Coins;
    const bool answered = h.sendReceipt(h.delivered[0].productId, h.delivered[0].receipt);
    std::printf("[Ann] backend answered the replay with the balance %d: %s\n", h.db.LocalUser.Coins,
                h.db.LocalUser.Coins == before ? "not credited a second time" : "CREDITED AGAIN");
    run.expect(answered && h.db.LocalUser.Coins == before, "a replayed receipt was credited again");

    std::printf("-- a receipt signed with another key (a forgery)\n");
    const auto forger = identity::KeyPair::generate();
    const std::string forged =
        store::signReceipt({kPacks[1].id, "forged-1", std::time(nullptr)}, forger.secretKey);
    const bool refused = !h.sendReceipt(kPacks[1].id, forged);
    std::printf("[Ann] backend refused it (game log: %s); balance %d\n", h.lastLogLine().c_str(),
                h.db.LocalUser.Coins);
    run.expect(refused && h.db.LocalUser.Coins == before, "a forged receipt was credited");
}

void cancelAndFail(StoreRun& run, ShopHandler& h, store::SandboxStore& shop) {
    std::printf("-- Ann cancels at the store's payment sheet, then her card is declined\n");
    using Outcome = store::ScriptedPurchase::Outcome;
    shop.script().purchases = {{Outcome::Cancel, {}, 0},
                               {Outcome::Fail, store::PurchaseFailureReason::PaymentDeclined, 0}};
    const int before = h.db.LocalUser.Coins;
    for (int i = 0; i < 2; ++i) h.buy(kPacks[1].id);
    run.expect(h.failures.size() == 2 && h.failures[0] == "UserCancelled" &&
                   h.failures[1] == "PaymentDeclined",
               "the cancel and the declined payment were not reported");
    run.expect(h.db.LocalUser.Coins == before && shop.pendingPurchases().empty(),
               "a cancelled or failed purchase changed something");
}

bool signIn(StoreRun& run, engine::World& world, kx_DataBase& db,
            const identity::DevIdentityProvider& provider) {
    sim::AccountDesk& desk = engine::GameObject::Create("desk").AddComponent<sim::AccountDesk>();
    auto user = signInWithProvider(world, desk, provider);
    if (!user) return false;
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
    h.delivered.clear();
    shop->initialize(packIds());
    shop->poll();
}

// A purchase the backend never hears of; returns its transaction id.
std::string buyOffline(StoreRun& run, ShopHandler& h, store::SandboxStore& shop,
                       BackendHost& host) {
    std::printf("-- the backend is out of reach while Ann buys %s\n", kPacks[1].id);
    host.stop();
    h.buy(kPacks[1].id);
    run.expect(shop.pendingPurchases().size() == 1, "the uncredited purchase is not pending");
    return shop.pendingPurchases().empty() ? std::string()
                                           : shop.pendingPurchases()[0].transactionId;
}

int playOut(StoreRun& run, BackendHost& host, const identity::DevIdentityProvider& provider,
            ShopHandler& handler, std::unique_ptr<store::SandboxStore>& shop) {
    if (!signIn(run, handler.world, handler.db, provider)) return 1;
    shop->initialize(packIds());
    shop->poll();
    run.expect(handler.initialized, "the store did not initialise");
    buyAndReplay(run, handler, *shop);
    cancelAndFail(run, handler, *shop);
    const std::string pendingId = buyOffline(run, handler, *shop, host);

    std::printf("-- Ann starts the game again with the backend back\n");
    if (!host.start()) return 1;
    kx_VeyraDataBase::Instance().PhpHostPath = host.url();
    restartStore(run, handler, shop);
    run.expect(handler.delivered.size() == 1 && handler.delivered[0].transactionId == pendingId,
               "the pending purchase was not delivered again");
    run.expect(shop->pendingPurchases().empty(), "the redelivered purchase is still pending");
    const int expected = kInitialCoins + kPacks[0].amount + kPacks[1].amount;
    run.expect(handler.db.LocalUser.Coins == expected, "the redelivered purchase was not credited");

    std::printf("-- and once more: nothing is left pending\n");
    restartStore(run, handler, shop);
    run.expect(handler.delivered.empty(), "a confirmed purchase came back");
    std::printf("[Ann] purchases delivered again: %zu; balance %d (%d start + %d + %d)\n",
                handler.delivered.size(), handler.db.LocalUser.Coins, kInitialCoins,
                kPacks[0].amount, kPacks[1].amount);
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
    s.shopDataFile = (run.dir / "ShopData.json").string();
    s.storePublicKey = storeKeyLine;
    s.identityProviders[provider.name()] = identity::publicKeyLine(provider.publicKey());
    return s;
}

int runWith(StoreRun& run) {
    auto providerKeys = identity::loadOrCreateKeyPair(run.dir, "dev-provider");
    if (!providerKeys) return 1;
    identity::DevIdentityProvider provider(*providerKeys);
    writeShopData(run.dir / "ShopData.json");

    // The store makes its key pair on first use; the backend trusts the public half.
    engine::World world(engine::WorldOptions::ForTest("sim-store"));
    engine::World::Scope scope(world);
    ShopHandler handler(world, kx_DataBase::Create(world));
    auto shop = run.openStore(handler);
    if (!shop->ready()) {
        std::printf("store: %s\n", shop->lastError().c_str());
        return 1;
    }
    auto storeKeyLine = readLine(run.playerDir / "store-key.public");
    if (!storeKeyLine) return 1;

    const std::string secret = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret
    backend::Backend server(backendSettings(run, provider, *storeKeyLine, secret),
                            backend::openSqliteStorage((run.dir / "accounts.sqlite").string(), 2));
    BackendHost host(server);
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
    kx_VeyraDataBase::SetInstance(client);
    int rc = playOut(run, host, provider, handler, shop);
    host.stop();
    return rc ? rc : (run.failures ? 1 : 0);
}

int runStore() {
    StoreRun run;
    run.dir = fs::temp_directory_path() / ("korvo-sim-store-" + std::to_string(::getpid()));
    run.playerDir = run.dir / "player";
    fs::remove_all(run.dir);
    fs::create_directories(run.playerDir);
    const int rc = runWith(run);
    std::error_code ec;
    fs::remove_all(run.dir, ec);  // keys, pending purchases and the database of this run only
    if (rc) return sim::runFailed("store", "the demo failed");
    std::printf("store demo done\n");
    return 0;
}

}  // namespace

KORVO_SIM_VERB(
    {"store",
     "coin packs from the sandbox store, credited once per signed receipt by a local backend",
     [](CLI::App&) { return sim::VerbRun(runStore); }, 60});
