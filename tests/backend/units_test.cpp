// The pieces under the scripts: sign-in limits, the answer cipher, RSA key form, forms,
// and the shop's price tables read from the shipped assets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/store/sandbox_store.h"
#include "servers/backend/catalogue.h"
#include "servers/backend/crypto.h"
#include "servers/backend/login_limiter.h"
#include "servers/backend/metrics.h"
#include "servers/backend/request.h"
#include "servers/backend/rsa_key.h"
#include "servers/backend/schema.h"
#include "servers/backend/settings.h"

namespace backend {
namespace {

// The backend prices what the shipped assets offer, and the store sells exactly the coin
// packs the shop data grants coins for: a product the backend does not know would be
// charged at the store and never credited.
TEST(ShopCatalogue, ShippedAssetsPriceEveryItemAndTheStoreSellsTheShopsPacks) {
    // KORVO_SOURCE_DIR must name the root of the source tree, since this test reads the real
    // assets and not fixtures.
    const std::filesystem::path assets =
        std::filesystem::path(std::getenv("KORVO_SOURCE_DIR")) / "assets";
    std::vector<std::string> warnings;
    const auto c = ShopCatalogue::load((assets / "GameData.json").string(),
                                       (assets / "PlayerSelector.json").string(),
                                       (assets / "ShopData.json").string(), &warnings);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_GE(c.weaponPrices.size(), 2u);
    EXPECT_EQ(c.price(0, 0), 0) << "the first weapon is free";
    ASSERT_GE(c.skinPrices.size(), 2u);
    EXPECT_EQ(c.price(2, 0), 0) << "the default operators are free";
    EXPECT_EQ(c.price(2, 1), 0);
    // Guards against a load that reads each skin price as zero, which the checks for free items
    // would let through.
    EXPECT_TRUE(std::any_of(c.skinPrices.begin(), c.skinPrices.end(),
                            [](std::int64_t p) { return p > 0; }));
    // The index just past the end must give no price at all; a 0 here would mean a free item.
    EXPECT_FALSE(c.price(2, static_cast<std::int64_t>(c.skinPrices.size())));

    std::string error;
    const auto products = store::loadCatalogue(assets / "StoreCatalogue.json", &error);
    ASSERT_TRUE(products) << error;
    ASSERT_FALSE(c.coinPacks.empty());
    // Equal counts, together with the lookup of each product below, also catch a pack that the
    // store does not sell, as long as the ids differ.
    EXPECT_EQ(products->size(), c.coinPacks.size());
    for (const auto& p : *products) {
        // The fallback to 0 makes an unknown id fail in the same way as a pack that grants
        // nothing.
        EXPECT_GT(c.coinPack(p.id).value_or(0), 0) << p.id;
        EXPECT_FALSE(p.localizedPrice.empty()) << p.id;
    }
}

TEST(LoginLimiter, BlocksPerAccountAtAnAddressPerAddressAndPerAccountEverywhere) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("korvo-limiter-" + std::to_string(::getpid()) + ".sqlite");
    {
        // Lives in an inner block so that the storage is closed before its files are removed at
        // the end.
        auto storage = openSqliteStorage(file.string(), 2);
        createSchema(*storage, 0);
        // Each pair is a number of failures and a time in seconds: first for an account at one
        // address, then for an address, then for an account across addresses.
        LoginLimiter limiter(*storage, {{3, 300}, {5, 300}, {8, 3600}});
        for (int i = 0; i < 2; ++i) limiter.recordFailure("alice", "1.1.1.1", 1000);
        EXPECT_EQ(limiter.blockedFor("alice", "1.1.1.1", 1000), 0);
        limiter.recordFailure("alice", "1.1.1.1", 1000);
        // The third failure, at 1000, blocks for 300 seconds until 1300, so 290 are left at 1010.
        // At exactly 1300 the block is over.
        EXPECT_EQ(limiter.blockedFor("alice", "1.1.1.1", 1010), 290);
        EXPECT_EQ(limiter.blockedFor("alice", "2.2.2.2", 1010), 0) << "another address";
        EXPECT_EQ(limiter.blockedFor("bob", "1.1.1.1", 1010), 0) << "another account";
        EXPECT_EQ(limiter.blockedFor("alice", "1.1.1.1", 1300), 0);

        // Guesses from many addresses add up to the slower limit across addresses, which
        // a known try is not held to.
        for (const char* address : {"3.3.3.1", "3.3.3.2", "3.3.3.3", "3.3.3.4", "3.3.3.5"})
            limiter.recordFailure("alice", address, 1400);
        // Alice's three failures at 1000 and these five make eight, the third limit, though each
        // new address saw just one. The block runs 3600 seconds from 1400 and so ends at 5000.
        EXPECT_EQ(limiter.blockedFor("alice", "9.9.9.9", 1400), 3600);
        EXPECT_EQ(limiter.blockedFor("alice", "9.9.9.9", 1400, false), 0);
        EXPECT_EQ(limiter.blockedFor("alice", "9.9.9.9", 5000), 0);

        // One address guessing at many accounts is stopped too.
        for (int i = 0; i < 5; ++i)
            limiter.recordFailure("user" + std::to_string(i), "6.6.6.6", 2000);
        // "someone" has no failures of its own; the five by other accounts at this address cause
        // the block.
        EXPECT_GT(limiter.blockedFor("someone", "6.6.6.6", 2000), 0);
        // A good sign-in clears the account's count at that address only.
        limiter.recordFailure("dan", "7.7.7.7", 3000);
        limiter.recordFailure("dan", "7.7.7.7", 3000);
        limiter.recordSuccess("dan", "7.7.7.7");
        // Without the reset this would be the third failure and would block. The address itself
        // stands at three at most, below its limit of five.
        limiter.recordFailure("dan", "7.7.7.7", 3000);
        EXPECT_EQ(limiter.blockedFor("dan", "7.7.7.7", 3000), 0);
        // Failures spread over more than a window never add up to a block.
        LoginLimiter slow(*storage, {{3, 60}, {100, 60}, {100, 60}});
        // At 40 seconds apart, no more than two failures fall within 60 seconds, one short of the
        // limit. The limits of 100 keep the other two rules out of play.
        for (int i = 0; i < 6; ++i) slow.recordFailure("carol", "1.1.1.1", 4000 + i * 40);
        EXPECT_EQ(slow.blockedFor("carol", "1.1.1.1", 4240), 0);
    }
    // SQLite may keep the two suffixed files beside a database in write-ahead mode. Removing a
    // file that does not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

TEST(AnswerCipher, RoundTripsWithTheSessionNumberAndFailsWithAnother) {
    AnswerIv iv{};
    iv[3] = 9;
    std::string cipher = encryptAnswer("success\nname|Alice", "1234", iv);
    EXPECT_EQ(decryptAnswer(cipher, "1234", iv).value_or(""), "success\nname|Alice");
    auto wrong = decryptAnswer(cipher, "1235", iv);
    // A wrong number may make decryption fail or may yield garbage, so both pass; only the
    // original text would be wrong.
    EXPECT_TRUE(!wrong || *wrong != "success\nname|Alice");
    EXPECT_FALSE(decryptAnswer("not base64!", "1234", iv));
}

TEST(Crypto, DigestsAndBase64MatchKnownValues) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("0secret"), md5Hex(std::string("0") + "secret"));
    EXPECT_EQ(base64Encode("hello!"), "aGVsbG8h");
    // Five bytes leave two in the last group of three, hence one padding sign; the four bytes of
    // "hell" leave one, hence two.
    EXPECT_EQ(base64Decode("aGVsbG8="), "hello");
    EXPECT_EQ(base64Decode("aGVsbA=="), "hell");
    // Three characters are not a full group of four, and missing padding is not filled in.
    EXPECT_FALSE(base64Decode("abc"));
    EXPECT_NE(randomToken(), randomToken());
}

TEST(RsaKey, PublicXmlHoldsModulusAndExponentAndDecryptsOnlyOurCipherText) {
    RsaKey key = RsaKey::generate(1024);
    std::string xml = key.publicXml();
    EXPECT_EQ(xml.rfind("<RSAKeyValue><Modulus>", 0), 0u);
    EXPECT_NE(xml.find("</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>"), std::string::npos);
    // 22 is the length of "<RSAKeyValue><Modulus>", so the cut begins at the first character of
    // the modulus.
    auto modulus = base64Decode(xml.substr(22, xml.find("</Modulus>") - 22));
    ASSERT_TRUE(modulus);
    // 1024 bits are 128 bytes. A 129th would mean a leading zero byte had been added as a sign.
    EXPECT_EQ(modulus->size(), 128u);
    EXPECT_EQ(key.decrypt(key.encrypt("veyra")).value_or(""), "veyra");
    EXPECT_FALSE(key.decrypt(RsaKey::generate(1024).encrypt("veyra")));
    EXPECT_FALSE(key.decrypt("short"));
    std::string error;
    auto again = RsaKey::fromPem(key.privatePem(), error);
    ASSERT_TRUE(again);
    // A key saved as PEM and loaded again must show clients the same public half.
    EXPECT_EQ(again->publicXml(), xml);
}

TEST(Settings, AnswerIvIsHexOrSixteenCharactersAndSecretsAreRequired) {
    EXPECT_TRUE(parseAnswerIv("00112233445566778899aabbccddeeff"));
    // The length decides how the text is read: these sixteen characters are all hex digits too,
    // yet hex form needs 32.
    EXPECT_TRUE(parseAnswerIv("0123456789abcdef"));
    EXPECT_FALSE(parseAnswerIv("0011"));
    // The length is right for hex, but z is not a hex digit.
    EXPECT_FALSE(parseAnswerIv("zz112233445566778899aabbccddeeff"));
    BackendSettings s;
    std::string error;
    EXPECT_FALSE(validate(s, error));
    EXPECT_NE(error, "");
    s.secretKey = "x";
    EXPECT_TRUE(validate(s, error)) << error;
    // Turning this on asks for more than the secret key alone, so settings that were valid a
    // moment ago are refused.
    s.perToPerEncryption = true;
    EXPECT_FALSE(validate(s, error));
}

TEST(Form, IntegersAreStrict) {
    EXPECT_EQ(parseInteger("42"), 42);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_FALSE(parseInteger(""));
    // The whole text has to be the number; a valid start such as the 12 in "12abc" is not enough.
    EXPECT_FALSE(parseInteger("4 2"));
    EXPECT_FALSE(parseInteger("12abc"));
    // Twenty nines exceed the 64-bit range, about 9.2e18; overflow gives no value and not a
    // clamped one.
    EXPECT_FALSE(parseInteger("99999999999999999999"));
}

}  // namespace
}  // namespace backend

namespace backend {
namespace {

TEST(Metrics, OperationLabelsFromFormsCannotGrowWithoutBound) {
    Metrics m;
    for (int i = 0; i < 2000; ++i)
        m.recordRequest("kx_Clan", "type=" + std::to_string(i), 200, 0.001);
    std::string text = m.render();
    // Labels beyond the cap are gathered under "other". With one line or more for each of the 2000
    // types, the text would be far over the 600 lines allowed below.
    EXPECT_NE(text.find("op=\"other\""), std::string::npos);
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 600);
    // Each request took 0.001 s, so the median may be off by as much as its own size, which leaves
    // room for an estimate.
    EXPECT_NEAR(m.quantile(0.5), 0.001, 0.001);
}

}  // namespace
}  // namespace backend
