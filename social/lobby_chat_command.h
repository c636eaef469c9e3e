// What one line typed into the lobby chat asks for: a message to the selected channel, or a
// command after a backslash ("\help", "\state 3 busy", "\s a,b", "\msg ann hi" ...). Parsing
// is apart from acting so that every form, odd spacing included, reads the same everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LobbyChatCommand {
    enum class Kind {
        Message,        // not a command: the line goes to the selected channel
        Help,           // "\help"
        State,          // "\state N [word]": `state`, `stateWord`
        StateIgnored,   // "\state" whose first word is not a whole number: does nothing
        Subscribe,      // "\subscribe" / "\s": `channels`
        Unsubscribe,    // "\unsubscribe" / "\u": `channels`
        Clear,          // "\clear"
        Msg,            // "\msg user text": `user`, `message`
        MsgIncomplete,  // "\msg user" alone: sends nothing
        Join,           // "\join" / "\j": `channels` holds the one channel
        Invalid,        // no row matched: `command` is what was typed
    };
    Kind kind = Kind::Message;
    std::string command;  // the word after the backslash, backslash included
    int state = 0;
    std::optional<std::string> stateWord;
    std::vector<std::string> channels;
    std::string user;
    std::string message;
};

// Highest online status number a player may set (0 Offline ... 6 Playing).
inline constexpr int kMaxLobbyChatState = 6;

LobbyChatCommand ParseLobbyChatCommand(std::string_view line);
