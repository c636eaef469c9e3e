// Stored preferences: typed values on both stores, atomic replacement of the file, a
// corrupt file set aside, and a failed write reported to the caller with nothing changed.
#include "platform/engine/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/engine/prefs_store.h"
#include "platform/engine/world.h"
#include "tests/engine_leaf/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Exercises the file and memory preference stores directly, then through the PlayerPrefs statics
// of two worlds. Most file tests work in a temporary folder: they change values in one store, then
// open a second store on the same folder or read the raw bytes to see what reached the disk.
// Damage is simulated by writing the preference file by hand before a store opens it. Tests that
// expect log lines set up a CapturedLog first, because messages go to the current world.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file, and closing the stream on return flushes it, so a store opened next
// sees the full text. Binary mode keeps the bytes exactly as given.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Owns a uniquely named folder and deletes it with its contents at the end of the scope. Declare
// it before any store that uses it, so that it is destroyed last.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // string and not a literal.
        std::string tmpl = (fs::temp_directory_path() / "korvo-prefs-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Both stores obey the same value rules.
class PrefsStores : public testing::TestWithParam<bool> {
  protected:
    TempDir dir;
    // The test parameter picks the store: true for the file store in this test's own folder, false
    // for the memory store.
    std::unique_ptr<engine::PrefsStore> make() {
        if (GetParam()) return std::make_unique<engine::FilePrefsStore>(dir.path());
        return std::make_unique<engine::MemoryPrefsStore>();
    }
};

TEST_P(PrefsStores, TypedValuesByKey) {
    auto store = make();
    EXPECT_FALSE(store->hasKey("coins"));
    EXPECT_EQ(7, store->getInt("coins", 7));
    store->setInt("coins", 1500);
    store->setFloat("sensitivity", 2.5f);
    // Holds a two-byte UTF-8 letter and markup characters, which must come back byte for byte.
    store->setString("name", "Ana \xC3\xB1 <b>x</b>");
    EXPECT_EQ(1500, store->getInt("coins"));
    EXPECT_FLOAT_EQ(2.5f, store->getFloat("sensitivity"));
    EXPECT_EQ("Ana \xC3\xB1 <b>x</b>", store->getString("name"));
    // Another type under the same key reads as the default.
    EXPECT_EQ(0, store->getInt("sensitivity"));
    EXPECT_EQ("none", store->getString("coins", "none"));
    EXPECT_FLOAT_EQ(-1.f, store->getFloat("name", -1.f));
    // Setting another type replaces the value.
    store->setString("coins", "many");
    EXPECT_EQ(0, store->getInt("coins"));
    store->deleteKey("coins");
    // Deleting a key that does not exist is not an error.
    store->deleteKey("never-there");
    EXPECT_FALSE(store->hasKey("coins"));
    store->deleteAll();
    EXPECT_TRUE(store->entries().empty());
}

// Runs the suite once per store and names the runs, so a failure shows which store broke the rule.
INSTANTIATE_TEST_SUITE_P(Engine, PrefsStores, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(FilePrefs, ValuesSurviveARestartAndEveryChangeIsOnDisk) {
    TempDir dir;
    {
        // Neither folder level exists yet, so the store has to create both. The block ends its
        // life before the file is opened again.
        engine::FilePrefsStore store(dir.path() / "nested" / "data");
        store.setInt("korvo.loadout.0", 3);
        // JSON has no number for NaN or infinity, so these two check that the file form can still
        // carry them.
        store.setFloat("nan", std::nanf(""));
        store.setFloat("inf", -INFINITY);
        store.setFloat("tenth", 0.1f);
        store.setString("gone", "x");
        store.deleteKey("gone");
        // No save() call: each change is already durable.
    }
    engine::FilePrefsStore again(dir.path() / "nested" / "data");
    EXPECT_EQ(3, again.getInt("korvo.loadout.0"));
    EXPECT_TRUE(std::isnan(again.getFloat("nan")));
    EXPECT_EQ(-INFINITY, again.getFloat("inf"));
    EXPECT_EQ(0.1f, again.getFloat("tenth"));
    // The float is written in its shortest form. Widened to double it would read 0.10000000149...,
    // and the line break in the search text rules out such extra digits.
    EXPECT_NE(std::string::npos, readFile(again.path()).find("\"float\": 0.1\n"));
    EXPECT_FALSE(again.hasKey("gone"));
    // The temporary file used for a write must not remain once the change is done.
    EXPECT_FALSE(fs::exists(again.path().string() + ".tmp"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(again.path().c_str(), &st));
    // The mask keeps the permission bits alone: the owner may read and write, and group and others
    // get nothing.
    EXPECT_EQ(0600u, st.st_mode & 0777u);  // may hold encrypted credentials
}

TEST(FilePrefs, AStaleTemporaryFileFromACrashChangesNothing) {
    TempDir dir;
    { engine::FilePrefsStore(dir.path()).setInt("a", 1); }
    // Looks like a write that was cut off before it replaced the real file. Loading must ignore
    // it, and the next write must get past it.
    writeFile(dir.path() / "prefs.json.tmp", "half-writ");
    engine::FilePrefsStore store(dir.path());
    EXPECT_EQ(1, store.getInt("a"));
    store.setInt("b", 2);
    EXPECT_EQ(2, engine::FilePrefsStore(dir.path()).getInt("b"));
}

TEST(FilePrefs, FailedWriteRaisesAndKeepsTheStoredValue) {
    TempDir dir;
    engine::FilePrefsStore store(dir.path());
    store.setInt("coins", 10);
    // The file's bytes before the failures, compared again at the end to show that no attempt
    // touched it.
    const std::string before = readFile(store.path());
    // A directory where the temporary file must go makes every write fail, even as root.
    fs::create_directory(dir.path() / "prefs.json.tmp");

    try {
        store.setInt("coins", 99);
        FAIL() << "expected a storage error";
    } catch (const engine::StorageError& e) {
        // The message stays general, while the path that failed is in the detail.
        EXPECT_STREQ("Could not store preference value", e.what());
        EXPECT_NE(std::string::npos, e.detail().find("prefs.json.tmp"));
    }
    EXPECT_THROW(store.setString("new", "v"), engine::StorageError);
    EXPECT_THROW(store.deleteKey("coins"), engine::StorageError);
    EXPECT_THROW(store.deleteAll(), engine::StorageError);
    // The store's own view must match the disk after a failure: the old value is still there and
    // the new key was not added.
    EXPECT_EQ(10, store.getInt("coins"));
    EXPECT_FALSE(store.hasKey("new"));
    EXPECT_EQ(before, readFile(store.path()));

    // With the obstacle gone the same store object writes again, so a failure does not leave it
    // unusable.
    fs::remove(dir.path() / "prefs.json.tmp");
    store.setInt("coins", 11);
    EXPECT_EQ(11, engine::FilePrefsStore(dir.path()).getInt("coins"));
}

TEST(FilePrefs, TextThatIsNotUtf8CannotBeStored) {
    TempDir dir;
    engine::FilePrefsStore store(dir.path());
    // The bytes FF and FE never occur in UTF-8, so the value is refused with the same error type
    // as a failed write, and the key is not created.
    EXPECT_THROW(store.setString("bad", "\xff\xfe"), engine::StorageError);
    EXPECT_FALSE(store.hasKey("bad"));
}

TEST(FilePrefs, CorruptFileIsSetAsideAndTheGameStartsEmpty) {
    struct Case {
        const char* what;
        std::string content;
    };
    // The first row lacks its closing braces, as a cut-off file would. The last needs its explicit
    // length of 3, since a string built from the literal alone would stop at the leading zero byte
    // and be empty.
    const Case cases[] = {
        {"not json", "{\"format\": 1, \"values\": {\"a\": {\"int\": 1}"},
        {"wrong shape", "[1, 2, 3]"},
        {"unknown format", "{\"format\": 9, \"values\": {}}"},
        {"binary", std::string("\0\x01\x02", 3)},
    };
    for (const auto& c : cases) {
        // A new folder per row keeps the set-aside file at number 1 each time.
        TempDir dir;
        writeFile(dir.path() / "prefs.json", c.content);
        // Made before the store so that the warning lands in this log.
        leaf_test::CapturedLog log;
        engine::FilePrefsStore store(dir.path());
        EXPECT_TRUE(store.entries().empty()) << c.what;
        EXPECT_TRUE(log.has(engine::LogLevel::Warning, "starts with empty preferences")) << c.what;
        // The damaged content is kept unchanged under the new name, so it can still be examined or
        // recovered.
        EXPECT_EQ(c.content, readFile(dir.path() / "prefs.json.corrupt-1")) << c.what;
        store.setInt("fresh", 1);
        EXPECT_EQ(1, engine::FilePrefsStore(dir.path()).getInt("fresh")) << c.what;
    }
}

TEST(FilePrefs, SecondCorruptFileDoesNotOverwriteTheFirst) {
    TempDir dir;
    leaf_test::CapturedLog log;
    writeFile(dir.path() / "prefs.json", "first");
    // The call on a temporary store makes it read the file and move it aside before the next one
    // is written.
    engine::FilePrefsStore(dir.path()).hasKey("x");
    writeFile(dir.path() / "prefs.json", "second");
    engine::FilePrefsStore(dir.path()).hasKey("x");
    EXPECT_EQ("first", readFile(dir.path() / "prefs.json.corrupt-1"));
    // The number goes up when a name is taken: the first file holds 1, so this one gets 2.
    EXPECT_EQ("second", readFile(dir.path() / "prefs.json.corrupt-2"));
}

TEST(FilePrefs, DamagedEntriesAreDroppedAndTheRestKept) {
    TempDir dir;
    // Three entries are unusable: text where an int belongs, 99999999999 above the int limit of
    // 2147483647, and 1e300 beyond the largest float, about 3.4e38. Out-of-range numbers are
    // dropped, not clamped.
    writeFile(dir.path() / "prefs.json",
              R"({"format": 1, "values": {"good": {"int": 4}, "bad": {"int": "four"},
                  "huge": {"int": 99999999999}, "s": {"string": "ok"},
                  "far": {"float": 1e300}}})");
    leaf_test::CapturedLog log;
    {
        engine::FilePrefsStore store(dir.path());
        EXPECT_EQ(4, store.getInt("good"));
        EXPECT_EQ("ok", store.getString("s"));
        EXPECT_FALSE(store.hasKey("bad"));
        EXPECT_FALSE(store.hasKey("huge"));
        EXPECT_FALSE(store.hasKey("far"));
        EXPECT_TRUE(log.has(engine::LogLevel::Warning, "3 unreadable value(s)"));
        // The original file is also set aside when part of it could be read, so the dropped
        // entries are not lost.
        EXPECT_TRUE(fs::exists(dir.path() / "prefs.json.corrupt-1"));
    }
    // The readable values were written back at once.
    EXPECT_EQ(4, engine::FilePrefsStore(dir.path()).getInt("good"));
}

TEST(MemoryPrefs, SwitchedOffWritesRaiseTheStorageError) {
    engine::MemoryPrefsStore store;
    store.setInt("a", 1);
    // Lets code that handles storage errors be tested without a disk. The refused write leaves the
    // old value in place.
    store.setFailWrites(true);
    EXPECT_THROW(store.setInt("a", 2), engine::StorageError);
    EXPECT_EQ(1, store.getInt("a"));
}

}  // namespace

namespace {

// The statics act on the current world, and worlds keep their own preferences.
TEST(PlayerPrefs, EachWorldHasItsOwnStoreInItsDataFolder) {
    engine::World a(engine::WorldOptions::ForTest("prefs-a"));
    engine::World b(engine::WorldOptions::ForTest("prefs-b"));
    {
        engine::World::Scope s(a);
        engine::PlayerPrefs::SetInt("korvo.coins", 250);
        engine::PlayerPrefs::SetString("name", "A");
    }
    {
        engine::World::Scope s(b);
        EXPECT_FALSE(engine::PlayerPrefs::HasKey("korvo.coins"));
        // Swaps the store of world b alone. Later calls in this scope go to memory, which is why
        // no preference file appears in its folder below.
        engine::PlayerPrefs::setStore(b, std::make_unique<engine::MemoryPrefsStore>());
        engine::PlayerPrefs::SetFloat("vol", 0.5f);
        EXPECT_FLOAT_EQ(0.5f, engine::PlayerPrefs::GetFloat("vol"));
    }
    // Reads world a's folder with a separate store while a is still alive, so the value must
    // already be on disk.
    EXPECT_EQ(250, engine::FilePrefsStore(a.dataDir()).getInt("korvo.coins"));
    EXPECT_FALSE(fs::exists(b.dataDir() / "prefs.json"));
    engine::World::Scope s(a);
    engine::PlayerPrefs::DeleteAll();
    // After DeleteAll a string reads as the empty default.
    EXPECT_EQ("", engine::PlayerPrefs::GetString("name"));
}

}  // namespace
