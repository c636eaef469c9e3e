// Routes log lines to the current world's buffer, or to stderr outside any world.
#include "platform/engine/log.h"

#include <cstdio>

#include "platform/engine/world.h"

namespace engine {

namespace {
// Info, Warning and Error in Log funnel into Write, which looks up the current world on each call
// and passes the line to its LogBuffer. There add stores the entry first, then echoes it or
// appends it to a file as configured. Searches and counts see only stored entries, so trimmed
// lines are no longer found.
const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}
}  // namespace

void LogBuffer::add(LogLevel level, std::string_view text) {
    // At 10000 entries the oldest 1000 go at once, so the costly shift of the rest happens once
    // per 1000 further lines.
    if (entries_.size() >= kMaxEntries)
        entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
    entries_.push_back({level, std::string(text)});
    // For other levels && skips the increment; an old value of 0 marks the first error, whose text
    // is kept.
    if (level == LogLevel::Error && errorsSeen_++ == 0) firstError_ = text;
    // The explicit length is needed because a string_view need not end in a null byte.
    if (echo)
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()),
                     text.data());
    if (!filePath.empty()) {
        if (FILE* f = std::fopen(filePath.c_str(), "a")) {
            std::fprintf(f, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()),
                         text.data());
            std::fclose(f);
        }
    }
}

bool LogBuffer::contains(std::string_view fragment) const {
    for (const auto& e : entries_)
        if (e.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogBuffer::contains(LogLevel level, std::string_view fragment) const {
    for (const auto& e : entries_)
        if (e.level == level && e.text.find(fragment) != std::string::npos) return true;
    return false;
}

std::size_t LogBuffer::count(LogLevel level) const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.level == level;
    return n;
}

namespace Log {
void Write(LogLevel level, std::string_view text) {
    if (World* w = World::current()) {
        w->log().add(level, text);
    } else {
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()),
                     text.data());
    }
}
void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
}  // namespace Log

}  // namespace engine
