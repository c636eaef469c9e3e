// Config files read strictly: positions of broken JSON, unknown keys, types and ranges named
// by key, and the same rules for a daemon whose settings are its CLI11 flags.
#include "servers/common/json_config.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>

#include "servers/common/cli_config.h"

namespace {

// The defaults matter to the tests: a key that is absent or refused must leave them as they are.
struct Settings {
    std::string name = "x";
    bool enabled = false;
    int threads = 4;
    std::int64_t coins = 1000;
    std::vector<std::string> staff;
};

// Broken JSON ends the reading with that single error. Otherwise each take consumes one key and
// finish returns all the complaints, including keys nobody took, so it has to come last.
std::vector<std::string> readSettings(const std::string& text, Settings& s) {
    daemonkit::JsonConfig config;
    std::string error;
    if (!config.parse("test.json", text, error)) return {error};
    config.take("name", s.name);
    config.take("enabled", s.enabled);
    config.take("threads", s.threads, 2, 64);
    config.take("coins", s.coins, 0, 1'000'000'000);
    config.take("staff", s.staff);
    return config.finish();
}

TEST(JsonConfig, ReadsKnownKeysAndLeavesTheRest) {
    Settings s;
    EXPECT_TRUE(readSettings(R"({"threads": 8, "staff": ["ann"], "enabled": true})", s).empty());
    EXPECT_EQ(s.threads, 8);
    EXPECT_EQ(s.staff, std::vector<std::string>{"ann"});
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.name, "x");
    EXPECT_EQ(s.coins, 1000);
}

struct BadConfig {
    const char* text;
    const char* says;
};

class JsonConfigRefuses : public testing::TestWithParam<BadConfig> {};

TEST_P(JsonConfigRefuses, WithTheKeyOrThePosition) {
    Settings s;
    const auto errors = readSettings(GetParam().text, s);
    // Exactly one error is wanted, so a refused key must not be reported a second time as unknown.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().says), std::string::npos) << errors[0];
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(errors[0].rfind("config test.json: ", 0), 0u) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonConfigRefuses,
    testing::Values(
        BadConfig{"{\"threads\": 8,\n  \"name\" \"y\"}", "line 2, column 12"},
        BadConfig{"{\"threads\": 8", "line 1, column 14"},
        BadConfig{"[1, 2]", "wants a JSON object"},
        BadConfig{R"({"thread": 8})", "unknown key \"thread\""},
        BadConfig{R"({"threads": "8"})",
                  "\"threads\": wants a whole number from 2 to 64, not a text"},
        BadConfig{R"({"threads": 8.5})",
                  "\"threads\": wants a whole number from 2 to 64, not the fraction 8.5"},
        BadConfig{R"({"coins": -5})", "\"coins\": -5 is out of range (from 0 to 1000000000)"},
        BadConfig{R"({"coins": 18446744073709551615})",
                  "\"coins\": 18446744073709551615 is out of range"},
        BadConfig{R"({"enabled": 1})", "\"enabled\": wants true or false, not a number"},
        BadConfig{R"({"name": null})", "\"name\": wants a text, not null"},
        BadConfig{R"({"staff": ["ann", 3]})",
                  "\"staff\": wants a list of texts, one is a number"}));

TEST(JsonConfig, ReportsEveryErrorAtOnce) {
    Settings s;
    const auto errors = readSettings(R"({"coins": -1, "threads": 1, "colour": "red"})", s);
    // -1 is below 0 for coins and 1 is below 2 for threads. The unknown key is expected at index
    // 2, after the errors from the takes.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[2].find("unknown key \"colour\""), std::string::npos);
    EXPECT_EQ(s.coins, 1000);  // a refused value leaves the default
}

// A CLI11 app as korvo-roomd builds it, fed from a JSON file.
struct FlagApp {
    // The options registered in the constructor hold references to the members below, so a FlagApp
    // must stay where it was built; a copy or a move would leave them pointing at the old object.
    CLI::App app;
    int maxRooms = 100;
    std::string listen = "127.0.0.1:5055";
    bool quiet = false;
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("korvo-cli-config-" + std::to_string(getpid()));

    FlagApp() {
        app.add_option("--max-rooms", maxRooms)->check(CLI::Range(1, 1000));
        app.add_option("--listen", listen);
        app.add_flag("--quiet", quiet);
    }
    ~FlagApp() { std::filesystem::remove(file); }

    std::string apply(const std::string& json, std::vector<std::string> args = {}) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before applyJsonConfig reads it.
        std::ofstream(file) << json;
        std::vector<const char*> argv = {"roomd"};
        // argv only borrows the characters of args, which lives until the function returns.
        for (auto& a : args) argv.push_back(a.c_str());
        // The command line is parsed first, so that applying the file can tell which options were
        // already given and leave those alone.
        app.parse(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
        std::string error;
        return daemonkit::applyJsonConfig(app, file.string(), error) ? "" : error;
    }
};

TEST(CliJsonConfig, SetsFlagsTheCommandLineLeftAlone) {
    FlagApp f;
    // The JSON key is the flag without its dashes in front and with underscores inside: max_rooms
    // stands for --max-rooms. Both sources set it here, 20 in the file and 30 on the command line.
    EXPECT_EQ(f.apply(R"({"max_rooms": 20, "listen": "0.0.0.0:6000", "quiet": true})",
                      {"--max-rooms", "30"}),
              "");
    EXPECT_EQ(f.maxRooms, 30);  // the command line wins
    EXPECT_EQ(f.listen, "0.0.0.0:6000");
    EXPECT_TRUE(f.quiet);
}

TEST(CliJsonConfig, RefusesWithTheKeyNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"max_rooms": 0})", "\"max_rooms\": Value 0 not in range 1 to 1000"},
        {R"({"max_rooms": "20"})", "\"max_rooms\": wants a whole number"},
        {R"({"max-rooms": 20})", "unknown key \"max-rooms\""},
        {R"({"max_room": 20})", "unknown key \"max_room\""},
        {R"({"config": "other.json"})", "unknown key \"config\""},
        {R"({"quiet": "yes"})", "\"quiet\": wants true or false"},
        {"{\"listen\": 5}\n,", "line 2, column 1"},
    };
    for (const auto& [json, says] : cases) {
        // A new app for each case keeps options set by an earlier one from counting as given.
        FlagApp f;
        const std::string error = f.apply(json);
        EXPECT_NE(error.find(says), std::string::npos) << json << " -> " << error;
    }
}

}  // namespace
