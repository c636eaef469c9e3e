// Authored assets loaded by name from the world's assets folder ("GameData" reads
// assets/GameData.json, "maps/arena" reads assets/maps/arena.json), cached per world, with
// an asynchronous form that completes on the next frame.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class World;

// A missing or malformed asset. The text names the file and, for a syntax error, the
// line and column: "assets/GameData.json:12:5: malformed asset 'GameData': ...".
class AssetError : public std::runtime_error {
  public:
    AssetError(const std::string& message, std::filesystem::path file, int line = 0, int column = 0)
        : std::runtime_error(message), file_(std::move(file)), line_(line), column_(column) {}
    const std::filesystem::path& file() const { return file_; }
    int line() const { return line_; }  // 0 when the error has no place in the text
    int column() const { return column_; }

  private:
    std::filesystem::path file_;
    int line_, column_;
};

// The progress of one asynchronous load; copies share it. A default one is no load at all.
class ResourceRequest {
  public:
    ResourceRequest() = default;
    bool valid() const { return state_ != nullptr; }
    const std::string& name() const;
    bool isDone() const;
    float progress() const { return isDone() ? 1.0f : 0.0f; }
    bool failed() const;
    const std::string& error() const;
    // The loaded asset once done; raises the load's AssetError when it failed.
    const nlohmann::json& asset() const;

  private:
    friend class Resources;
    struct State;
    explicit ResourceRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class Resources {
  public:
    explicit Resources(World& world);  // a world service: the world's assetsDir, stepped each frame
    explicit Resources(std::filesystem::path assetsDir);
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // The parsed asset, cached for the life of this world. Raises AssetError when it is
    // missing, malformed or its name leaves the assets folder.
    const nlohmann::json& loadJson(std::string_view name);
    // As loadJson, but a missing asset gives none instead of an error.
    const nlohmann::json* findJson(std::string_view name);
    bool exists(std::string_view name) const;
    // Starts a load that completes at the next step() (the start of the next frame).
    ResourceRequest loadJsonAsync(std::string_view name);
    void step();

    const std::filesystem::path& assetsDir() const { return dir_; }
    std::filesystem::path pathOf(std::string_view name) const;  // raises AssetError for a bad name

    // The statics game code calls; they act on World::current().
    static const nlohmann::json& LoadJson(std::string_view name);
    static const nlohmann::json* FindJson(std::string_view name);
    static ResourceRequest LoadAsync(std::string_view name);
    // The asset read into T through its from_json; a field of the wrong type raises
    // AssetError naming the file.
    template <class T>
    static T Load(std::string_view name) {
        return convert<T>(LoadJson(name), name);
    }
    static Resources& of(World& world);

  private:
    class Stepper;
    template <class T>
    static T convert(const nlohmann::json& j, std::string_view name) {
        try {
            return j.get<T>();
        } catch (const std::exception& e) {  // nlohmann's errors and records' own checks
            throwUnfit(name, e.what());
        }
    }
    [[noreturn]] static void throwUnfit(std::string_view name, const char* what);
    std::shared_ptr<const nlohmann::json> read(std::string_view name, bool missingIsError);

    std::filesystem::path dir_;
    World* world_ = nullptr;
    std::unique_ptr<Stepper> stepper_;
    std::unordered_map<std::string, std::shared_ptr<const nlohmann::json>> cache_;
    std::vector<std::shared_ptr<ResourceRequest::State>> pending_;
};

// 1-based line and column of a byte offset in a text (for parser positions).
struct TextPosition {
    int line = 1, column = 1;
};
TextPosition textPosition(std::string_view text, std::size_t byteOffset);

}  // namespace engine
