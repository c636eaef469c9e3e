// Screen transcripts for korvo-sim and the account walk.
#include "game/screen_transcript.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

namespace game {

// Reports text changes on screen as lines of world name, scene and text. snapshot() records what
// every text holds, and scan() appends a line for each visible text that differs from that record,
// then updates it.
ScreenTranscript::ScreenTranscript(engine::World& world, std::string worldName)
    : world_(world), name_(std::move(worldName)) {}

void ScreenTranscript::snapshot() {
    shown_.clear();
    // Hidden texts are recorded too, so one that is later revealed unchanged gives no line.
    for (auto* t : world_.findObjectsOfType<engine::ui::Text>(true))
        shown_[engine::ui::WidgetPath(t->gameObject())] = t->text();
    sceneLoads_ = world_.scenes().loadCount();
}

void ScreenTranscript::scan(std::vector<std::string>& out) {
    // After a scene load, the texts present now become the new baseline and are not reported.
    if (sceneLoads_ != world_.scenes().loadCount()) snapshot();
    const std::string& scene = world_.scenes().activeSceneName();
    for (auto* t : world_.findObjectsOfType<engine::ui::Text>(true)) {
        std::string path = engine::ui::WidgetPath(t->gameObject());
        if (path.find("/Rows/") != std::string::npos) continue;
        if (!t->isVisible()) continue;
        auto [it, added] = shown_.try_emplace(path, std::string());
        if (!added && it->second == t->text()) continue;
        // Stored even when empty or quiet, so "Go", then "", then "Go" again is reported twice.
        it->second = t->text();
        if (t->text().empty()) continue;
        if (!quiet_.empty() && path.rfind(quiet_, 0) == 0) continue;
        std::string line = name_ + "/" + scene + ": ";
        for (char ch : t->text()) line += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        out.push_back(std::move(line));
    }
}

}  // namespace game
