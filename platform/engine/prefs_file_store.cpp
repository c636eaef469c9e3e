// Preferences persisted to <dataDir>/prefs.json. The file is replaced atomically so a crash
// or a full disk mid-write leaves the previous file intact.
//
// File layout: {"format": 1, "values": {"<key>": {"int": 5} | {"float": 0.5} | {"string": "x"}}}
// Non-finite floats are written as the strings "NaN", "Infinity", "-Infinity".
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/prefs_store.h"

namespace engine {

namespace {

// Loads and saves the preference map as one JSON document. Loading checks the document, then each
// entry, and publishes the result only at the end; a damaged file is moved aside and reported
// through warnings. Committing encodes the whole map, writes it to a temporary file, flushes it
// and renames it over the real one. The writer and the entry reader must agree on the type tags
// and on the special float strings.
constexpr int kFormatVersion = 1;

std::string errnoText(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// JSON has no number for NaN or the infinities, so they travel as strings that floatFromJson turns
// back.
nlohmann::json floatJson(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    // The float's shortest text, so the file reads 0.1 rather than 0.10000000149011612.
    char buf[32];
    // to_chars gives the shortest text that reads back as the same float, and strtod turns that
    // into the nearest double, which the JSON writer prints just as briefly.
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    return std::strtod(std::string(buf, end).c_str(), nullptr);
}

bool floatFromJson(const nlohmann::json& j, float& out) {
    if (j.is_number()) {
        const double d = j.get<double>();
        // Written as a negated <= so that NaN fails too. A value such as 1e39 is refused because
        // converting it to float would be out of range.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
            return false;  // not a float we wrote
        out = static_cast<float>(d);
        return true;
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN")
            out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "Infinity")
            out = std::numeric_limits<float>::infinity();
        else if (s == "-Infinity")
            out = -std::numeric_limits<float>::infinity();
        else
            return false;
        return true;
    }
    return false;
}

// One stored entry, or nothing when it is not one this store writes.
bool entryFromJson(const nlohmann::json& j, PrefsStore::Value& out) {
    // Requiring exactly one member makes begin() valid below and leaves no doubt about which type
    // applies.
    if (!j.is_object() || j.size() != 1) return false;
    const auto it = j.begin();
    const std::string& type = it.key();
    const nlohmann::json& v = it.value();
    if (type == "int" && v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // 3000000000 is a valid JSON integer but does not fit an int, so the entry is refused
        // rather than stored as a different number.
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(i);
        return true;
    }
    if (type == "float") {
        float f = 0;
        if (!floatFromJson(v, f)) return false;
        out = f;
        return true;
    }
    if (type == "string" && v.is_string()) {
        out = v.get<std::string>();
        return true;
    }
    return false;
}

// write may accept only part of the data, so the loop carries on from the count so far. An
// interrupting signal (EINTR) is no failure and the call is repeated.
void writeAll(int fd, const std::string& data, const std::filesystem::path& p) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw StorageError(errnoText("cannot write", p));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Only works out paths and leaves the disk alone. path_ is built from dir_, so dir_ must be
// declared before it in the class.
FilePrefsStore::FilePrefsStore(std::filesystem::path dataDir)
    : dir_(std::move(dataDir)), path_(dir_ / kFileName) {}

// Writes the full map each time, not just a change. A StorageError from here means prefs.json was
// not replaced, which is what lets PrefsStore roll back its memory.
void FilePrefsStore::commit(const Entries& entries) {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : entries) {
        // The last branch assumes a string, and std::get throws for anything else. A new value
        // type needs a branch here and one in entryFromJson.
        if (const int* i = std::get_if<int>(&value))
            values[key] = {{"int", *i}};
        else if (const float* f = std::get_if<float>(&value))
            values[key] = {{"float", floatJson(*f)}};
        else
            values[key] = {{"string", std::get<std::string>(value)}};
    }
    std::string text;
    try {
        text = nlohmann::json{{"format", kFormatVersion}, {"values", std::move(values)}}.dump(1);
    } catch (const nlohmann::json::exception& e) {
        // Keys and values must be valid UTF-8 to be stored as text.
        throw StorageError(std::string("cannot encode the preferences: ") + e.what());
    }
    text += '\n';

    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) throw StorageError("cannot create " + dir_.string() + ": " + ec.message());

    // The temporary file sits in the same folder because rename is atomic only within one file
    // system.
    const std::filesystem::path tmp = path_.string() + ".tmp";
    // O_TRUNC clears what an interrupted earlier write may have left behind; mode 0600 lets only
    // the owner read a newly created file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw StorageError(errnoText("cannot create", tmp));
    try {
        writeAll(fd, text, tmp);
        // The data must be on disk before the rename; otherwise a crash could leave the new name
        // pointing at an empty or partial file.
        if (::fsync(fd) != 0) throw StorageError(errnoText("cannot flush", tmp));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw StorageError(errnoText("cannot close", tmp));
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        // The text is built before unlink, which may overwrite errno.
        std::string detail = errnoText("cannot replace", path_);
        ::unlink(tmp.c_str());
        throw StorageError(detail);
    }
    // The rename itself must reach the disk too.
    int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored: the new file is already in place, and throwing would make the
    // caller undo a change that the file already holds.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Takes the first free suffix from 1 to 999, so earlier set-aside files are kept. An empty path
// means the file could not be moved.
std::filesystem::path FilePrefsStore::setAside() const {
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = path_.string() + ".corrupt-" + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(path_, aside, ec);
        if (!ec) return aside;
        break;
    }
    return {};
}

// A missing file is a normal first start and gives no warning. When the document as a whole is
// unusable, entries is left as it was passed in.
void FilePrefsStore::load(Entries& entries) {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return;

    std::string problem;
    std::size_t badEntries = 0;
    Entries loaded;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream buffer;
    // An empty file sets the fail bit on buffer, not on in, so it goes on to the parser and is
    // reported as invalid JSON.
    if (in && std::filesystem::is_regular_file(path_, ec)) buffer << in.rdbuf();
    if (!in || !std::filesystem::is_regular_file(path_, ec)) {
        problem = "it cannot be read";
    } else {
        // The false argument turns parse exceptions off; bad input yields a discarded value
        // instead.
        nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
        if (doc.is_discarded()) {
            problem = "it is not valid JSON";
        } else if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
            problem = "it has no preference values";
        } else if (!doc.contains("format") || doc["format"] != kFormatVersion) {
            problem = "its format is unknown";
        } else {
            // One bad entry does not cost the others: of three entries with one unreadable, two
            // are loaded and badEntries is 1.
            for (const auto& [key, j] : doc["values"].items()) {
                Value v;
                if (entryFromJson(j, v))
                    loaded.emplace(key, std::move(v));
                else
                    ++badEntries;
            }
        }
    }
    if (problem.empty() && badEntries == 0) {
        entries = std::move(loaded);
        return;
    }

    // This must come before the commit below, whose rename would replace the original file and
    // lose the unreadable values.
    const std::filesystem::path aside = setAside();
    const std::string where =
        aside.empty() ? "it could not be set aside" : "it was set aside as " + aside.string();
    if (!problem.empty()) {
        Log::Warning("Stored preferences in " + path_.string() + " are unusable (" + problem +
                     "); " + where + " and the game starts with empty preferences");
        return;
    }
    Log::Warning("Stored preferences in " + path_.string() + " had " + std::to_string(badEntries) +
                 " unreadable value(s); " + where + " and the readable values were kept");
    // Write the readable values back at once, so they survive even if nothing changes.
    try {
        // A failed rewrite only warns, since the readable values can still be used from memory.
        commit(loaded);
    } catch (const StorageError& e) {
        Log::Warning("Stored preferences could not be rewritten: " + e.detail());
    }
    entries = std::move(loaded);
}

}  // namespace engine
