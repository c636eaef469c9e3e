// Outgoing mail (verification links, reset keys): one file a message in the outbox
// folder the operator configures; a mail relay or a developer picks them up from there.
#pragma once

#include <mutex>
#include <string>

namespace backend {

class Outbox {
  public:
    explicit Outbox(std::string dir) : dir_(std::move(dir)) {}

    // False when there is no outbox or the file cannot be written.
    bool send(const std::string& to, const std::string& subject, const std::string& body);
    bool configured() const { return !dir_.empty(); }

  private:
    std::string dir_;
    std::mutex mutex_;
    unsigned counter_ = 0;
};

}  // namespace backend
