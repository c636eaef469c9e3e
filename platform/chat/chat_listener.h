// What the chat client tells the game; every call comes from ChatClient::service() on the
// game's main loop.
#pragma once

#include <string>
#include <vector>

#include "platform/chat/chat_types.h"

namespace chat {

class ChatListener {
  public:
    virtual ~ChatListener() = default;
    // Refusals from the service and client-side problems, with a readable text.
    virtual void debugReturn(DebugLevel level, const std::string& message) = 0;
    virtual void onDisconnected() = 0;
    virtual void onConnected() = 0;
    virtual void onChatStateChange(ChatState state) = 0;
    // New messages of a public channel (history batches too), oldest first.
    virtual void onGetMessages(const std::string& channelName,
                               const std::vector<std::string>& senders,
                               const std::vector<ChatValue>& messages) = 0;
    // `channelName` is the local conversation name "<own user id>:<other user id>".
    virtual void onPrivateMessage(const std::string& sender, const ChatValue& message,
                                  const std::string& channelName) = 0;
    virtual void onSubscribed(const std::vector<std::string>& channels,
                              const std::vector<bool>& results) = 0;
    virtual void onUnsubscribed(const std::vector<std::string>& channels) = 0;
    virtual void onStatusUpdate(const std::string& user, int status, bool gotMessage,
                                const ChatValue& message) = 0;
    virtual void onUserSubscribed(const std::string& channel, const std::string& user) = 0;
    virtual void onUserUnsubscribed(const std::string& channel, const std::string& user) = 0;
};

}  // namespace chat
