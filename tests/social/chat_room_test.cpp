// The in-match chat on one world in an offline room: the keys and the input gate, the line
// buffer, the fades, and what a received event 105 may hold.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "game/social_menu_reader.h"
#include "game/social_scene_hooks.h"
#include "input/kx_game_input.h"
#include "match/match_links.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "social/kx_chat_room.h"

namespace {

using engine::KeyCode;
namespace sm = game::social_menu;
// Drives the match chat in a one-player offline room and compares the lines it shows. The fixture
// enters the room, adds the chat and keeps the pointer the tests use. Text reaches the chat three
// ways: typed through tapped keys, sent with SetChat, or handed to the message handler by
// receive(). The tests step frames after a tap or a SetChat before they look, whereas a line given
// to receive() can be read at once. The hint below is the first line of a fresh chat and counts
// towards the seven that are kept.
constexpr const char* kHint = "[Server]: Press 'T' or 'Y' for open chat box";

struct ChatRoom : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("chat-room")};
    // Declared after `world`, so it is made from a finished world and destroyed before it.
    engine::World::Scope scope{world};
    kx_ChatRoom* chat = nullptr;

    // The order matters: the client goes offline before it creates the room, and the chat is added
    // once the room is entered. A failed ASSERT here keeps the test body from running, so no test
    // goes on with a null `chat`.
    void SetUp() override {
        kx_GameData::Instance();  // with the network facade
        net::ClientSettings s;
        // The name that stands in the second brackets of the expected lines, as in "[ALL]
        // [Ann]:hi".
        s.nickname = s.userId = "Ann";
        net::Client& c = connections::ConnectionProvider::Of(world).room(s);
        ASSERT_TRUE(c.setOfflineMode(true));
        c.createRoom("Offline", {});
        world.stepFrames(2);
        ASSERT_TRUE(c.inRoom());
        game::AddMatchChat(world);
        chat = kx_ChatRoom::Instance();
        world.stepFrames(2);
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    }
    engine::ScriptedInput& keys() { return engine::Input::of(world).scripted(); }
    void tap(KeyCode k) {
        keys().tap(k);
        world.stepFrames(2);
    }
    std::vector<std::string> lines() { return sm::MatchChatLines(world); }
    net::ActorNumber me() { return kx_NexoNetwork::LocalPlayer()->actorNumber; }
    // Calls the handler directly, so a test can pair a payload with a sender stamp that a real
    // send would not produce.
    void receive(const net::NetTable& t, net::ActorNumber sender) {
        net::MessageInfo info;
        info.sender = sender;
        chat->OnNetworkMessageReceived(t, info);
    }
};

TEST_F(ChatRoom, KeysOpenTheInputWhichHoldsThePlayersInputUntilReturnSends) {
    EXPECT_TRUE(kx_GameInput::Accepting());
    tap(KeyCode::Return);  // closed: Return does nothing
    EXPECT_FALSE(chat->isChating());
    tap(KeyCode::Y);
    ASSERT_TRUE(chat->isChating());
    EXPECT_TRUE(kx_GameData::Instance()->isChating);
    EXPECT_FALSE(kx_GameInput::Accepting());
    // Held down rather than tapped, because the Hold query below would be false anyway for a key
    // already released.
    keys().keyDown(KeyCode::Space);
    world.stepFrames(2);
    EXPECT_FALSE(kx_GameInput::Jump(GameInputType::Hold)) << "no jump while typing";
    // Released before the chat closes, so that Space is not still held when input is accepted
    // again.
    keys().keyUp(KeyCode::Space);
    engine::ui::InputField* field = chat->chatInputField.get();
    ASSERT_TRUE(field && field->gameObject().activeInHierarchy() && field->isFocused());
    tap(KeyCode::T);  // open: the chat keys do nothing
    EXPECT_TRUE(chat->isChating());
    // The expected line further down keeps the colour tags as typed and loses just the line break:
    // "</color>\nnow" becomes "</color>now".
    field->Type("on <color=red>me</color>\nnow");
    tap(KeyCode::KeypadEnter);
    EXPECT_FALSE(chat->isChating());
    EXPECT_FALSE(field->gameObject().activeInHierarchy());
    EXPECT_TRUE(kx_GameInput::Accepting());
    // Team talk is the sender's own team, the sender included; one line whatever was typed.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{kHint, "[TEAM] [Ann]:on <color=red>me</color>now"}));

    // An empty line sends nothing; with the chat switched off the keys do nothing.
    tap(KeyCode::T);
    // The field is empty this time, so the count stays at two: the hint and the team line.
    tap(KeyCode::Return);
    EXPECT_EQ(lines().size(), 2u);
    chat->SetCanUseTheChat(false);
    tap(KeyCode::T);
    EXPECT_FALSE(chat->isChating());
    // Bypasses the keys, which shows that the switch also stops a message sent from code.
    chat->SetChat("nobody hears");
    world.stepFrames(2);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(ChatRoom, SevenLinesAreKeptAndFadeInUnscaledTime) {
    engine::ui::Text* text = chat->chatText.get();
    // The hint is already among the lines but fully transparent, so nothing is visible until a
    // message arrives.
    EXPECT_EQ(text->color.a, 0.0f);
    // With the scale at zero, a fade driven by scaled time would never leave alpha 0, and the
    // check after half a second would fail.
    world.time().timeScale = 0.0f;  // a paused game still shows the chat
    chat->SetChat("one");
    world.stepFor(0.5f);
    EXPECT_EQ(text->color.a, 1.0f);
    world.time().timeScale = 1.0f;
    // Fills the buffer exactly: the hint, "one" and n2 to n6 make seven lines. "seven" then pushes
    // out the hint, and "eight" pushes out "one", which leaves n2 in front.
    for (int i = 2; i <= 6; ++i) chat->SetChat("n" + std::to_string(i));
    world.stepFrames(2);
    EXPECT_EQ(lines().size(), 7u);
    EXPECT_EQ(lines().front(), kHint);
    chat->SetChat("seven");
    world.stepFrames(2);
    ASSERT_EQ(lines().size(), 7u);
    EXPECT_EQ(lines().front(), "[ALL] [Ann]:one");
    EXPECT_EQ(lines().back(), "[ALL] [Ann]:seven");
    chat->SetChat("eight");
    world.stepFrames(2);
    EXPECT_EQ(lines().front(), "[ALL] [Ann]:n2");

    // A room line (the match manager's) shows with the next message, not before.
    match::Links().chat->AppendLine("We have a new MasterClient: Bob");
    world.stepFrames(2);
    EXPECT_EQ(lines().back(), "[ALL] [Ann]:eight");
    chat->SetChat("nine");
    world.stepFrames(2);
    // The room line took a place in the buffer when it was appended. With "nine" after it the
    // seven are n4, n5, n6, seven, eight, the room line and nine, so it sits at index 5.
    EXPECT_EQ(lines()[5], "We have a new MasterClient: Bob");
    // Five seconds after the last message the lines fade out over two.
    world.stepFor(4.5f);
    // Still inside the five-second hold. The next step reaches about 6 seconds, halfway through
    // the fade, and the last about 7.5, past its end at 7.
    EXPECT_EQ(text->color.a, 1.0f);
    world.stepFor(1.5f);
    EXPECT_GT(text->color.a, 0.0f);
    EXPECT_LT(text->color.a, 1.0f);
    world.stepFor(1.5f);
    EXPECT_EQ(text->color.a, 0.0f);
}

TEST_F(ChatRoom, WhatAReceivedMessageMayHold) {
    const net::PlayerRef ann{me()};
    struct Case {
        const char* what;
        net::NetTable payload;
        net::ActorNumber stamp;
        const char* line;  // nullptr: dropped
        // Picks the counter that must rise for a dropped message: ForgedDropped when the named
        // sender contradicts the stamp, UnreadableDropped when a key is missing, of the wrong type
        // or out of range.
        bool forged = false;
    } cases[] = {
        {"all three keys",
         {{"sender", ann}, {"target", 0}, {"chat", "hi"}},
         me(),
         "[ALL] [Ann]:hi"},
        {"no sender key: the stamp names it",
         {{"target", 1}, {"chat", "t"}},
         me(),
         "[TEAM] [Ann]:t"},
        {"no stamped sender", {{"target", 0}, {"chat", "x"}}, net::kNoActor, "[ALL] [anonymous]:x"},
        {"a sender the room does not hold",
         {{"target", 0}, {"chat", "y"}},
         42,
         "[ALL] [Player 42]:y"},
        {"a sender other than the stamp",
         {{"sender", net::PlayerRef{9}}, {"target", 0}, {"chat", "z"}},
         me(),
         nullptr,
         true},
        {"target outside the enumeration", {{"target", 2}, {"chat", "z"}}, me(), nullptr},
        {"target as text", {{"target", "0"}, {"chat", "z"}}, me(), nullptr},
        {"no target", {{"chat", "z"}}, me(), nullptr},
        {"chat not a string", {{"target", 0}, {"chat", 5}}, me(), nullptr},
        {"no chat", {{"target", 0}}, me(), nullptr},
        {"sender not a player", {{"sender", "Ann"}, {"target", 0}, {"chat", "z"}}, me(), nullptr},
    };
    // Running totals over the table, so a drop booked on the wrong counter, or an accepted line
    // that was counted, fails at its own row.
    std::uint64_t forged = 0, unreadable = 0;
    for (const Case& c : cases) {
        const std::vector<std::string> before = lines();
        receive(c.payload, c.stamp);
        if (c.line) {
            ASSERT_FALSE(lines().empty()) << c.what;
            EXPECT_EQ(lines().back(), c.line) << c.what;
        } else {
            // The whole list is compared, since a line added to a full buffer would leave its size
            // unchanged.
            EXPECT_EQ(lines(), before) << c.what;
            (c.forged ? forged : unreadable) += 1;
        }
        EXPECT_EQ(chat->ForgedDropped, forged) << c.what;
        EXPECT_EQ(chat->UnreadableDropped, unreadable) << c.what;
    }
    // A line longer than a message may be is cut.
    receive({{"target", 0}, {"chat", std::string(400, 'x')}}, me());
    // The limit applies to the chat text alone: 400 characters become 160, and the 12 of the
    // "[ALL] [Ann]:" prefix come on top.
    EXPECT_EQ(lines().back(), "[ALL] [Ann]:" + std::string(160, 'x'));
}

}  // namespace
