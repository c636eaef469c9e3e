// One channel as the client keeps it: a public channel or a private conversation, with
// its recent messages and their text form for the chat panel.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/chat/chat_types.h"

namespace chat {

class ChatChannel {
  public:
    static constexpr std::size_t kDefaultMessageLimit = 100;

    ChatChannel(std::string name, bool isPrivate, std::size_t messageLimit = kDefaultMessageLimit)
        : name_(std::move(name)), isPrivate_(isPrivate), messageLimit_(messageLimit) {}

    const std::string& name() const { return name_; }
    bool isPrivate() const { return isPrivate_; }
    std::size_t messageCount() const { return messages_.size(); }
    const std::deque<std::string>& senders() const { return senders_; }
    const std::deque<ChatValue>& messages() const { return messages_; }

    // Keeps at most the message limit, dropping the oldest.
    void add(std::string sender, ChatValue message);
    void clearMessages();

    // One "sender: message" line per message, oldest first, each ending in "\n".
    std::string toStringMessages() const;

  private:
    std::string name_;
    bool isPrivate_;
    std::size_t messageLimit_;
    std::deque<std::string> senders_;
    std::deque<ChatValue> messages_;
};

}  // namespace chat
