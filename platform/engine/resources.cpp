// Loading, validating and caching JSON assets, and stepping asynchronous loads per frame.
#include "platform/engine/resources.h"

#include <cassert>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/system.h"
#include "platform/engine/world.h"

namespace engine {

// Turns an asset name into a checked path, parses the JSON file there and keeps the result in a
// cache. Direct loads go through read(), while loadJsonAsync() only queues a State that a later
// step() fills through the same read(). The request handle shares that State, so it stays readable
// after the queue has let go of it. An instance built from a world registers a Stepper that drives
// step(); one built from a folder relies on its user to call it. An AssetError caught in step() is
// stored in the State and raised again by asset().
struct ResourceRequest::State {
    std::string name;
    bool done = false;
    std::shared_ptr<const nlohmann::json> asset;
    std::string error;
    std::filesystem::path file;
    int line = 0, column = 0;
};

namespace {
// Lets name() and error() return a reference even for a request that has no State.
const std::string kNoText;
}

const std::string& ResourceRequest::name() const { return state_ ? state_->name : kNoText; }
bool ResourceRequest::isDone() const { return state_ && state_->done; }
// A finished request without an asset is the mark of failure; a pending one has not failed.
bool ResourceRequest::failed() const { return isDone() && !state_->asset; }
const std::string& ResourceRequest::error() const { return state_ ? state_->error : kNoText; }

const nlohmann::json& ResourceRequest::asset() const {
    assert(isDone() && "wait until isDone() before reading the asset");
    if (!state_) throw AssetError("no asset was requested", {});
    if (!state_->asset) throw AssetError(state_->error, state_->file, state_->line, state_->column);
    return *state_->asset;
}

// Completes asynchronous loads at the start of each frame, before Update.
class Resources::Stepper final : public System {
  public:
    explicit Stepper(Resources& r) : resources_(r) {}
    void beforeUpdate() override { resources_.step(); }

  private:
    Resources& resources_;
};

TextPosition textPosition(std::string_view text, std::size_t byteOffset) {
    TextPosition p;
    const std::size_t end = std::min(byteOffset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

Resources::Resources(World& world) : dir_(world.assetsDir()), world_(&world) {
    stepper_ = std::make_unique<Stepper>(*this);
    // The world gets a raw pointer while stepper_ keeps ownership, so the destructor has to
    // unregister it.
    world.addSystem(stepper_.get());
}

Resources::Resources(std::filesystem::path assetsDir) : dir_(std::move(assetsDir)) {}

Resources::~Resources() {
    // Runs before the members are destroyed, so the Stepper still exists while it is removed.
    // Instances built from a folder have no world and skip this.
    if (world_ && stepper_) world_->removeSystem(stepper_.get());
}

std::filesystem::path Resources::pathOf(std::string_view name) const {
    // Names can come from data or from other players (a room's map): never let one
    // reach outside the assets folder.
    bool ok = !name.empty() && name.find('\\') == std::string_view::npos &&
              name.find('\0') == std::string_view::npos && name.find(':') == std::string_view::npos;
    std::size_t start = 0;
    // Checks each part between slashes. Allowing start == size makes the trailing slash of "maps/"
    // yield an empty last part, which is refused, as is the empty first part of "/maps".
    while (ok && start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string_view part = name.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") ok = false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (!ok) throw AssetError("invalid asset name '" + std::string(name) + "'", dir_);
    // The suffix is appended rather than replacing an extension, so "a.b" becomes "a.b.json".
    return dir_ / (std::string(name) + ".json");
}

bool Resources::exists(std::string_view name) const {
    try {
        // The error_code overload reports file system trouble as false instead of throwing, and a
        // bad name also ends as false.
        std::error_code ec;
        return std::filesystem::is_regular_file(pathOf(name), ec);
    } catch (const AssetError&) {
        return false;
    }
}

std::shared_ptr<const nlohmann::json> Resources::read(std::string_view name, bool missingIsError) {
    const std::string key(name);
    // Names enter the cache only after passing pathOf(), so a hit needs no new check. It also
    // means that later edits to the file are not seen.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const std::filesystem::path file = pathOf(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        // The miss is not cached, so a file added later is found by the next call.
        if (!missingIsError) return nullptr;
        throw AssetError("asset '" + key + "' not found: " + file.string(), file);
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    // Catches a file that did not open. An empty file sets the fail bit on buf, not on in, so it
    // goes on to the parser and is reported as malformed.
    if (!in) throw AssetError("asset '" + key + "' cannot be read: " + file.string(), file);
    const std::string text = buf.str();
    try {
        // The two flags make the parser throw on errors and ignore comments in the JSON.
        auto asset = std::make_shared<const nlohmann::json>(
            nlohmann::json::parse(text, nullptr, true, true));
        cache_.emplace(key, asset);
        return asset;
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the 1-based offset of the character that stopped the parser.
        const TextPosition p = textPosition(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string reason = e.what();
        // Cuts the library's own prefix up to the first ": ", since the message built below gives
        // the position itself.
        if (auto colon = reason.find(": ");
            colon != std::string::npos && reason.find("parse error") < colon)
            reason = reason.substr(colon + 2);
        throw AssetError(file.string() + ":" + std::to_string(p.line) + ":" +
                             std::to_string(p.column) + ": malformed asset '" + key +
                             "': " + reason,
                         file, p.line, p.column);
    }
}

// The reference outlives the returned shared_ptr because cache_ holds another one; a rehash does
// not move the JSON.
const nlohmann::json& Resources::loadJson(std::string_view name) { return *read(name, true); }

// Only a missing file gives null; a bad name or malformed text still raises AssetError.
const nlohmann::json* Resources::findJson(std::string_view name) { return read(name, false).get(); }

ResourceRequest Resources::loadJsonAsync(std::string_view name) {
    auto state = std::make_shared<ResourceRequest::State>();
    // The name is not checked here, so a bad one shows up as a failed request after step().
    state->name = std::string(name);
    pending_.push_back(state);
    return ResourceRequest(std::move(state));
}

void Resources::step() {
    if (pending_.empty()) return;
    std::vector<std::shared_ptr<ResourceRequest::State>> batch;
    // Emptying the queue first means a load requested while this batch runs waits for the next
    // step().
    batch.swap(pending_);
    for (auto& s : batch) {
        try {
            s->asset = read(s->name, true);
        } catch (const AssetError& e) {
            s->error = e.what();
            s->file = e.file();
            s->line = e.line();
            s->column = e.column();
            Log::Error(s->error);
        }
        // Set last and on both paths, so a done request already has its asset or its error.
        s->done = true;
    }
}

Resources& Resources::of(World& world) { return world.service<Resources>(); }

namespace {
Resources& currentResources() {
    World* w = World::current();
    assert(w && "Resources needs a current world: step it or enter it with World::Scope");
    return Resources::of(*w);
}
}  // namespace

const nlohmann::json& Resources::LoadJson(std::string_view name) {
    return currentResources().loadJson(name);
}
const nlohmann::json* Resources::FindJson(std::string_view name) {
    return currentResources().findJson(name);
}
ResourceRequest Resources::LoadAsync(std::string_view name) {
    return currentResources().loadJsonAsync(name);
}

void Resources::throwUnfit(std::string_view name, const char* what) {
    std::filesystem::path file;
    // Without a current world the path stays empty, and the message still names the asset.
    if (World* w = World::current()) file = w->assetsDir() / (std::string(name) + ".json");
    throw AssetError(
        file.string() + ": asset '" + std::string(name) + "' does not fit its record: " + what,
        file);
}

}  // namespace engine
