// A sandbox store in a fresh data folder with a hand-driven clock and a listener that
// records every answer as a line of text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/sandbox_store.h"

namespace store::testing {

// Gives each test a sandbox store over its own temporary folder, with time and answers under the
// test's control. The store reports to the listener, which turns callbacks into text lines and
// keeps whole purchases beside them for checks on receipts and transaction ids.
class RecordingListener : public StoreListener {
  public:
    void onInitialized(std::span<const Product> products) override {
        std::string line = "initialized";
        for (const auto& p : products)
            line += " " + p.id + "(" + p.localizedTitle + "," + p.localizedPrice + ")";
        events.push_back(line);
    }
    void onInitializeFailed(InitFailureReason reason) override {
        events.push_back(std::string("init failed ") + toString(reason));
    }
    void onPurchaseSucceeded(const Purchase& p) override {
        events.push_back("purchased " + p.productId);
        purchases.push_back(p);
    }
    void onPurchaseFailed(const std::string& productId, PurchaseFailureReason reason) override {
        events.push_back("failed " + productId + " " + toString(reason));
    }
    // Empties the lines but leaves the recorded purchases, which keep growing over the whole test.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::vector<Purchase> purchases;
};

class StoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart.
        dir = std::filesystem::temp_directory_path() /
              ("korvo-store-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        store = makeStore();
    }
    void TearDown() override {
        store.reset();
        std::filesystem::remove_all(dir);
    }

    // Calling this again in a test acts as a restart: folder, catalogue, clock and listener stay
    // the same.
    std::unique_ptr<SandboxStore> makeStore() {
        StoreOptions o;
        o.dataDir = dir;
        o.catalogue = {{"coins_100", "100 Coins", "$0.99"}, {"coins_500", "500 Coins", "$3.99"}};
        // Reads the member at every call, so adding to it moves the store's time.
        o.clockMs = [this] { return clock; };
        auto s = std::make_unique<SandboxStore>(o);
        s->setListener(&listener);
        return s;
    }

    void initialize() {
        store->initialize({"coins_100", "coins_500"});
        store->poll();
        listener.take();
    }

    std::filesystem::path dir;
    std::int64_t clock = 1'800'000'000'000;
    // Declared before the store, which holds its address, and so destroyed after it.
    RecordingListener listener;
    std::unique_ptr<SandboxStore> store;
};

}  // namespace store::testing
