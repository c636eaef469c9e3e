// Script addresses, forms and hashes, answer classification, ciphers and utilities of the
// account request layer.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "account/kx_data_base.h"
#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "account/veyra_crypto.h"
#include "account/veyra_result.h"
#include "platform/engine/calendar.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

using namespace Korvo::Veyra;

namespace {

// Checks the request layer without a running backend: each test builds its input by hand, calls
// one piece directly and compares the result with a literal or with a value worked out another
// way. The fixture gives every test a world of its own, made current by the scope, and installs
// known settings, so addresses, hashes and ciphers have predictable inputs. A test that changes
// the settings afterwards installs them again before calling code that reads the shared instance.
// Two tests at the end leave the fixture out and look at how settings themselves are loaded.
struct RequestLayerTest : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("account")};
    engine::World::Scope scope{world};
    kx_VeyraDataBase settings;
    void SetUp() override {
        settings.PhpHostPath = "http://127.0.0.1:1/game";
        settings.SecretKey = "test-secret";
        // The salt here is 13 bytes, while the answer IV below is 16, the AES block size.
        settings.LocalSalt = Crypto::toBytes("0123456789abc");
        settings.AnswerIV = Crypto::toBytes("fedcba9876543210");
        kx_VeyraDataBase::SetInstance(settings);
    }
};

TEST_F(RequestLayerTest, HostPathWithOrWithoutSlashGivesTheSameAddress) {
    kx_VeyraDataBase a = settings, b = settings;
    // Only the trailing slash differs between the two copies, so the join must add one slash for a
    // and none for b.
    b.PhpHostPath += "/";
    EXPECT_EQ(a.GetUrl(URLType::Login), "http://127.0.0.1:1/game/kx_Login.php");
    EXPECT_EQ(b.GetUrl(URLType::Login), a.GetUrl(URLType::Login));
    EXPECT_EQ(a.GetUrl(URLType::Creator), "http://127.0.0.1:1/game/kx_DatabaseCreator.php");
}

TEST_F(RequestLayerTest, ConnectivityCheckAddressIsASettingOnTheBackendByDefault) {
    kx_VeyraDataBase s = settings;
    EXPECT_EQ(s.GetConnectivityCheckUrl(), "http://127.0.0.1:1/game/");
    std::string error;
    ASSERT_TRUE(
        s.LoadFromJson(R"({"ConnectivityCheckAddress": "https://status.example.org/up"})", error));
    EXPECT_EQ(s.GetConnectivityCheckUrl(), "https://status.example.org/up");
    ASSERT_TRUE(s.LoadFromJson(R"({"ConnectivityCheckAddress": "{PhpHostPath}health"})", error));
    EXPECT_EQ(s.GetConnectivityCheckUrl(), "http://127.0.0.1:1/game/health");
}

TEST_F(RequestLayerTest, AnswerClassification) {
    struct Case {
        std::string body;
        VeyraResult::Status status;
        std::string text;
    };
    // The word counts only at the very start of the body and is then cut off: "success12" leaves
    // "12". A body that lacks it there, even "the success", is Unknown and keeps its whole text.
    const Case cases[] = {
        {"success12", VeyraResult::Status::Success, "12"},
        {"successAB", VeyraResult::Status::Success, "AB"},
        {"success", VeyraResult::Status::Success, ""},
        {"done", VeyraResult::Status::Unknown, "done"},
        {"the success", VeyraResult::Status::Unknown, "the success"},
    };
    for (const auto& c : cases) {
        http::Response r;
        r.status = 200;
        r.body = c.body;
        VeyraResult v(r);
        EXPECT_EQ(v.resultState, c.status) << c.body;
        EXPECT_EQ(v.Text, c.text) << c.body;
    }
    // An HTTP status outside success and a transport failure with no answer at all must both count
    // as errors, so a caller needs just one check.
    http::Response failed;
    failed.status = 409;
    EXPECT_TRUE(VeyraResult(failed).isError());
    http::Response offline;
    offline.error = "Could not establish connection";
    EXPECT_TRUE(VeyraResult(offline).isError());
}

TEST_F(RequestLayerTest, EncryptedAnswerIsDecryptedWithTheSessionKey) {
    settings.PerToPerEncryption = true;
    kx_VeyraDataBase::SetInstance(settings);
    // The key is the session number written as decimal text, so the test has to take it from the
    // same source the decrypting side reads.
    std::string session = std::to_string(kx_DataBaseUtils::GetZeltSessionID());
    auto cipher = AES::Encrypt("success42", session, settings.AnswerIV);
    ASSERT_TRUE(cipher);
    http::Response r;
    r.status = 200;
    // The marker stays outside the cipher, so the receiver can recognise an encrypted body before
    // it decodes anything. After decryption the "success" prefix is cut as in a plain answer:
    // "success42" is kept in RawTextReadable and "42" goes to Text.
    r.body = "encrypt" + *cipher;
    VeyraResult v(r);
    EXPECT_EQ(v.resultState, VeyraResult::Status::Success);
    EXPECT_EQ(v.Text, "42");
    EXPECT_EQ(v.RawTextReadable, "success42");
    // Text after the marker that is not base64 must end in a flag on the result, not in an
    // exception.
    r.body = "encryptnot-base64!";
    EXPECT_TRUE(VeyraResult(r).decryptionFailed);
}

TEST_F(RequestLayerTest, GuestFormHashesZeroAndNameFormCarriesTheLoginName) {
    // This form has to be made before kx_DataBase::Create below. With no account object the ID
    // counts as 0, so the hash covers "0" followed by the secret key, and there is no session to
    // name in "sid".
    http::Form guest = kx_DataBaseUtils::CreateWWWForm(FormHashParm::ID, true);
    ASSERT_NE(guest.find("hash"), nullptr);
    EXPECT_EQ(*guest.find("hash"), Crypto::hexLower(Crypto::md5("0test-secret")));
    EXPECT_EQ(guest.find("sid"), nullptr);  // no account object yet

    kx_DataBase& db = kx_DataBase::Create(world);
    db.LocalUser.LoginName = "alice";
    db.LocalUser.ID = 7;
    // The kind of hash chooses which identity is signed: Name takes the login name "alice", ID
    // takes the number as text, "7", and None adds no hash, which leaves the form empty when the
    // flag is false too.
    http::Form byName = kx_DataBaseUtils::CreateWWWForm(FormHashParm::Name, true);
    EXPECT_EQ(*byName.find("name"), "alice");
    EXPECT_EQ(*byName.find("hash"), kx_DataBaseUtils::CreateSecretHash("alice"));
    EXPECT_NE(byName.find("sid"), nullptr);
    http::Form byId = kx_DataBaseUtils::CreateWWWForm(FormHashParm::ID, false);
    EXPECT_EQ(*byId.find("hash"), kx_DataBaseUtils::CreateSecretHash("7"));
    EXPECT_TRUE(kx_DataBaseUtils::CreateWWWForm(FormHashParm::None, false).empty());
}

TEST_F(RequestLayerTest, Utilities) {
    // The input is in minutes and whole days drop out: 1500 is 1440 + 60, which shows as one hour.
    EXPECT_EQ(kx_DataBaseUtils::TimeFormat(1500), "01h:00m");
    EXPECT_EQ(kx_DataBaseUtils::TimeFormat(61), "01h:01m");
    EXPECT_EQ(kx_DataBaseUtils::SanitazeString("a|b&&c"), "abc");
    // This digest is in upper-case hex, unlike the lower-case one used for the form hash, so the
    // two can't be compared as strings.
    EXPECT_EQ(kx_DataBaseUtils::Md5Sum("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_TRUE(kx_DataBaseUtils::IsUsername("Player_1 two"));
    EXPECT_FALSE(kx_DataBaseUtils::IsUsername("bad[name]"));
    EXPECT_EQ(kx_DataBaseUtils::ToInt("42"), 42);
    // A number followed by other characters gives 0, not the leading 4, and leaves a line in the
    // log.
    EXPECT_EQ(kx_DataBaseUtils::ToInt("4x"), 0);
    EXPECT_TRUE(world.log().contains("Can't parse this string: 4x"));
    std::string key = kx_DataBaseUtils::GenerateKey(64);
    EXPECT_EQ(key.size(), 64u);
    // Generated keys stay within the characters allowed in a user name.
    EXPECT_TRUE(kx_DataBaseUtils::IsUsername(key));
    EXPECT_TRUE(kx_DataBaseUtils::ContainsAny("hello world", {"xyz", "wor"}));
}

TEST_F(RequestLayerTest, StoredValueEncryptionRoundTripsUnicodeAndToleratesSpaces) {
    std::string secret = "pässwörd ✓";
    std::string c = kx_DataBaseUtils::Encrypt(secret);
    ASSERT_FALSE(c.empty());
    EXPECT_NE(c, secret);
    EXPECT_EQ(kx_DataBaseUtils::Decrypt(c), secret);
    std::string spaced = c;
    // Form decoding turns '+' into a space, and '+' is a base64 digit, so a stored value that
    // travelled through a form must still decrypt.
    for (char& ch : spaced)
        if (ch == '+') ch = ' ';
    EXPECT_EQ(kx_DataBaseUtils::Decrypt(spaced), secret);
    EXPECT_EQ(kx_DataBaseUtils::Encrypt(""), "");
}

TEST_F(RequestLayerTest, RememberedCredentialsAndSignInBlock) {
    kx_DataBaseUtils::SaveRememberCredentials("alice|token");
    EXPECT_EQ(kx_DataBaseUtils::GetRememberCredentials(), "alice|token");
    kx_DataBaseUtils::DeleteRememberCredentials();
    EXPECT_EQ(kx_DataBaseUtils::GetRememberCredentials(), "");

    EXPECT_FALSE(kx_DataBaseUtils::IsLoginBlocked());
    auto now = std::chrono::system_clock::now();
    kx_DataBaseUtils::SetLoginBlockedUntil(now + std::chrono::hours(2));  // a whole-hour span
    EXPECT_TRUE(kx_DataBaseUtils::IsLoginBlocked());
    // A deadline in the past means no block, so an expired one needs no clearing.
    kx_DataBaseUtils::SetLoginBlockedUntil(now - std::chrono::seconds(5));
    EXPECT_FALSE(kx_DataBaseUtils::IsLoginBlocked());
    auto parsed = kx_DataBaseUtils::ParseUsDateTime("12/23/2026 1:05:09 PM");
    ASSERT_TRUE(parsed);
    // Parsing and formatting must be exact inverses, including the unpadded hour and the PM half:
    // 13:05:09 is written as 1:05:09 PM.
    EXPECT_EQ(kx_DataBaseUtils::FormatUsDateTime(*parsed), "12/23/2026 1:05:09 PM");
}

// Wrong sign-ins block for 300 s of the world's calendar,
// reached by stepping the simulated clock, not by waiting.
TEST_F(RequestLayerTest, SignInBlockRunsOutOnTheWorldsCalendar) {
    kx_DataBaseUtils::BlockLoginFor(300);
    EXPECT_TRUE(kx_DataBaseUtils::IsLoginBlocked());
    EXPECT_GE(kx_DataBaseUtils::LoginBlockRemainingSeconds(), 300.0);
    // 299 of the 300 seconds pass, which leaves about one; the bound of 2.0 allows for rounding.
    // The next two seconds bring the total to 301, past the end, where the remainder must be
    // exactly 0 and not negative.
    world.stepFor(299.0f);
    EXPECT_TRUE(kx_DataBaseUtils::IsLoginBlocked());
    EXPECT_LE(kx_DataBaseUtils::LoginBlockRemainingSeconds(), 2.0);
    world.stepFor(2.0f);
    EXPECT_FALSE(kx_DataBaseUtils::IsLoginBlocked());
    EXPECT_EQ(kx_DataBaseUtils::LoginBlockRemainingSeconds(), 0.0);

    // A jump of the calendar (a day passing) ends a block as stepping does.
    kx_DataBaseUtils::BlockLoginFor(3600);
    world.service<engine::Calendar>().advance(std::chrono::hours(1) + std::chrono::seconds(1));
    EXPECT_FALSE(kx_DataBaseUtils::IsLoginBlocked());
}

// Encrypts under an XML public key made from a fresh key pair, then decrypts with the
// private half: what the backend will do with secure fields.
TEST_F(RequestLayerTest, RsaSecureFieldDecryptsWithThePrivateKey) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    ASSERT_NE(key, nullptr);
    // Both must start as null: OpenSSL then allocates the numbers itself, and the test owns and
    // frees them.
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    // BN_bn2bin writes exactly BN_num_bytes bytes, big-endian and without leading zeros, so the
    // buffers are sized from that call first.
    Bytes nb(static_cast<std::size_t>(BN_num_bytes(n))),
        eb(static_cast<std::size_t>(BN_num_bytes(e)));
    BN_bn2bin(n, nb.data());
    BN_bn2bin(e, eb.data());
    std::string xml = "<RSAKeyValue><Modulus>" + Crypto::base64Encode(nb) + "</Modulus><Exponent>" +
                      Crypto::base64Encode(eb) + "</Exponent></RSAKeyValue>";
    std::string cipher = kx_RSA::Encrypter("hunter2", xml);
    ASSERT_FALSE(cipher.empty());
    auto raw = Crypto::base64Decode(cipher);
    ASSERT_TRUE(raw);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    std::size_t len = 0;
    // With a null output the call only reports an upper bound for the length, here the 128 bytes
    // of a 1024-bit modulus. The second call stores the real length, 7 for "hunter2", and the
    // buffer is cut to it before comparing.
    EVP_PKEY_decrypt(ctx, nullptr, &len, raw->data(), raw->size());
    Bytes plain(len);
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &len, raw->data(), raw->size()), 1);
    plain.resize(len);
    EXPECT_EQ(Crypto::toString(plain), "hunter2");
    EVP_PKEY_CTX_free(ctx);
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(key);

    // A key without Modulus and Exponent gives an empty string and a log line, so callers must
    // test for empty.
    EXPECT_EQ(kx_RSA::Encrypter("x", "<RSAKeyValue>short</RSAKeyValue>"), "");
    EXPECT_TRUE(world.log().contains("RSA key is null or not valid."));
}

TEST_F(RequestLayerTest, PasswordsTravelInTheClearOnlyToThisMachine) {
    http::Form f;
    f.AddField("name", "a");
    f.AddField("password", "secret");
    // The decision depends on the form as well as the address. A form with a password passes over
    // plain HTTP to loopback or over HTTPS to another host, but not over plain HTTP to another
    // host; without a password field that last address is accepted.
    EXPECT_TRUE(kx_VeyraWebRequest::SafeToSend("http://127.0.0.1:8080/kx_Login.php", f));
    EXPECT_TRUE(kx_VeyraWebRequest::SafeToSend("https://example.org/kx_Login.php", f));
    EXPECT_FALSE(kx_VeyraWebRequest::SafeToSend("http://example.org/kx_Login.php", f));
    http::Form plain;
    plain.AddField("typ", "0");
    EXPECT_TRUE(kx_VeyraWebRequest::SafeToSend("http://example.org/kx_BanList.php", plain));
}

}  // namespace

namespace {
TEST(VeyraSettingsAssetTest, ShippedAssetLoadsWithItsFilterList) {
    engine::World world{engine::WorldOptions::ForTest("asset")};
    engine::World::Scope scope(world);
    // No settings are installed here, so the port 8080 expected below has to come from what
    // Instance() loads, not from the fixture's port 1.
    kx_VeyraDataBase& s = kx_VeyraDataBase::Instance();
    EXPECT_EQ(world.log().count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(s.UserNameFilters.size(), 19u);
    EXPECT_EQ(s.GetUrl(URLType::OAuth), "http://127.0.0.1:8080/kx_OAuth.php");
    EXPECT_EQ(s.GetConnectivityCheckUrl(), "http://127.0.0.1:8080/");
    EXPECT_TRUE(s.FilterName("xXBitchXx"));
    EXPECT_FALSE(s.FilterName("Alice"));
}

TEST(VeyraSettingsAssetTest, MalformedSettingsAreReported) {
    kx_VeyraDataBase s;
    std::string error;
    EXPECT_FALSE(s.LoadFromJson("{\"MinPasswordLenght\": \"five\"}", error));
    EXPECT_FALSE(error.empty());
    // Five characters are the wrong length for the IV. The message must name the key, which also
    // shows that the text of the previous failure was replaced.
    EXPECT_FALSE(s.LoadFromJson("{\"AnswerIV\": \"short\"}", error));
    EXPECT_NE(error.find("AnswerIV"), std::string::npos);
}
}  // namespace
