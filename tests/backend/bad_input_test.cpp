// Bad input never crashes the server or writes half: missing and repeated fields,
// unknown scripts and operations, wrong hashes, oversized bodies, metacharacters.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

// Sends incomplete, malformed or oddly encoded requests to a running backend and checks the
// answers, and in places that the stored data is unchanged. Each test starts its own TestServer,
// so nothing carries over between them. Ordinary forms go through post(); raw() or a plain HTTP
// client is used where the body itself has to be unusual. The last two tests turn to the metrics
// page and to serving over TLS.
TEST(BadInput, UnknownScriptsAndOperationsGetAClearAnswer) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    EXPECT_EQ(s.post("kx_Nothing", {}, token).status, 404);
    EXPECT_EQ(s.raw("/index.html", "", "text/plain").status, 404);
    // An unknown script is a 404, but an unknown operation of a known script is a 200 with the
    // reason in the body, so a caller has to read the text and not just the status.
    struct Case {
        const char* script;
        Fields fields;
    } cases[] = {
        {"kx_DataBase", {{"typ", "42"}, {"name", "Alice"}, {"hash", s.hash("Alice")}}},
        {"kx_Account", {{"type", "99"}}},
        {"kx_BanList", {{"typ", "9"}}},
        {"kx_Support", {{"type", "x"}, {"name", "n"}, {"hash", s.hash("n")}}},
        {"kx_Clan", {{"type", "77"}, {"hash", s.hash("")}}},
        {"kx_Security", {{"keygen", "2"}}},
    };
    for (const auto& c : cases) {
        auto a = s.post(c.script, c.fields, token);
        EXPECT_EQ(a.status, 200) << c.script;
        EXPECT_EQ(a.body, "Unknown operation.") << c.script;
    }
}

TEST(BadInput, MissingFieldsAndWrongHashesAreRefusedWithoutWriting) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    // The rows show the order of the checks: a missing or wrong hash is answered before the
    // operation's fields are looked at. The shop row has no purchase line, which counts as a list
    // with nothing new in it and so gets the already-owned answer.
    struct Case {
        const char* script;
        Fields fields;
        const char* answer;
    } cases[] = {
        {"kx_DataBase", {{"typ", "1"}}, "Request hash doesn't match."},
        {"kx_DataBase",
         {{"typ", "1"}, {"name", "Alice"}, {"hash", s.hash("Bob")}},
         "Request hash doesn't match."},
        {"kx_DataBase",
         {{"typ", "1"}, {"name", "Alice"}, {"hash", s.hash("Alice")}},
         "Malformed key and values."},
        {"kx_DataBase",
         {{"typ", "6"}, {"name", "Alice"}, {"hash", s.hash("Alice")}},
         "Malformed coin request."},
        {"kx_Shop", {{"name", "Alice"}, {"hash", s.hash("Alice")}}, "Item already owned."},
        {"kx_Clan", {{"type", "99"}}, "Request hash doesn't match."},
        {"kx_Clan", {{"type", "99"}, {"hash", s.hash("")}}, "Not a member of this clan."},
        {"kx_Support",
         {{"type", "1"}, {"name", "n"}, {"hash", s.hash("n")}},
         "The title needs 3 to 100 characters."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.post(c.script, c.fields, token).body, c.answer) << c.script;
    Answer a;
    s.signIn("Alice", "secret1", &a);
    // Still the starting balance, so the refused coin and shop requests moved nothing.
    EXPECT_EQ(TestServer::keyLines(a.body)["coins"], "1000");
    EXPECT_EQ(s.post("kx_Login", {}).status, 401);
}

TEST(BadInput, ARepeatedFieldTakesItsLastValue) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    // As the client's id form: a first "hash" of the id, then the operation's own.
    std::string body =
        "name=Alice&hash=" + s.hash("1") + "&typ=3&values=30&hash=" + s.hash("Alice");
    // The body is written by hand because Fields holds one value per key. If the first hash
    // counted, the one made from 1, it would not match the name Alice and the request would be
    // refused.
    httplib::Client c("127.0.0.1", s.port());
    auto res = c.Post("/kx_DataBase.php", {{"Authorization", "Bearer " + token}}, body,
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "success");
}

TEST(BadInput, FieldsAreUrlDecodedUtf8) {
    TestServer s;
    // The plus stands for a space and %C3%BC for ü in UTF-8, so the name reads Jürgen X. The hash
    // covers that decoded name followed by the password, not the escaped text.
    std::string body = "name=J%C3%BCrgen+X&nick=N%C3%BCck&password=secret1&email=none&hash=" +
                       s.hash("Jürgen Xsecret1");
    auto a = s.raw("/kx_Register.php", body, "application/x-www-form-urlencoded");
    EXPECT_EQ(a.body, "Login Name contain not allowed characters.");  // decoded, then refused
}

TEST(BadInput, MultipartFormsAreReadAsFieldsWithoutTheirFiles) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    httplib::Client c("127.0.0.1", s.port());
    // The file part's 99 comes last and would replace the 3 if it counted as a field, since the
    // last value is taken. The success below shows that it was left out.
    httplib::MultipartFormDataItems items = {
        {"name", "Alice", "", ""}, {"hash", s.hash("Alice"), "", ""},         {"typ", "3", "", ""},
        {"values", "30", "", ""},  {"typ", "99", "upload.txt", "text/plain"},  // a file, not a
                                                                               // field
    };
    auto res = c.Post("/kx_DataBase.php", {{"Authorization", "Bearer " + token}}, items);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "success");
    // The body opens a part but never reaches the closing boundary, so it is refused as a whole.
    EXPECT_EQ(s.raw("/kx_DataBase.php", "--b\r\nno end", "multipart/form-data; boundary=b").status,
              400);
}

TEST(BadInput, OversizedBodiesAre413) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.maxBodyBytes = 4096; });
    // This body has 10005 bytes against the limit of 4096. The request after it shows that the
    // server goes on answering.
    auto a = s.raw("/kx_Login.php", "name=" + std::string(10000, 'a'),
                   "application/x-www-form-urlencoded");
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(s.get("kx_Init", "").status, 200);
}

TEST(BadInput, SqlMetacharactersAreJustText) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    // Each text is tried as a login name, as a looked-up name and as a clan id, and has to be
    // answered like a value that does not exist: 401, 409 and clan not found. Were it read as SQL,
    // the first could match every account.
    const char* evil[] = {"' OR '1'='1", "Alice'; --", "\"; DROP TABLE accounts; --",
                          "%' OR login LIKE '%"};
    for (const char* e : evil) {
        EXPECT_EQ(s.post("kx_Login", {{"name", e}, {"password", "' OR ''='"}}).status, 401) << e;
        EXPECT_EQ(s.post("kx_DataBase",
                         {{"typ", "4"},
                          {"key", "name"},
                          {"values", e},
                          {"name", "Alice"},
                          {"hash", s.hash("Alice")}},
                         token)
                      .status,
                  409)
            << e;
        EXPECT_EQ(
            s.post("kx_Clan", {{"type", "9"}, {"clanID", e}, {"hash", s.hash("")}}, token).body,
            "Clan not found.");
    }
    // The accounts table and Alice's row have to be there for this sign-in to work.
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty());
}

TEST(BadInput, MetricsServeLoopbackInPrometheusText) {
    TestServer s;
    // One failed sign-in on a new server, so both counters below stand at 1.
    s.post("kx_Login", {{"name", "x"}, {"password", "y"}});
    httplib::Client c("127.0.0.1", s.port());
    auto res = c.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("korvo_backend_requests_total{script=\"kx_Login\",op=\"appAuth="
                             "veyra\",status=\"401\"} 1"),
              std::string::npos)
        << res->body;
    EXPECT_NE(res->body.find("korvo_backend_sign_in_failures_total 1"), std::string::npos);
    // Just the presence of this quantile is checked, since its value depends on the machine's
    // speed.
    EXPECT_NE(res->body.find("korvo_backend_request_seconds{quantile=\"0.99\"}"),
              std::string::npos);
}

}  // namespace
}  // namespace backend::testing

namespace backend::testing {
namespace {

TEST(Transport, ServesHttpsWithTheGivenCertificate) {
    auto dir = std::filesystem::temp_directory_path() / ("korvo-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // -nodes leaves the key without a passphrase, so the server can load it unattended.
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
        (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0)
        << "openssl must be installed to make a test certificate";
    TestServer s(Engine::SQLite, [&](BackendSettings& b) {
        b.tlsCert = (dir / "cert.pem").string();
        b.tlsKey = (dir / "key.pem").string();
    });
    httplib::SSLClient tls("127.0.0.1", s.port());
    // The certificate is signed by its own key and by no known authority, so verification would
    // fail before a request was sent.
    tls.enable_server_certificate_verification(false);
    auto res = tls.Get("/kx_Init.php");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "127.0.0.1|1.0");
    httplib::Client plain("127.0.0.1", s.port());
    // A TLS port gives a plain HTTP client no usable answer, so the timeout keeps the wait for one
    // to two seconds.
    plain.set_read_timeout(2, 0);
    EXPECT_FALSE(plain.Get("/kx_Init.php"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace backend::testing
