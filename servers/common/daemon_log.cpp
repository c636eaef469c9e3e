// spdlog sinks of the daemons: the console split by level, and a log file that can be
// reopened while other threads log.
#include "servers/common/daemon_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace daemonkit {

namespace {

// Builds spdlog's default logger from an optional file sink and a console sink, and lets the file
// be closed and opened again while the process runs. setupLogging() leaves the file sink in the
// static behind fileSink(), where reopenLogFile() finds it later. Both sinks derive from
// base_sink<std::mutex>, which holds its mutex around sink_it_() and flush_(), so open() and
// reopen() take that same mutex. The static pointer has no lock, so setupLogging() must finish
// before another thread may call reopenLogFile().
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v";

// The Z in the pattern is a plain letter, so the utc time type is what makes it true; spdlog's
// default would print local time.
std::unique_ptr<spdlog::formatter> utcFormatter() {
    return std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::utc);
}

const char* levelColour(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::warn:
            return "\033[33m";
        case spdlog::level::err:
        case spdlog::level::critical:
            return "\033[31m";
        default:
            return "\033[32m";
    }
}

// Writes a formatted line to a stream, colouring the level when the stream is a terminal.
void writeLine(std::FILE* stream, bool colour, const spdlog::details::log_msg& msg,
               const spdlog::memory_buf_t& line) {
    // The formatter fills in the colour range when it meets %^ and %$, so format() must run before
    // this. For "2026-12-25T17:01:22.823Z info text" the range is 25 to 29, the word "info".
    if (colour && msg.color_range_end > msg.color_range_start) {
        std::fwrite(line.data(), 1, msg.color_range_start, stream);
        std::fputs(levelColour(msg.level), stream);
        std::fwrite(line.data() + msg.color_range_start, 1,
                    msg.color_range_end - msg.color_range_start, stream);
        std::fputs("\033[0m", stream);
        std::fwrite(line.data() + msg.color_range_end, 1, line.size() - msg.color_range_end,
                    stream);
    } else {
        std::fwrite(line.data(), 1, line.size(), stream);
    }
    // Output to a pipe or a file is block-buffered, so without the flush a line could sit unseen
    // for long.
    std::fflush(stream);
}

// Information to stdout, warnings and errors to stderr (only those when `errorsOnly`).
class ConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit ConsoleSink(bool errorsOnly)
        : errorsOnly_(errorsOnly),
          outColour_(isatty(STDOUT_FILENO) != 0),
          errColour_(isatty(STDERR_FILENO) != 0) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // spdlog's levels rise from trace to critical, so this one comparison takes in warn, err
        // and critical.
        const bool error = msg.level >= spdlog::level::warn;
        if (errorsOnly_ && !error) return;
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        writeLine(error ? stderr : stdout, error ? errColour_ : outColour_, msg, line);
    }
    void flush_() override {
        std::fflush(stdout);
        std::fflush(stderr);
    }

  private:
    bool errorsOnly_, outColour_, errColour_;
};

// Appends to a file that reopen() closes and opens again under the same name.
class ReopenableFileSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit ReopenableFileSink(std::string path) : path_(std::move(path)) {}
    ~ReopenableFileSink() override {
        if (file_) std::fclose(file_);
    }

    bool open(std::string& error) {
        std::lock_guard lock(mutex_);
        // base_sink's mutex is not recursive, so the shared part lives in openLocked(), which
        // expects the lock to be held already.
        return openLocked(error);
    }
    bool reopen(std::string& error) {
        std::lock_guard lock(mutex_);
        // The old handle still points at the moved file, so it must be closed and the path opened
        // anew. The lock spans both steps, so no line meets the gap between them.
        if (file_) std::fclose(file_);
        file_ = nullptr;
        return openLocked(error);
    }
    // Needs no lock, because path_ does not change after construction.
    const std::string& path() const { return path_; }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!file_) return;  // a failed reopen: the console still shows the errors
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
    void flush_() override {
        if (file_) std::fflush(file_);
    }

  private:
    bool openLocked(std::string& error) {
        // Append mode keeps the lines of an earlier run and creates the file when it is absent.
        file_ = std::fopen(path_.c_str(), "a");
        if (!file_) error = "cannot open the log file " + path_ + ": " + std::strerror(errno);
        return file_ != nullptr;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

// The file sink of the running daemon, for reopenLogFile(); set once at start.
std::shared_ptr<ReopenableFileSink>& fileSink() {
    static std::shared_ptr<ReopenableFileSink> sink;
    return sink;
}

}  // namespace

bool setupLogging(const std::string& logFile, std::string& error) {
    std::vector<spdlog::sink_ptr> sinks;
    if (!logFile.empty()) {
        auto file = std::make_shared<ReopenableFileSink>(logFile);
        // Opened before anything is installed, so on failure the previous default logger stays in
        // place.
        if (!file->open(error)) return false;
        fileSink() = file;
        sinks.push_back(file);
    }
    sinks.push_back(std::make_shared<ConsoleSink>(!logFile.empty()));
    auto logger = std::make_shared<spdlog::logger>("daemon", sinks.begin(), sinks.end());
    // Hands a copy of the formatter to the sinks the logger has at this moment, so they must be
    // attached first.
    logger->set_formatter(utcFormatter());
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
    return true;
}

void reopenLogFile() {
    const auto& file = fileSink();
    if (!file) {
        spdlog::info("SIGHUP: no log file to reopen (logging to the console)");
        return;
    }
    std::string error;
    if (!file->reopen(error)) {
        spdlog::error("SIGHUP: {}", error);
        return;
    }
    spdlog::info("SIGHUP: log file {} reopened", file->path());
}

}  // namespace daemonkit
