// Sandbox store: answer queue, receipt signing and the pending-purchase file.
#include "platform/store/sandbox_store.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/store/receipt.h"

namespace store {
namespace {

// Plays an app store from scripted answers. initialize and purchase do not call the listener
// themselves: they put a callback with a due time into queue_, and poll runs it later. An approved
// purchase is signed, added to pending_ and written to disk before the listener hears of it, and
// it stays there until confirmPendingPurchase. Initialising must succeed first, because it fills
// offered_, which purchase checks, and then hands out whatever is still pending.
constexpr const char* kKeyName = "store-key";
constexpr const char* kPendingFile = "store-pending.json";
constexpr std::size_t kMaxCatalogueBytes = 1 << 20;

std::string newTransactionId() {
    identity::ensureSodium();
    std::array<std::uint8_t, 16> raw{};
    randombytes_buf(raw.data(), raw.size());
    // 16 random bytes become 32 hex digits. sodium_bin2hex also writes a closing zero, so the
    // buffer has 33 characters and the last is dropped afterwards.
    std::string hex(raw.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

std::int64_t systemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// One queued callback. sequence grows with each schedule call and settles the order of answers due
// at the same millisecond.
struct SandboxStore::Answer {
    std::int64_t dueMs;
    std::uint64_t sequence;
    std::function<void()> deliver;
};

std::optional<std::vector<Product>> loadCatalogue(const std::filesystem::path& file,
                                                  std::string* error) {
    std::ifstream in(file, std::ios::binary);
    // Room for one byte over the limit, so a file that is too large shows itself without being
    // read whole.
    std::string text(kMaxCatalogueBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto fail = [&](std::string why) -> std::optional<std::vector<Product>> {
        if (error) *error = file.string() + ": " + why;
        return std::nullopt;
    };
    // A file shorter than the buffer also sets the fail bit, but together with end of file; only a
    // failure without it is a real read error.
    if (!in.eof() && !in) return fail("cannot read");
    if (text.size() > kMaxCatalogueBytes) return fail("too large");
    const auto json = nlohmann::json::parse(text, nullptr, false);
    // Parsing runs with exceptions off, so broken JSON yields a discarded value that fails this
    // test too.
    if (!json.is_array()) return fail("expected an array of products");
    std::vector<Product> products;
    for (const auto& p : json) {
        if (!p.is_object() || !p.contains("id") || !p["id"].is_string() ||
            p["id"].get<std::string>().empty())
            return fail("every product needs a text \"id\"");
        products.push_back(Product{p["id"].get<std::string>(),
                                   p.value("title", p["id"].get<std::string>()),
                                   p.value("price", std::string())});
    }
    return products;
}

SandboxStore::SandboxStore(StoreOptions options) : options_(std::move(options)) {
    // Must be set before anything calls nowMs(), since calling an empty std::function throws.
    if (!options_.clockMs) options_.clockMs = systemClockMs;
    keys_ = identity::loadOrCreateKeyPair(options_.dataDir, kKeyName, &error_);

    const auto file = options_.dataDir / kPendingFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    bool good = json.is_array();
    // One bad entry condemns the whole file: the loop stops, and the entries already read are
    // dropped below.
    for (const auto& p : good ? json : nlohmann::json::array()) {
        if (!p.is_object() || !p.contains("productId") || !p.contains("transactionId") ||
            !p.contains("receipt") || !p["productId"].is_string() ||
            !p["transactionId"].is_string() || !p["receipt"].is_string()) {
            good = false;
            break;
        }
        pending_.push_back(
            Purchase{p["productId"].get<std::string>(), p["transactionId"].get<std::string>(),
                     p.value("purchaseTime", std::int64_t{0}), p["receipt"].get<std::string>()});
    }
    if (!good) {
        // Keep an unreadable file for a person to look at instead of overwriting it.
        pending_.clear();
        std::filesystem::rename(file, file.string() + ".bad", ec);
        error_ = "unreadable pending purchases moved to " + file.string() + ".bad";
    }
}

// Defined here because destroying queue_ needs the full Answer type, which the header only
// declares.
SandboxStore::~SandboxStore() = default;

bool SandboxStore::ready() const { return keys_.has_value(); }
const std::string& SandboxStore::lastError() const { return error_; }
const identity::PublicKey& SandboxStore::publicKey() const {
    // Static because a reference is returned. Callers tell it from a real key by asking ready().
    static const identity::PublicKey kNone{};
    return keys_ ? keys_->publicKey : kNone;
}

std::int64_t SandboxStore::nowMs() const { return options_.clockMs(); }

void SandboxStore::schedule(std::int64_t delayMs, std::function<void()> deliver) {
    queue_.push_back(
        std::make_unique<Answer>(Answer{nowMs() + delayMs, nextSequence_++, std::move(deliver)}));
}

// The pointer leads into offered_, so it holds only until a later initialize replaces that list.
const Product* SandboxStore::findProduct(const std::string& id) const {
    auto it = std::find_if(offered_.begin(), offered_.end(),
                           [&](const Product& p) { return p.id == id; });
    return it == offered_.end() ? nullptr : &*it;
}

void SandboxStore::initialize(std::vector<std::string> consumableIds) {
    const ScriptedInit answer = script_.nextInit();
    schedule(answer.delayMs, [this, answer, ids = std::move(consumableIds)] {
        // A scripted failure keeps its own reason; StoreUnavailable is reported only when the
        // script said yes but there are no keys.
        if (!answer.succeed || !ready()) {
            if (listener_)
                listener_->onInitializeFailed(answer.succeed ? InitFailureReason::StoreUnavailable
                                                             : answer.reason);
            return;
        }
        std::vector<Product> offered;
        for (const auto& id : ids) {
            auto it = std::find_if(options_.catalogue.begin(), options_.catalogue.end(),
                                   [&](const Product& p) { return p.id == id; });
            // Keeps the order the game asked in and drops unknown and repeated ids: asking for a,
            // b, a with only a in the catalogue offers a once.
            if (it != options_.catalogue.end() &&
                !std::any_of(offered.begin(), offered.end(),
                             [&](const Product& p) { return p.id == id; }))
                offered.push_back(*it);
        }
        if (offered.empty()) {
            if (listener_) listener_->onInitializeFailed(InitFailureReason::NoProductsAvailable);
            return;
        }
        offered_ = std::move(offered);
        initialized_ = true;
        if (!listener_) return;
        listener_->onInitialized(offered_);
        // Unconfirmed purchases come back until the game confirms them. Copy first: the
        // listener may confirm while we walk the list.
        const std::vector<Purchase> again = pending_;
        for (const auto& p : again) listener_->onPurchaseSucceeded(p);
    });
}

void SandboxStore::purchase(const std::string& productId) {
    // Refusals go through the queue as well, so the caller gets its answer from poll and not in
    // the middle of its own call.
    auto refuse = [this, productId](PurchaseFailureReason reason) {
        schedule(0, [this, productId, reason] {
            if (listener_) listener_->onPurchaseFailed(productId, reason);
        });
    };
    if (!initialized_) return refuse(PurchaseFailureReason::StoreNotReady);
    if (!findProduct(productId)) return refuse(PurchaseFailureReason::ProductUnknown);
    if (purchaseInFlight_) return refuse(PurchaseFailureReason::PurchaseInProgress);
    purchaseInFlight_ = true;
    // Taken only after the checks above, so a refused purchase does not use up a scripted answer.
    const ScriptedPurchase answer = script_.nextPurchase();
    schedule(answer.delayMs, [this, productId, answer] { finishPurchase(productId, answer); });
}

void SandboxStore::finishPurchase(const std::string& productId, const ScriptedPurchase& answer) {
    // Cleared before the listener is called, so that it can start the next purchase from its
    // callback.
    purchaseInFlight_ = false;
    PurchaseFailureReason reason = answer.reason;
    if (answer.outcome == ScriptedPurchase::Outcome::Approve) {
        Purchase p;
        p.productId = productId;
        p.transactionId = newTransactionId();
        // Milliseconds to whole seconds, rounded down: 5999 becomes 5.
        p.purchaseTime = nowMs() / 1000;
        // keys_ is set here: a purchase needs initialized_, which becomes true only when ready()
        // held.
        p.receipt =
            signReceipt(Receipt{p.productId, p.transactionId, p.purchaseTime}, keys_->secretKey);
        pending_.push_back(p);
        if (savePendingOk()) {
            if (listener_) listener_->onPurchaseSucceeded(p);
            return;
        }
        // A purchase we could not record would be lost on restart: refuse it instead.
        pending_.pop_back();
        reason = PurchaseFailureReason::StoreError;
    } else if (answer.outcome == ScriptedPurchase::Outcome::Cancel) {
        reason = PurchaseFailureReason::UserCancelled;
    }
    if (listener_) listener_->onPurchaseFailed(productId, reason);
}

void SandboxStore::confirmPendingPurchase(const std::string& transactionId) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Purchase& p) { return p.transactionId == transactionId; });
    if (it == pending_.end()) return;
    // Copied because erase invalidates it, and transactionId may itself refer to a string inside
    // pending_.
    const Purchase removed = *it;
    pending_.erase(it);
    if (!savePendingOk()) {
        // Still pending on disk: it will be delivered again, which the backend's replay
        // check makes harmless.
        error_ = "could not record the confirmation of " + removed.transactionId;
    }
}

// Writes the whole list to a temporary file and renames it over the real one, so a failed write
// leaves the previous list in place. On failure error_ says which file was at fault.
bool SandboxStore::savePendingOk() {
    nlohmann::json json = nlohmann::json::array();
    for (const auto& p : pending_) {
        json.push_back({{"productId", p.productId},
                        {"transactionId", p.transactionId},
                        {"purchaseTime", p.purchaseTime},
                        {"receipt", p.receipt}});
    }
    const auto file = options_.dataDir / kPendingFile;
    const auto temp = options_.dataDir / (std::string(kPendingFile) + ".tmp");
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << json.dump(2) << "\n";
        out.flush();
        if (!out) {
            error_ = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) error_ = "cannot write " + file.string() + ": " + ec.message();
    return !ec;
}

void SandboxStore::poll() {
    const std::int64_t now = nowMs();
    std::vector<std::unique_ptr<Answer>> due;
    // Due answers leave queue_ before any of them runs, since a callback may schedule more and so
    // make the vector reallocate.
    for (auto& a : queue_)
        if (a->dueMs <= now) due.push_back(std::move(a));
    std::erase(queue_, nullptr);
    // std::sort does not keep the order of equal items, hence the sequence: (due 100, no. 3),
    // (100, no. 1), (90, no. 5) are delivered as 5, 1, 3.
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->sequence < b->sequence;
    });
    // Answers scheduled by a listener during delivery wait for the next poll.
    for (auto& a : due) a->deliver();
}

}  // namespace store
