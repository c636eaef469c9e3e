// The device's stored preferences behind one interface: string, int and float values by
// key. The file store keeps them in the world's data folder; the memory store is for tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// Raised to the caller when a preference cannot be made durable. what() is the text the
// game shows; detail() says what the system reported.
class StorageError : public std::runtime_error {
  public:
    explicit StorageError(std::string detail)
        : std::runtime_error("Could not store preference value"), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

class PrefsStore {
  public:
    using Value = std::variant<int, float, std::string>;
    using Entries = std::map<std::string, Value, std::less<>>;

    virtual ~PrefsStore() = default;

    // A key stored with another type reads as the default, as stored preferences do.
    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    bool hasKey(std::string_view key) const;

    // Every change is made durable before it returns; on failure the value stays as it was
    // and StorageError is raised.
    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);
    void deleteAll();
    // Writes everything again (changes are already durable; this repairs a removed file).
    void save();

    const Entries& entries() const;

  protected:
    // Makes `entries` the durable state, or throws StorageError.
    virtual void commit(const Entries& entries) = 0;
    // Fills entries_ from durable storage; called once, before the first access.
    virtual void load(Entries& entries) = 0;

  private:
    void ensureLoaded() const;
    void change(std::string_view key, const Value* value);

    mutable Entries entries_;
    mutable bool loaded_ = false;
};

// Keeps values in memory only. Tests can make writes fail to exercise the storage error.
class MemoryPrefsStore final : public PrefsStore {
  public:
    void setFailWrites(bool fail) { failWrites_ = fail; }

  protected:
    void commit(const Entries& entries) override;
    void load(Entries& entries) override;

  private:
    bool failWrites_ = false;
};

// Persists to one JSON file, replaced atomically on every change (written to a temporary
// file, flushed to disk, renamed over the old one). !SPEED! one fsync per change: fine for
// settings and coins, not for values written every frame.
class FilePrefsStore final : public PrefsStore {
  public:
    static constexpr const char* kFileName = "prefs.json";

    // The store lives in `dataDir`/prefs.json; the folder is created on the first write.
    explicit FilePrefsStore(std::filesystem::path dataDir);
    const std::filesystem::path& path() const { return path_; }

  protected:
    void commit(const Entries& entries) override;
    // A file that cannot be read is set aside (renamed, kept) with a warning; the readable
    // entries of a partly damaged file are kept.
    void load(Entries& entries) override;

  private:
    std::filesystem::path setAside() const;

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

}  // namespace engine
