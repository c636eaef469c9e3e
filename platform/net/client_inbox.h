// What the room service's client keeps to receive without allocating: the queue of
// received messages (their buffers handed back to the link), one reused record per message
// type, and the values that events, stream updates and calls decode into, kept per event
// code, per view and per method so each keeps its shape from one message to the next.
// Private to platform/net: only the client's files include it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/client.h"
#include "platform/net/message_codec.h"

namespace net {

struct Client::Inbox {
    // Received messages in order; `head` is the next to handle.
    std::vector<std::vector<std::uint8_t>> queue;
    std::size_t head = 0;

    msg::Limits limits{.maxDepth = 32};
    msg::Incoming in;
    msg::ToClient records;

    // Events decode into the entry of their code; an event without payload uses `bare`.
    std::array<EventData, 256> events{};
    EventData bare;

    // Past these many views or methods (a hostile room), further ones share one value.
    static constexpr std::size_t kMaxKept = 1024;
    std::unordered_map<ViewId, NetValue> streamValues;
    std::map<std::string, NetValue, std::less<>> rpcArgs;
    NetValue sharedValue;
    std::string sharedMethod;

    // What the client sends, reused.
    std::vector<std::uint8_t> payload;
    StreamEntries streamOut;
    std::vector<std::vector<std::uint8_t>> streamBytes;
    std::vector<msg::StreamEntry> streamEntries;

    NetValue& streamValue(ViewId id) {
        if (auto it = streamValues.find(id); it != streamValues.end()) return it->second;
        if (streamValues.size() >= kMaxKept) return sharedValue;
        return streamValues[id];
    }

    // The value a call's arguments decode into, and the method's name as a string.
    std::pair<const std::string*, NetValue*> rpcValue(std::string_view method) {
        if (auto it = rpcArgs.find(method); it != rpcArgs.end()) return {&it->first, &it->second};
        if (rpcArgs.size() >= kMaxKept) {
            sharedMethod.assign(method);
            return {&sharedMethod, &sharedValue};
        }
        auto it = rpcArgs.emplace(std::string(method), NetValue()).first;
        return {&it->first, &it->second};
    }

    void clearRoom() {
        streamValues.clear();
        rpcArgs.clear();
    }
};

}  // namespace net
