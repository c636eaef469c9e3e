// Writes each message to a new file, renamed into place so that readers never see half.
#include "servers/backend/outbox.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace backend {

bool Outbox::send(const std::string& to, const std::string& subject, const std::string& body) {
    if (dir_.empty()) return false;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::string name = std::to_string(stamp) + "-" + std::to_string(++counter_) + ".eml";
    auto tmp = std::filesystem::path(dir_) / ("." + name + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary);
        if (!out) return false;
        out << "To: " << to << "\r\nSubject: " << subject
            << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
            << body << "\r\n";
        if (!out) return false;
    }
    std::filesystem::rename(tmp, std::filesystem::path(dir_) / name, ec);
    return !ec;
}

}  // namespace backend
