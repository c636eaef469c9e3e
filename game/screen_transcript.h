// What one player sees change on screen, as "world/scene: text" lines: every visible text
// whose words changed since it was last shown. Texts as built with a scene (captions,
// fixed labels) are not repeated, nor are the rows of lists ("Rows" panels), which their
// readers print as tables.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace game {

class ScreenTranscript {
  public:
    ScreenTranscript(engine::World& world, std::string worldName);

    // Appends the lines of what changed since the last call.
    void scan(std::vector<std::string>& out);
    // Texts under this path are followed but not printed (a countdown while it runs).
    void quiet(std::string pathPrefix) { quiet_ = std::move(pathPrefix); }

  private:
    void snapshot();
    engine::World& world_;
    std::string name_;
    std::string quiet_;
    int sceneLoads_ = -1;
    std::map<std::string, std::string> shown_;  // path -> text last seen
};

}  // namespace game
