// `--config FILE` for a daemon whose settings are its CLI11 flags: each key of the JSON
// file is a flag's name without the dashes, in snake_case ("max_connections" for
// --max-connections), checked by the flag's own rules. A flag given on the command line
// wins over the file.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace daemonkit {

// Call after app.parse(): applies the file's keys to the flags not given on the command
// line. False with every error (one a line, each naming the key) when the file is broken,
// names a flag that does not exist, or holds a value the flag refuses.
bool applyJsonConfig(CLI::App& app, const std::string& path, std::string& error);

}  // namespace daemonkit
