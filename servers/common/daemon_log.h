// The log of both daemons: one line per event, "2026-12-25T17:01:22.823Z info text", in UTC.
// Informational lines go to stdout and warnings and errors to stderr, coloured only on a
// terminal; with a log file every line goes there instead (warnings and errors also to
// stderr), and reopenLogFile() starts a fresh file after a rotation.
#pragma once

#include <string>

namespace daemonkit {

// Installs the format and the sinks as spdlog's default logger. `logFile` empty: the
// console. False with `error` when the file cannot be opened for appending.
bool setupLogging(const std::string& logFile, std::string& error);

// Closes and reopens the log file (the usual log-rotation contract: the operator moves
// the file, then sends SIGHUP) and logs one line saying so. Without a log file it only
// says that there is none.
void reopenLogFile();

}  // namespace daemonkit
