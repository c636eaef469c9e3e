// The sandbox app store: sells the consumables of its catalogue, signs a receipt for each
// purchase and keeps purchases pending (on disk) until the game confirms them. No
// threads: answers wait in a queue until the game's loop calls poll().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/identity/key_pair.h"
#include "platform/store/store_script.h"
#include "platform/store/store_types.h"

namespace store {

struct StoreOptions {
    // The user's data folder: the store's key pair ("store-key.secret/.public") and the
    // pending purchases ("store-pending.json") live here.
    std::filesystem::path dataDir;
    // What the store sells; product ids the game asks for that are missing here are
    // simply not offered.
    std::vector<Product> catalogue;
    // Calendar in Unix milliseconds (purchase times, answer delays). The game passes its
    // world's (engine::Calendar::unixMsSource()); the system clock when empty.
    std::function<std::int64_t()> clockMs;
};

// Reads a catalogue file: [{"id": ..., "title": ..., "price": ...}, ...].
std::optional<std::vector<Product>> loadCatalogue(const std::filesystem::path& file,
                                                  std::string* error = nullptr);

class SandboxStore {
  public:
    explicit SandboxStore(StoreOptions options);
    ~SandboxStore();
    SandboxStore(const SandboxStore&) = delete;
    SandboxStore& operator=(const SandboxStore&) = delete;

    // False when the data folder could not hold the key pair; the store then refuses to
    // initialise (StoreUnavailable) rather than sign with a throw-away key.
    bool ready() const;
    const std::string& lastError() const;

    void setListener(StoreListener* listener) { listener_ = listener; }
    StoreScript& script() { return script_; }

    // Answers onInitialized (then every unconfirmed purchase again) or onInitializeFailed.
    void initialize(std::vector<std::string> consumableIds);
    bool isInitialized() const { return initialized_; }
    const std::vector<Product>& products() const { return offered_; }
    const Product* findProduct(const std::string& id) const;

    // Answers onPurchaseSucceeded or onPurchaseFailed (UserCancelled for a cancel).
    void purchase(const std::string& productId);
    // The game has credited the purchase: forget it. Unknown ids are ignored.
    void confirmPendingPurchase(const std::string& transactionId);
    const std::vector<Purchase>& pendingPurchases() const { return pending_; }

    // Delivers every answer that is due. Call once per frame from the main loop.
    void poll();

    const identity::PublicKey& publicKey() const;

  private:
    struct Answer;
    void schedule(std::int64_t delayMs, std::function<void()> deliver);
    void finishPurchase(const std::string& productId, const ScriptedPurchase& answer);
    bool savePendingOk();
    std::int64_t nowMs() const;

    StoreOptions options_;
    StoreListener* listener_ = nullptr;
    StoreScript script_;
    std::optional<identity::KeyPair> keys_;
    std::string error_;
    bool initialized_ = false;
    bool purchaseInFlight_ = false;
    std::vector<Product> offered_;
    std::vector<Purchase> pending_;
    std::vector<std::unique_ptr<Answer>> queue_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace store
