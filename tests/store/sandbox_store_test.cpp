// The sandbox store's answers: initialise, purchase outcomes, pending purchases that come
// back until confirmed, and the scripted answer text form.
#include <gmock/gmock.h>

#include <fstream>

#include "platform/store/receipt.h"
#include "store_fixture.h"

namespace store {
namespace {

using ::testing::ElementsAre;
using testing::StoreFixture;

// Drives a sandbox store with scripted answers and compares the text lines that a recording
// listener keeps. A test queues answers in the script, calls the store, moves the clock where a
// delay matters, polls, and then takes the lines; without a poll the answers stay undelivered.
// Approved purchases stay pending until they are confirmed, and the tests on persistence build a
// second store over the same data folder to act as a new session. The last test needs no store and
// checks the text form of the scripted answers.
TEST_F(StoreFixture, InitializeOffersOnlyCatalogueProductsAndAnswersOnPoll) {
    // The id missing from the catalogue is left out, and the repeated one is offered once.
    store->initialize({"coins_500", "unknown", "coins_500"});
    EXPECT_TRUE(listener.events.empty()) << "answers wait for the game's loop";
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre("initialized coins_500(500 Coins,$3.99)"));
    EXPECT_TRUE(store->isInitialized());
    EXPECT_EQ(store->findProduct("coins_100"), nullptr);
}

TEST_F(StoreFixture, InitializeFailsWithReason) {
    // This entry is used up by the first initialise. The second has no scripted answer and fails
    // by itself, because none of its ids is in the catalogue.
    store->script().inits.push_back({false, InitFailureReason::StoreUnavailable, 0});
    store->initialize({"coins_100"});
    store->poll();
    store->initialize({"nothing_we_sell"});
    store->poll();
    EXPECT_THAT(listener.take(),
                ElementsAre("init failed StoreUnavailable", "init failed NoProductsAvailable"));
    EXPECT_FALSE(store->isInitialized());
}

TEST_F(StoreFixture, PurchaseOutcomesFollowTheScript) {
    initialize();
    // Answers are taken from the front, one per purchase, so the loop below meets them in this
    // order.
    store->script().purchases = {
        {ScriptedPurchase::Outcome::Fail, PurchaseFailureReason::PaymentDeclined, 0},
        {ScriptedPurchase::Outcome::Cancel, {}, 0},
        {ScriptedPurchase::Outcome::Approve, {}, 0},
    };
    for (int i = 0; i < 3; ++i) {
        store->purchase("coins_100");
        // Polling inside the loop finishes one purchase before the next starts; otherwise the
        // later ones would be refused as already in progress.
        store->poll();
    }
    EXPECT_THAT(listener.take(),
                ElementsAre("failed coins_100 PaymentDeclined", "failed coins_100 UserCancelled",
                            "purchased coins_100"));
    ASSERT_EQ(store->pendingPurchases().size(), 1u) << "only the approved purchase is pending";
}

TEST_F(StoreFixture, RefusesPurchasesTheStoreCannotStart) {
    // Not yet initialised, so the purchase is refused, but the refusal still arrives as an answer
    // to the listener.
    store->purchase("coins_100");
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre("failed coins_100 StoreNotReady"));
    initialize();
    store->purchase("coins_999");
    // The approval is due 500 ms later and the clock never moves, so coins_100 stays in progress.
    // That is why coins_500 is refused and no line for coins_100 appears.
    store->script().purchases.push_back({ScriptedPurchase::Outcome::Approve, {}, 500});
    store->purchase("coins_100");
    store->purchase("coins_500");
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre("failed coins_999 ProductUnknown",
                                             "failed coins_500 PurchaseInProgress"));
}

TEST_F(StoreFixture, SlowAnswerArrivesOnlyWhenDue) {
    initialize();
    store->script().purchases.push_back({ScriptedPurchase::Outcome::Approve, {}, 2000});
    store->purchase("coins_500");
    // The limit is inclusive: with a delay of 2000 ms nothing comes at 1999, and one more
    // millisecond makes the answer due.
    clock += 1999;
    store->poll();
    EXPECT_TRUE(listener.events.empty());
    clock += 1;
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre("purchased coins_500"));
}

TEST_F(StoreFixture, ReceiptIsSignedForThePurchase) {
    initialize();
    store->purchase("coins_100");
    store->purchase("coins_100");  // refused: one at a time
    store->poll();
    // The first purchase has been delivered but not confirmed. A pending purchase does not block a
    // new one, even of the same product; only one still waiting for its answer does.
    store->purchase("coins_100");
    store->poll();
    ASSERT_EQ(listener.purchases.size(), 2u);
    const Purchase& p = listener.purchases[0];
    auto v = verifyReceipt(p.receipt, store->publicKey());
    ASSERT_TRUE(v.ok()) << v.reason();
    EXPECT_EQ(v.record.productId, "coins_100");
    EXPECT_EQ(v.record.transactionId, p.transactionId);
    // The clock counts milliseconds and the receipt seconds: 1'800'000'000'000 becomes
    // 1'800'000'000.
    EXPECT_EQ(v.record.purchaseTime, clock / 1000);
    EXPECT_NE(p.transactionId, listener.purchases[1].transactionId);
}

TEST_F(StoreFixture, UnconfirmedPurchaseIsDeliveredAgainAfterRestartUntilConfirmed) {
    initialize();
    store->purchase("coins_100");
    // Refused, as coins_100 is still in progress. The repeat after the poll succeeds, which makes
    // coins_500 the second recorded purchase.
    store->purchase("coins_500");
    store->poll();
    store->purchase("coins_500");
    store->poll();
    ASSERT_EQ(listener.purchases.size(), 2u);
    // These must be copies, because resetting the listener below empties the vector they come
    // from.
    const Purchase first = listener.purchases[0];
    const Purchase second = listener.purchases[1];
    const auto publicKey = store->publicKey();
    store->confirmPendingPurchase(first.transactionId);
    listener = {};

    // A new session on the same data folder: same key, the unconfirmed purchase again.
    store = makeStore();
    EXPECT_EQ(store->publicKey(), publicKey);
    store->initialize({"coins_100", "coins_500"});
    store->poll();
    ASSERT_THAT(listener.take(),
                ElementsAre(::testing::StartsWith("initialized"), "purchased coins_500"));
    ASSERT_EQ(listener.purchases.size(), 1u);
    EXPECT_EQ(listener.purchases[0].transactionId, second.transactionId);
    // The redelivered receipt is the same text as before, so whoever checks it meets the same
    // transaction id again.
    EXPECT_EQ(listener.purchases[0].receipt, second.receipt);

    store->confirmPendingPurchase(second.transactionId);
    store = makeStore();
    store->initialize({"coins_100"});
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre(::testing::StartsWith("initialized")));
}

TEST_F(StoreFixture, ConfirmingDuringRedeliveryIsSafe) {
    initialize();
    for (int i = 0; i < 2; ++i) {
        store->purchase("coins_100");
        store->poll();
    }
    // Confirms each purchase from inside its own delivery, so the set of pending purchases shrinks
    // while the store is still going through it. Both must arrive all the same.
    struct Confirmer : testing::RecordingListener {
        SandboxStore* s = nullptr;
        void onPurchaseSucceeded(const Purchase& p) override {
            RecordingListener::onPurchaseSucceeded(p);
            s->confirmPendingPurchase(p.transactionId);
        }
    } confirmer;
    confirmer.s = store.get();
    store->setListener(&confirmer);
    // Initialising again within one session also brings back what is unconfirmed; no restart is
    // needed.
    store->initialize({"coins_100"});
    store->poll();
    EXPECT_EQ(confirmer.purchases.size(), 2u);
    EXPECT_TRUE(store->pendingPurchases().empty());
}

TEST_F(StoreFixture, UnreadablePendingFileIsKeptAsideNotOverwritten) {
    // The old store goes first, so the broken file is put in place with no store open on the
    // folder.
    store.reset();
    { std::ofstream(dir / "store-pending.json") << "{ not json"; }
    store = makeStore();
    EXPECT_TRUE(store->pendingPurchases().empty());
    // The unreadable content survives under a new name, while the store starts with an empty
    // pending list.
    EXPECT_TRUE(std::filesystem::exists(dir / "store-pending.json.bad"));
    EXPECT_FALSE(store->lastError().empty());
}

TEST_F(StoreFixture, WithoutAUsableDataFolderTheStoreRefusesToStart) {
    store.reset();
    std::filesystem::remove_all(dir);
    // A regular file now holds the path, so the store can neither use it as a folder nor create
    // one there.
    std::ofstream(dir) << "a file where the folder should be";
    store = makeStore();
    EXPECT_FALSE(store->ready());
    EXPECT_FALSE(store->lastError().empty());
    store->initialize({"coins_100"});
    store->poll();
    EXPECT_THAT(listener.take(), ElementsAre("init failed StoreUnavailable"));
    std::filesystem::remove(dir);
}

TEST(StoreScriptText, ParsesEveryAnswerForm) {
    using O = ScriptedPurchase::Outcome;
    // Forms that name no reason are expected to carry PaymentDeclined, even for approve and
    // cancel, where it has no bearing on the outcome. A delay may follow an at sign, so
    // "fail:StoreError@10" gives the reason StoreError and 10 ms, while "slow:3000" is an approval
    // after 3000 ms.
    struct Case {
        const char* text;
        O outcome;
        PurchaseFailureReason reason;
        std::int64_t delayMs;
    } cases[] = {
        {"approve", O::Approve, PurchaseFailureReason::PaymentDeclined, 0},
        {"success@250", O::Approve, PurchaseFailureReason::PaymentDeclined, 250},
        {"slow:3000", O::Approve, PurchaseFailureReason::PaymentDeclined, 3000},
        {"cancel", O::Cancel, PurchaseFailureReason::PaymentDeclined, 0},
        {"fail", O::Fail, PurchaseFailureReason::PaymentDeclined, 0},
        {"fail:StoreError@10", O::Fail, PurchaseFailureReason::StoreError, 10},
    };
    for (const auto& c : cases) {
        auto a = parseScriptedPurchase(c.text);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->outcome, c.outcome) << c.text;
        EXPECT_EQ(a->reason, c.reason) << c.text;
        EXPECT_EQ(a->delayMs, c.delayMs) << c.text;
    }
    // In turn: no text, an unknown word, an unknown reason, a missing delay, a negative delay and
    // a delay that is not a number.
    for (const char* bad : {"", "maybe", "fail:Nope", "approve@", "approve@-5", "slow:x"})
        EXPECT_FALSE(parseScriptedPurchase(bad)) << bad;

    auto init = parseScriptedInit("fail:NoProductsAvailable@100");
    ASSERT_TRUE(init);
    EXPECT_FALSE(init->succeed);
    EXPECT_EQ(init->reason, InitFailureReason::NoProductsAvailable);
    EXPECT_EQ(init->delayMs, 100);
    EXPECT_FALSE(parseScriptedInit("later"));
}

}  // namespace
}  // namespace store
