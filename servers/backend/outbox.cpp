// Writes each message to a new file, renamed into place so that readers never see half.
#include "servers/backend/outbox.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace backend {

// Stores one mail as an .eml file and reports whether it reached its final name. The mutex covers
// the whole call, so messages of one Outbox are written one after another.
bool Outbox::send(const std::string& to, const std::string& subject, const std::string& body) {
    if (dir_.empty()) return false;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const auto now = std::chrono::system_clock::now();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // The counter keeps names apart when two messages fall in the same microsecond, ending for
    // example in -1.eml and -2.eml.
    std::string name = std::to_string(stamp) + "-" + std::to_string(++counter_) + ".eml";
    // In the same folder as the target, so the rename stays within one file system.
    auto tmp = std::filesystem::path(dir_) / ("." + name + ".tmp");
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary);
        if (!out) return false;
        out << "From: " << from_ << "\r\nTo: " << to << "\r\nSubject: " << subject
            << "\r\nDate: " << date << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
            << body << "\r\n";
        if (!out) return false;
    }
    // A successful rename clears ec, so an error left by create_directories does not count here.
    std::filesystem::rename(tmp, std::filesystem::path(dir_) / name, ec);
    return !ec;
}

}  // namespace backend
