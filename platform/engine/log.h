// Logging with levels. Every line goes to the current world's log (kept for tests and
// korvo-sim) and, when the world asks for it, to stderr and a log file in its data folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel : std::uint8_t { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

// One world's log lines. Bounded so a chatty long run cannot grow without end.
class LogBuffer {
  public:
    static constexpr std::size_t kMaxEntries = 10000;

    void add(LogLevel level, std::string_view text);
    const std::vector<LogEntry>& entries() const { return entries_; }
    bool contains(std::string_view fragment) const;
    bool contains(LogLevel level, std::string_view fragment) const;
    std::size_t count(LogLevel level) const;
    void clear() { entries_.clear(); }
    // Every error line ever added, also those the bound has dropped since (a run that must
    // have none asks here), and the first of them.
    std::size_t errorsSeen() const { return errorsSeen_; }
    const std::string& firstError() const { return firstError_; }

    bool echo = false;     // also print to stderr
    std::string filePath;  // append to this file when not empty

  private:
    std::vector<LogEntry> entries_;
    std::size_t errorsSeen_ = 0;
    std::string firstError_;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
}  // namespace Log

}  // namespace engine
