// A daemon's JSON config file, read strictly: broken JSON is refused with its line and
// column, every key must be one the daemon knows, and each value must have the key's type
// and range. Every error names the file and the key.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daemonkit {

class JsonConfig {
  public:
    // Reads and parses `path`; false with `error` ("config FILE: line 3, column 14: ...")
    // when it cannot be read or is not a JSON object.
    bool load(const std::string& path, std::string& error);
    // The same from text, for tests and for files read already.
    bool parse(const std::string& path, const std::string& text, std::string& error);

    // Each take() leaves `out` as it is when the key is absent, and records an error
    // naming the key when the value has the wrong type or is out of range.
    void take(std::string_view key, std::string& out);
    void take(std::string_view key, bool& out);
    void take(std::string_view key, std::vector<std::string>& out);
    void take(std::string_view key, std::map<std::string, std::string>& out);
    // A whole number from `least` to `most` (both within int64_t).
    template <std::integral T>
    void take(std::string_view key, T& out, std::int64_t least, std::int64_t most) {
        std::int64_t value = 0;
        if (takeInteger(key, value, least, most)) out = static_cast<T>(value);
    }

    // For a key read by its own rules: the value (marked as read), or null when absent.
    const nlohmann::json* value(std::string_view key);
    // Records an error about `key`'s value: "config FILE: "key": message".
    void fail(std::string_view key, const std::string& message);

    // Every key of the file, in file order as nlohmann keeps it (sorted).
    std::vector<std::string> keys() const;

    // All errors so far plus one per key nothing read; empty when the file is fine.
    std::vector<std::string> finish();
    const std::string& path() const { return path_; }

  private:
    bool takeInteger(std::string_view key, std::int64_t& out, std::int64_t least,
                     std::int64_t most);
    const nlohmann::json* find(std::string_view key);

    std::string path_;
    nlohmann::json document_ = nlohmann::json::object();
    std::set<std::string, std::less<>> read_;
    std::vector<std::string> errors_;
};

// All errors of a config, one a line.
std::string joinErrors(const std::vector<std::string>& errors);

}  // namespace daemonkit
