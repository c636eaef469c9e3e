// Storage failures that used to pass without a word: a pooled SQLite connection that is
// lost while the database cannot be opened, and a checkpoint thread that cannot open its
// connection. Each is logged, counted in the metrics and retried until it works again.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <sstream>

#include "tests/backend/faulty_vfs.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

// The log of one test, kept apart from the console.
class CapturedLog {
  public:
    CapturedLog()
        : previous_(spdlog::default_logger()),
          logger_(std::make_shared<spdlog::logger>(
              "captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_))) {
        spdlog::set_default_logger(logger_);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::string text() {
        logger_->flush();
        return text_.str();
    }

  private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::logger> logger_;
};

std::string metricsOverHttp(TestServer& s) {
    httplib::Client c("127.0.0.1", s.port());
    auto res = c.Get("/metrics");
    return res ? res->body : "";
}

std::uint64_t counter(const std::string& metrics, const std::string& name) {
    const auto at = metrics.find("\n" + name + " ");
    return at == std::string::npos ? 0 : std::stoull(metrics.substr(at + name.size() + 2));
}

// Polls `done` for up to 10 s.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The test server opens a connection per pool place, then the checkpoint thread's, then
// the writer's.
constexpr int kPool = 8;

// Where the test servers of this process keep their databases.
std::string serverFolders() {
    return (std::filesystem::temp_directory_path() /
            ("korvo-backend-" + std::to_string(::getpid()) + "-"))
        .string();
}

TEST(StorageFaults, LostPoolConnectionsAreOpenedAgainOnceTheDatabaseOpens) {
    FaultyVfs vfs(serverFolders());
    CapturedLog log;
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.rankingCacheMilliseconds = 0; });
    const std::string token = s.newPlayer("Alice");
    auto ranking = [&] { return s.post("kx_Ranking", {{"top", "5"}}, token).status; };
    ASSERT_EQ(ranking(), 200);
    // A write, after which every connection reads the database again rather than its cache.
    s.backend().storage().write([](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET kills = kills + 1");
        return true;
    });

    // Reads fail and no connection opens: each read loses its connection, none comes back.
    vfs.failReads = true;
    vfs.failOpens = true;
    for (int i = 0; i < kPool + 4; ++i) EXPECT_EQ(ranking(), 500) << i;
    vfs.failReads = false;
    vfs.failOpens = false;

    EXPECT_TRUE(eventually([&] { return ranking() == 200; }))
        << "the pool stayed without connections";
    EXPECT_GE(counter(metricsOverHttp(s), "korvo_backend_storage_reconnect_failures_total"), 1u);
    EXPECT_NE(log.text().find("cannot open a database connection in place of a lost one"),
              std::string::npos)
        << log.text();
}

TEST(StorageFaults, TheCheckpointThreadRetriesAConnectionItCouldNotOpen) {
    FaultyVfs vfs(serverFolders());
    vfs.failOpenNumber = kPool + 1;
    CapturedLog log;
    TestServer s;
    EXPECT_EQ(counter(metricsOverHttp(s), "korvo_backend_sqlite_checkpoint_failures_total"), 1u);
    EXPECT_NE(log.text().find("WAL checkpoints stopped: cannot open their connection"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(eventually([&] {
        return counter(metricsOverHttp(s), "korvo_backend_sqlite_checkpoints_total") > 0;
    })) << "no checkpoint after the connection could be opened";
}

}  // namespace
}  // namespace backend::testing
