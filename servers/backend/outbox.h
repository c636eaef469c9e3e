// Outgoing mail (verification links, reset keys): one file a message in the outbox folder.
// A message is written beside and renamed into place, so a reader never sees half of one;
// the mailer (or a relay or a developer) picks the files up from there.
#pragma once

#include <mutex>
#include <string>

namespace backend {

class Outbox {
  public:
    Outbox(std::string dir, std::string from) : dir_(std::move(dir)), from_(std::move(from)) {}

    // False when there is no outbox or the file cannot be written.
    bool send(const std::string& to, const std::string& subject, const std::string& body);
    bool configured() const { return !dir_.empty(); }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    std::string from_;
    std::mutex mutex_;
    unsigned counter_ = 0;
};

}  // namespace backend
