// Client-side channel history and its text rendering.
#include "platform/chat/chat_channel.h"

namespace chat {

// Keeps senders and messages as two parallel queues that grow and shrink together, so index i in
// both is one line of the history.
void ChatChannel::add(std::string sender, ChatValue message) {
    senders_.push_back(std::move(sender));
    messages_.push_back(std::move(message));
    // A limit of 0 skips the trimming, so the history is then unbounded.
    while (messageLimit_ > 0 && messages_.size() > messageLimit_) {
        senders_.pop_front();
        messages_.pop_front();
    }
}

void ChatChannel::clearMessages() {
    senders_.clear();
    messages_.clear();
}

std::string ChatChannel::toStringMessages() const {
    std::string out;
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        out += senders_[i];
        out += ": ";
        out += messages_[i].toDisplayString();
        out += '\n';
    }
    return out;
}

}  // namespace chat
