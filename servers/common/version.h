// The version every program of the project reports with --version.
#pragma once

namespace daemonkit {

const char* version();  // "0.1.0"

}  // namespace daemonkit
