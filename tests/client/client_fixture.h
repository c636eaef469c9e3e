// What the window tests share: korvo-client run under Xvfb with a script, its screenshots
// and widget dumps read back, and the daemons it talks to, each on a free loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace clienttest {

namespace fs = std::filesystem;

inline constexpr const char* kSecret = "client-test-secret";

// An empty folder for one test's files, under the temporary folder.
fs::path FreshDir(const std::string& name);

// The reason the window tests cannot run here (no Xvfb, or no window with an OpenGL 3.3
// core context on it), or empty; found once per test program.
std::string WhyNoDisplay();

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    nlohmann::json widgets;
    nlohmann::json scene;  // the camera and the actors' projected centres
    struct Rgb {
        int r, g, b;
    };
    Rgb at(int x, int yFromTop) const;
    // A widget's rectangle (engine points, origin bottom left), or none.
    std::optional<nlohmann::json> widget(const std::string& path) const;
    // The mean colour inside a widget's rectangle (shrunk by `inset` pixels).
    Rgb meanIn(const nlohmann::json& rect, int inset = 2) const;
    // How many pixels inside a widget's rectangle are near white (drawn text, mostly).
    int whiteIn(const nlohmann::json& rect) const;
    // How many distinct colours (to 1/32 per channel) cover at least `share` of the picture.
    int shades(double share) const;
};

std::optional<Shot> ReadShot(const fs::path& dir, const std::string& name);

struct ClientRun {
    int exitCode = -1;
    std::string out, err;
};
// Runs korvo-client on a 1280x720 Xvfb screen with the script; extra arguments follow.
ClientRun RunClient(const fs::path& dir, const std::string& script,
                    const std::vector<std::string>& args, int timeoutSeconds = 90);

// Runs several clients at once on one 1280x720 Xvfb screen, client i with scripts[i], its
// own data folder and `dir`/client-i.err, `args` and then ownArgs[i] (when given); the shots
// of all go to `dir`/shots.
std::vector<ClientRun> RunClients(const fs::path& dir, const std::vector<std::string>& scripts,
                                  const std::vector<std::string>& args,
                                  const std::vector<std::vector<std::string>>& ownArgs = {},
                                  int timeoutSeconds = 120);

// A script's opening: a new account registered through the sign-up form, signed in with
// typed credentials, and the lobby reached.
std::string SignUpAndEnterLobby(const std::string& user, const std::string& nick);

// The master's part of a two-player room: after the lobby, a room made with the creation
// form's defaults (the Yard), the other player awaited until ready, the start, the map.
std::string OpenRoomAndStart();
// The other player's part: the first listed room joined, ready, the map.
std::string JoinFirstRoom();

class RoomServer {
  public:
    bool start();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int port_ = 0;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

class Backend {
  public:
    explicit Backend(fs::path dir);
    bool start();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    fs::path dir_;
    int port_ = 0;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace clienttest
