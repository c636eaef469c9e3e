// Assets by name: cached per world, malformed files named with line and column, names
// that would leave the assets folder refused, and loads that finish on the next frame.
#include "platform/engine/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/world.h"
#include "tests/engine_leaf/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Writes small JSON assets into a world's data folder and loads them by name through Resources. A
// load goes from name to file to cached JSON, and on request into a typed record such as this one.
// The tests compare addresses to show that the cache is shared, and catch asset errors to check
// the position they report. Async requests finish when the world steps.
struct WeaponRecord {
    std::string Name;
    int Damage = 0;
};
// Found by the JSON library through the record's namespace, which is what lets Load build the
// record. A missing field or a wrong type throws here, and the caller of Load sees it as an
// AssetError.
void from_json(const nlohmann::json& j, WeaponRecord& w) {
    j.at("Name").get_to(w.Name);
    j.at("Damage").get_to(w.Damage);
}

class ResourcesTest : public testing::Test {
  protected:
    void SetUp() override {
        options_ = engine::WorldOptions::ForTest("resources");
        // The options are kept in the fixture so that a test can open a second world on the same
        // folder.
        options_.assetsDir = options_.dataDir / "assets";
        fs::create_directories(options_.assetsDir / "maps");
        write("GameData", R"({"Name": "Rifle", "Damage": 25})");
        write("maps/arena", "{\n  // authored notes are allowed\n  \"spawns\": [1, 2]\n}");
        write("Broken", "{\n  \"a\": 1,\n  \"b\": ,\n}");
        write("Unfit", R"({"Name": "Rifle", "Damage": "lots"})");
        world_ = std::make_unique<engine::World>(options_);
    }
    // Takes the asset name without its extension, as the loader does. The temporary stream closes
    // at the end of the statement, so the text is on disk before the next load.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(options_.assetsDir / (name + ".json"), std::ios::binary) << text;
    }
    engine::WorldOptions options_;
    std::unique_ptr<engine::World> world_;
};

TEST_F(ResourcesTest, LoadsByNameFromTheAssetsFolderAndCaches) {
    engine::World::Scope s(*world_);
    const nlohmann::json& data = engine::Resources::LoadJson("GameData");
    EXPECT_EQ(25, data["Damage"]);
    EXPECT_EQ(2u, engine::Resources::LoadJson("maps/arena")["spawns"].size());
    // Cached: a change on disk is not seen by this world, and the same object comes back.
    write("GameData", R"({"Name": "Changed", "Damage": 1})");
    // Compares addresses, not contents, to prove that the file was not parsed a second time.
    EXPECT_EQ(&data, &engine::Resources::LoadJson("GameData"));
    // The typed load also starts from the cached JSON, so it still sees the old name.
    auto rec = engine::Resources::Load<WeaponRecord>("GameData");
    EXPECT_EQ("Rifle", rec.Name);
    // Another world reads the folder afresh.
    engine::World other(options_);
    // Names the other world directly, because the current one is still the fixture's.
    EXPECT_EQ("Changed", engine::Resources::of(other).loadJson("GameData")["Name"]);
}

TEST_F(ResourcesTest, MalformedAssetNamesFileLineAndColumn) {
    engine::World::Scope s(*world_);
    try {
        engine::Resources::LoadJson("Broken");
        FAIL() << "expected an asset error";
    } catch (const engine::AssetError& e) {
        EXPECT_EQ(3, e.line());
        EXPECT_EQ(8, e.column());
        const std::string text = e.what();
        EXPECT_NE(std::string::npos, text.find("Broken.json:3:8: malformed asset 'Broken'"))
            << text;
        // The JSON library's own message prefix must not reach the person who reads the error.
        EXPECT_EQ(std::string::npos, text.find("json.exception")) << text;
    }
}

TEST_F(ResourcesTest, MissingBadlyNamedAndUnfitAssets) {
    engine::World::Scope s(*world_);
    // FindJson reports a missing asset as null, while LoadJson throws for the same name.
    EXPECT_EQ(nullptr, engine::Resources::FindJson("Nothing"));
    EXPECT_THROW(engine::Resources::LoadJson("Nothing"), engine::AssetError);
    // Names are refused by their form, even where they lead to a real file: "./GameData" and
    // "maps//arena" would reach existing assets. The exists call says no to them as well and does
    // not throw.
    for (const char* bad :
         {"../secret", "/etc/passwd", "maps/../../x", "", "maps//arena", "a\\b", "./GameData"}) {
        EXPECT_THROW(engine::Resources::LoadJson(bad), engine::AssetError) << bad;
        EXPECT_FALSE(engine::Resources::of(*world_).exists(bad)) << bad;
    }
    try {
        // The file is valid JSON and fails on conversion, as "lots" is no int. The error must
        // still name the file.
        engine::Resources::Load<WeaponRecord>("Unfit");
        FAIL() << "expected an asset error";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Unfit.json")) << e.what();
    }
}

TEST_F(ResourcesTest, AsyncLoadCompletesOnTheNextFrame) {
    engine::World::Scope s(*world_);
    // A default request stands for no load at all: it is neither valid nor done, and its name is
    // empty.
    engine::ResourceRequest none;
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(none.isDone());
    EXPECT_EQ("", none.name());
    engine::ResourceRequest ok = engine::Resources::LoadAsync("GameData");
    // A load that will fail is still accepted here; the failure shows on the request after the
    // step.
    engine::ResourceRequest bad = engine::Resources::LoadAsync("Broken");
    EXPECT_FALSE(ok.isDone());
    EXPECT_EQ(0.0f, ok.progress());
    world_->step();
    ASSERT_TRUE(ok.isDone());
    EXPECT_EQ(1.0f, ok.progress());
    EXPECT_EQ("Rifle", ok.asset()["Name"]);
    EXPECT_EQ(&ok.asset(), &engine::Resources::LoadJson("GameData"));  // shares the cache
    // Done means finished, not successful, so check failed() before taking the asset, which throws
    // for a failed load.
    ASSERT_TRUE(bad.isDone());
    EXPECT_TRUE(bad.failed());
    EXPECT_THROW(bad.asset(), engine::AssetError);
    EXPECT_TRUE(world_->log().contains(engine::LogLevel::Error, "Broken.json:3:8"));
}

TEST(TextPosition, CountsLinesAndColumns) {
    EXPECT_EQ(1, engine::textPosition("abc", 0).column);
    EXPECT_EQ(3, engine::textPosition("abc", 2).column);
    auto p = engine::textPosition("a\nbc\nd", 5);
    EXPECT_EQ(3, p.line);
    EXPECT_EQ(1, p.column);
    EXPECT_EQ(2, engine::textPosition("a\n", 99).line);
}

}  // namespace
