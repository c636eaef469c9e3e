// The lobby chat's command table read from typed lines, odd spacing included.
#include "social/lobby_chat_command.h"

#include <gtest/gtest.h>

namespace {

using Kind = LobbyChatCommand::Kind;

// Channels are compared on every row, so a row that lists none also demands an empty list. "\\s
// a,b  c" splits at the comma and at the double space into three names, while "\\join lfg,trade"
// keeps the first name.
TEST(LobbyChatCommandTable, EveryRowAndItsMisses) {
    // Fields left out of a row take these defaults, so a bare "\\state" expects state 0 and no
    // word.
    struct Case {
        const char* line;
        Kind kind;
        std::vector<std::string> channels = {};
        std::string user = {}, message = {};
        int state = 0;
        std::optional<std::string> word = std::nullopt;
    } cases[] = {
        {"hello \\s there", Kind::Message, {}, {}, "hello \\s there"},
        {"\\help", Kind::Help},
        {"\\help me please", Kind::Help},
        {"\\state", Kind::State},
        {"\\state 3 busy now", Kind::State, {}, {}, {}, 3, "busy"},
        {"\\state   5", Kind::State, {}, {}, {}, 5},
        {"\\state 7", Kind::Invalid},
        {"\\state -1", Kind::Invalid},
        {"\\state away", Kind::StateIgnored},
        {"\\s", Kind::Invalid},
        {"\\s  , ", Kind::Invalid},
        {"\\s a,b  c", Kind::Subscribe, {"a", "b", "c"}},
        {"\\subscribe trade", Kind::Subscribe, {"trade"}},
        {"\\u", Kind::Invalid},
        {"\\unsubscribe a, b", Kind::Unsubscribe, {"a", "b"}},
        {"\\clear", Kind::Clear},
        {"\\msg", Kind::Invalid},
        {"\\msg bob", Kind::MsgIncomplete, {}, "bob"},
        {"\\msg bob, a text of words", Kind::Msg, {}, "bob", "a text of words"},
        {"\\msg   bob   hi", Kind::Msg, {}, "bob", "hi"},
        {"\\j", Kind::Invalid},
        {"\\join lfg,trade", Kind::Join, {"lfg"}},
        {"\\Help", Kind::Invalid},
        {"\\", Kind::Invalid},
    };
    for (const Case& c : cases) {
        const LobbyChatCommand got = ParseLobbyChatCommand(c.line);
        EXPECT_EQ(got.kind, c.kind) << c.line;
        EXPECT_EQ(got.channels, c.channels) << c.line;
        // The other kinds leave user and message unchecked. "\\msg bob" must come back with the
        // user and an empty message.
        if (c.kind == Kind::Msg || c.kind == Kind::MsgIncomplete) {
            EXPECT_EQ(got.user, c.user) << c.line;
            EXPECT_EQ(got.message, c.message) << c.line;
        }
        if (c.kind == Kind::Message) {
            EXPECT_EQ(got.message, c.message);
        }
        // One word after the number is kept: "\\state 3 busy now" gives 3 and "busy". In the rows,
        // 5 is accepted, and 7 and -1 are refused.
        if (c.kind == Kind::State) {
            EXPECT_EQ(got.state, c.state) << c.line;
            EXPECT_EQ(got.stateWord, c.word) << c.line;
        }
    }
    // The command word comes back with its backslash and without its arguments, ready for the
    // error line.
    EXPECT_EQ(ParseLobbyChatCommand("\\bogus x").command, "\\bogus");
}

}  // namespace
