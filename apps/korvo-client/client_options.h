// What korvo-client is asked to do: the services it talks to, the window, and the scripted
// run (timed actions, fixed frame lengths, screenshots).
#pragma once

#include <string>

namespace client {

struct ClientOptions {
    std::string backend;  // account backend base address; empty: the VeyraDataBase setting
    std::string server;   // korvo-roomd HOST:PORT
    bool touch = false;   // a touch device: the touch HUD, the mouse standing in for a finger
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string dataDir;  // preferences and logs; empty: the user's data folder
    std::string script;   // timed actions to run
    std::string shotsDir = ".";
    float fixedDt = 0.0f;  // > 0: every frame this long, whatever the wall clock says
    bool dumpWidgets = false;
    float exitAfter = 0.0f;  // > 0: quit after this many seconds of game time
};

}  // namespace client
