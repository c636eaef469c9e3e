// Key files: written once, read back to the same keys, refused when they are not keys.
#include "platform/identity/key_pair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/identity/identity_token.h"

namespace identity {
namespace {

class KeyFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests apart that run at the same time in the same
        // temporary directory.
        dir = std::filesystem::temp_directory_path() /
              ("korvo-keys-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left. The directory is not created here, so
        // loadOrCreateKeyPair() has to cope with a missing one, and a test that writes its own
        // files creates it first.
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(KeyFiles, FirstUseCreatesThePairAndLaterUsesKeepIt) {
    auto first = loadOrCreateKeyPair(dir, "store");
    ASSERT_TRUE(first);
    auto again = loadOrCreateKeyPair(dir, "store");
    ASSERT_TRUE(again);
    EXPECT_EQ(first->publicKey, again->publicKey);
    EXPECT_EQ(first->secretKey, again->secretKey);

    auto pub = loadPublicKey(dir / "store.public");
    ASSERT_TRUE(pub);
    EXPECT_EQ(*pub, first->publicKey);

    struct stat st {};
    ASSERT_EQ(::stat((dir / "store.secret").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the secret key must be readable by its owner only";

    // What the reloaded secret signs, the stored public key verifies.
    const std::string token = sign(IdentityToken{"dev", "u", "n", 0, 100}, again->secretKey);
    // The token is valid from 0 to 100, so checking it at 50 leaves the key as the thing under
    // test.
    EXPECT_TRUE(verifyIdentityToken(token, *pub, 50).ok());
}

TEST_F(KeyFiles, PublicKeyParsesFromLineOrBareValue) {
    const KeyPair keys = KeyPair::generate();
    const std::string line = publicKeyLine(keys.publicKey);
    EXPECT_EQ(parsePublicKey(line), keys.publicKey);
    EXPECT_EQ(parsePublicKey("  " + line + "\n"), keys.publicKey);
    // Cuts off the label and the space after it, which leaves the bare key value.
    EXPECT_EQ(parsePublicKey(line.substr(line.find(' ') + 1)), keys.publicKey);
}

TEST_F(KeyFiles, RefusesFilesThatAreNotKeys) {
    std::filesystem::create_directories(dir);
    const KeyPair keys = KeyPair::generate();
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"garbage", "hello world"},
        {"short key", "ed25519-public AAAA"},
        {"secret line given as public", secretKeyLine(keys)},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // file before loadPublicKey() opens it. Opening it again for the next case truncates the
        // old content.
        std::ofstream(dir / "k") << c.content;
        // Fresh for each case, so a message from an earlier refusal cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(loadPublicKey(dir / "k", &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::ofstream(dir / "s") << publicKeyLine(keys.publicKey);
    EXPECT_FALSE(loadKeyPair(dir / "s")) << "a public key is not a secret key";
    EXPECT_FALSE(loadPublicKey(dir / "missing"));
}

}  // namespace
}  // namespace identity
