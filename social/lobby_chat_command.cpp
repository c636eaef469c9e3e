// The lobby chat's command table.
#include "social/lobby_chat_command.h"

#include <charconv>

namespace {

// Turns one typed line into a LobbyChatCommand without acting on it. A line that doesn't start
// with a backslash becomes a plain message; otherwise the first space ends the command word and
// the rest is the argument. The argument is read in two ways: split into parts for lists and
// numbers, or kept as raw text for a private message.
bool isSeparator(char c) { return c == ' ' || c == ','; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A list inside an argument: split at spaces and commas, empty parts dropped.
std::vector<std::string> listOf(std::string_view argument) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < argument.size()) {
        while (i < argument.size() && isSeparator(argument[i])) ++i;
        std::size_t end = i;
        while (end < argument.size() && !isSeparator(argument[end])) ++end;
        if (end > i) out.emplace_back(argument.substr(i, end - i));
        i = end;
    }
    return out;
}

// True only if the whole text is a number. "3x" fails because reading stops before the x, though
// out may already hold 3; "-1" succeeds and is left to the caller's range check.
bool wholeNumber(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

LobbyChatCommand ParseLobbyChatCommand(std::string_view line) {
    using Kind = LobbyChatCommand::Kind;
    LobbyChatCommand c;
    if (line.empty() || line.front() != '\\') {
        c.message = std::string(line);
        return c;
    }
    const std::size_t space = line.find(' ');
    // Only a space ends the command word: "\s,a" is read as one unknown command and comes out as
    // Invalid.
    c.command = std::string(line.substr(0, space));
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space + 1));
    const std::vector<std::string> parts = listOf(argument);
    const std::string& cmd = c.command;

    if (cmd == "\\help") {
        c.kind = Kind::Help;
    } else if (cmd == "\\state") {
        int state = 0;
        if (parts.empty()) {
            c.kind = Kind::State;
        } else if (!wholeNumber(parts[0], state)) {
            // Kept apart from Invalid: "\state busy" is StateIgnored, while "\state 9" is a number
            // out of range and so Invalid.
            c.kind = Kind::StateIgnored;
        } else if (state < 0 || state > kMaxLobbyChatState) {
            c.kind = Kind::Invalid;
        } else {
            c.kind = Kind::State;
            c.state = state;
            if (parts.size() > 1) c.stateWord = parts[1];
        }
    } else if ((cmd == "\\subscribe" || cmd == "\\s") && !parts.empty()) {
        // Without a channel the test fails and the line falls through to Invalid; the unsubscribe
        // and join forms work alike.
        c.kind = Kind::Subscribe;
        c.channels = parts;
    } else if ((cmd == "\\unsubscribe" || cmd == "\\u") && !parts.empty()) {
        c.kind = Kind::Unsubscribe;
        c.channels = parts;
    } else if (cmd == "\\clear") {
        c.kind = Kind::Clear;
    } else if (cmd == "\\msg" && !argument.empty()) {
        // The user, then everything after the first space or comma.
        std::size_t cut = 0;
        while (cut < argument.size() && !isSeparator(argument[cut])) ++cut;
        // Cut from the raw argument, not from parts, so that separators inside the message
        // survive: "ann,  hi, all" gives the user "ann" and the message "hi, all".
        c.user = std::string(argument.substr(0, cut));
        std::string_view rest =
            cut < argument.size() ? argument.substr(cut + 1) : std::string_view();
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        c.message = std::string(rest);
        c.kind = c.message.empty() ? Kind::MsgIncomplete : Kind::Msg;
    } else if ((cmd == "\\join" || cmd == "\\j") && !parts.empty()) {
        c.kind = Kind::Join;
        // Further names are dropped: "\j a,b" joins a.
        c.channels = {parts.front()};
    } else {
        c.kind = Kind::Invalid;
    }
    return c;
}
