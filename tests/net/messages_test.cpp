// The typed messages over the wire: every record survives the trip exactly, every field
// is checked on the way in (present unless optional, of its type, within its limits), and
// a newer peer's extra fields are stepped over.
#include "platform/net/messages.h"

#include <gtest/gtest.h>

#include "platform/net/message_codec.h"
#include "tests/net/message_fields_lister.h"

namespace net::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the full receiving path: open, a check that the type is R's own, then decode. The chain
// stops at the first step that fails, so false does not say which one refused; a test that wants
// to see a field refused has to leave the type element as it was.
template <class R>
bool decodes(const Bytes& bytes, R& into, const msg::Limits& limits = {}) {
    msg::Incoming in;
    return in.open(bytes, limits) && in.type() == static_cast<std::uint8_t>(R::kType) &&
           in.decode(into);
}

// The element boundaries of an encoded message: [type, field 1, field 2 ...].
std::vector<Bytes> elements(const Bytes& message) {
    // The argument has to be a well-formed message such as encode writes, since the element count
    // is used as read.
    WireCursor c(message);
    auto n = c.readArray();
    std::vector<Bytes> out;
    for (std::uint32_t k = 0; k < *n; ++k) {
        // The bytes between the positions before and after skip are one whole element, whatever is
        // nested in it. They are copied out, so the parts outlive the message and callers can pass
        // a temporary.
        const auto* start = c.position();
        EXPECT_TRUE(c.skip(64));
        out.emplace_back(start, c.position());
    }
    return out;
}

// The reverse of elements: the new header takes its count from the parts given, then their bytes
// follow unchanged. A message with a part dropped or added thus still has a correct count, and the
// decoder has to judge the fields themselves.
Bytes assemble(const std::vector<Bytes>& parts) {
    Bytes out;
    WireWriter(out).array(static_cast<std::uint32_t>(parts.size()));
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// R::fields presents the record's fields to the filler, which gives them values, so a field added
// to that list is covered by the tests below without a change here.
template <class R>
Bytes filledMessage(Filler& filler) {
    R r;
    R::fields(r, filler);
    Bytes bytes;
    msg::encode(r, bytes);
    return bytes;
}

TEST(Messages, EveryRecordComesBackByteForByte) {
    auto check = [&]<class R>() {
        SCOPED_TRACE(std::string(R::kName) + " (" + std::to_string(int(R::kType)) + ")");
        Filler filler;
        const Bytes sent = filledMessage<R>(filler);
        R back;
        // ASSERT returns from the lambda alone: a record that fails is reported and the remaining
        // records are still checked.
        ASSERT_TRUE(decodes(sent, back));
        Bytes again;
        msg::encode(back, again);
        EXPECT_EQ(again, sent);
        // Decoding into a record that held another message's values gives the same again.
        Filler other;
        R reused;
        ASSERT_TRUE(decodes(filledMessage<R>(other), reused));
        ASSERT_TRUE(decodes(sent, reused));
        // The buffer still holds the first encoding, so the comparison also fails if encode
        // appends to its output where it should replace it.
        msg::encode(reused, again);
        EXPECT_EQ(again, sent);
    };
    forEachRecord<msg::ToServer>(check);
    forEachRecord<msg::ToClient>(check);
}

TEST(Messages, EveryFieldMustBeThereUnlessOptional) {
    auto check = [&]<class R>() {
        SCOPED_TRACE(R::kName);
        Filler filler;
        const auto parts = elements(filledMessage<R>(filler));
        const auto fields = listFields<R>(true);
        // The indexes below pair fields[k] with parts[k + 1], the type being parts[0]. That works
        // only if the list has one entry for each encoded element, so a mismatch ends the check
        // for this record.
        ASSERT_EQ(parts.size(), fields.size() + 1);
        // Here kept is both the number of fields left in and the index of the first one missing.
        // With three fields and kept = 1 the message is the type and field 0, and fields[1]
        // decides the outcome. As everything after the cut is gone too, this holds only while
        // optional fields come last.
        for (std::size_t kept = 0; kept < fields.size(); ++kept) {
            SCOPED_TRACE("without " + fields[kept].name + " and what follows");
            std::vector<Bytes> cut(parts.begin(), parts.begin() + 1 + kept);
            R r;
            EXPECT_EQ(decodes(assemble(cut), r), fields[kept].optional);
        }
    };
    forEachRecord<msg::ToServer>(check);
    forEachRecord<msg::ToClient>(check);
}

TEST(Messages, EveryFieldRefusesAnotherType) {
    Bytes aDouble;
    WireWriter(aDouble).value(NetValue(0.5));  // no field of any message is a double
    auto check = [&]<class R>() {
        SCOPED_TRACE(R::kName);
        Filler filler;
        const auto parts = elements(filledMessage<R>(filler));
        const auto fields = listFields<R>(true);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            SCOPED_TRACE(fields[k].name);
            auto swapped = parts;
            // One element changes while the count, the type and the other fields stay good, so a
            // refusal can only come from this field. Optional fields get no exception: they may be
            // left out, but not sent with a wrong type.
            swapped[1 + k] = aDouble;
            R r;
            EXPECT_FALSE(decodes(assemble(swapped), r));
        }
    };
    forEachRecord<msg::ToServer>(check);
    forEachRecord<msg::ToClient>(check);
}

TEST(Messages, LimitsAreCheckedInDecode) {
    const std::string longNick(65, 'n');
    const std::string longName(129, 'x');
    std::vector<std::string> friends(257, "f");
    NetTable deep{{"k", 1}};
    // Each pass wraps the table in another one, so the innermost table ends up 21 levels deep.
    for (int k = 0; k < 20; ++k) deep = NetTable{{"k", deep}};
    // Here accepted is the result expected of decode; open has to succeed in each case.
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        bool accepted;
    };
    // The builders fill the remaining fields with acceptable values, so that a refusal points at
    // the argument that was varied. They also count on encode writing values beyond the limits
    // without complaint.
    auto hello = [](std::string_view nick, std::string_view app) {
        Bytes b;
        msg::encode(msg::Hello{.protocol = 1,
                               .appVersion = app,
                               .region = "eu",
                               .nickname = nick,
                               .userId = "u",
                               .roomTicket = ""},
                    b);
        return b;
    };
    auto event = [](std::uint8_t code, ReceiverGroup to, EventCaching caching) {
        Bytes b;
        msg::RaiseEvent e;
        e.code = code;
        e.receivers = to;
        e.caching = caching;
        msg::encode(e, b);
        return b;
    };
    auto rpc = [](std::string_view method, RpcTarget target) {
        Bytes b;
        msg::Rpc r;
        r.method = method;
        r.target = target;
        msg::encode(r, b);
        return b;
    };
    // Several cases come in pairs around a bound: 64 and 65 bytes of nickname, event codes 199 and
    // 200, 256 and 257 friends. The lambdas refer to the locals above and run in the loop below,
    // while those still exist.
    const std::vector<Case> cases = {
        {"nickname of 64", [&] { return hello(longNick.substr(1), "1.0"); }, true},
        {"nickname of 65", [&] { return hello(longNick, "1.0"); }, false},
        {"app version of 129", [&] { return hello("n", longName); }, false},
        {"event code 199", [&] { return event(199, ReceiverGroup::All, {}); }, true},
        {"event code 200", [&] { return event(200, ReceiverGroup::All, {}); }, false},
        {"receivers 4", [&] { return event(1, ReceiverGroup(4), {}); }, false},
        {"caching 4", [&] { return event(1, {}, EventCaching(4)); }, false},
        {"call target 8", [&] { return rpc("m", RpcTarget(8)); }, false},
        {"call without a method", [&] { return rpc("", RpcTarget::All); }, false},
        {"call method of 129", [&] { return rpc(longName, RpcTarget::All); }, false},
        {"256 friends",
         [&] {
             Bytes b;
             std::vector<std::string> ok(256, "f");
             msg::encode(msg::FindFriends{.userIds = ok}, b);
             return b;
         },
         true},
        {"257 friends",
         [&] {
             Bytes b;
             msg::encode(msg::FindFriends{.userIds = friends}, b);
             return b;
         },
         false},
        {"properties nested past the depth limit",
         [&] {
             Bytes b;
             msg::SetRoomProps m;
             m.props.refer(deep);
             msg::encode(m, b);
             return b;
         },
         false},
        {"trailing bytes after the message",
         [&] {
             Bytes b = hello("n", "1.0");
             // This byte lies behind the array and is not in its count, unlike the extra field of
             // the next case, which assemble counts and the decoder therefore steps over.
             b.push_back(0xc0);
             return b;
         },
         false},
        {"a newer peer's extra field",
         [&] {
             auto parts = elements(hello("n", "1.0"));
             Bytes extra;
             WireWriter(extra).table({{"future", true}});
             parts.push_back(extra);
             return assemble(parts);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        msg::Incoming in;
        // Demanding that open succeeds, even for the bad messages, pins the refusal to decode.
        ASSERT_TRUE(in.open(bytes, msg::Limits{}));
        // Holds one record for each message type the cases use; the indexes in the switch follow
        // this order.
        std::tuple<msg::Hello, msg::RaiseEvent, msg::Rpc, msg::FindFriends, msg::SetRoomProps> r;
        bool ok = false;
        switch (static_cast<MsgType>(in.type())) {
            case MsgType::Hello:
                ok = in.decode(std::get<0>(r));
                break;
            case MsgType::RaiseEvent:
                ok = in.decode(std::get<1>(r));
                break;
            case MsgType::Rpc:
                ok = in.decode(std::get<2>(r));
                break;
            case MsgType::FindFriends:
                ok = in.decode(std::get<3>(r));
                break;
            case MsgType::SetRoomProps:
                ok = in.decode(std::get<4>(r));
                break;
            default:
                // FAIL ends the whole test, so a case with another message type needs its own
                // record and branch here.
                FAIL();
        }
        EXPECT_EQ(ok, c.accepted);
    }
}

TEST(Messages, OptionalTrailingFieldsMayBeMissing) {
    // A hello from before room tickets, and a welcome from before stamped identities.
    Bytes oldHello;
    // Six elements: the type, then protocol, version, region, nickname and user id. The room
    // ticket would be the seventh.
    WireWriter(oldHello).array(6).u(1).u(1).str("1.0").str("eu").str("Ann").str("u");
    msg::Hello h;
    h.roomTicket = "stale";
    ASSERT_TRUE(decodes(oldHello, h));
    EXPECT_FALSE(h.roomTicket) << "a reused record forgets the last message's ticket";

    Bytes oldWelcome;
    // Four elements again starting with the type; the 500 is the server time checked below, and
    // the nickname and user id that would follow are absent.
    WireWriter(oldWelcome).array(4).u(64).u(1).u(500).str("eu");
    msg::Welcome w;
    ASSERT_TRUE(decodes(oldWelcome, w));
    EXPECT_EQ(w.serverTime, 500u);
    EXPECT_FALSE(w.nickname);
    EXPECT_FALSE(w.userId);

    // An optional field left empty is not written: a live event ends with its stamp.
    const Bytes payload = encodeValue(NetValue(1));
    // The stamp is written in line as three elements, not as an array of its own, which gives 1 +
    // 1 + 1 + 3 = 6. An empty replayed written as nil would make it 7.
    msg::EventMsg live{.code = 7, .payload = payload, .stamp = {2, 100, true}, .replayed = {}};
    Bytes bytes;
    msg::encode(live, bytes);
    EXPECT_EQ(elements(bytes).size(), 6u) << "type, code, payload and the stamp's three";
    live.replayed = true;
    msg::encode(live, bytes);
    msg::EventMsg back;
    ASSERT_TRUE(decodes(bytes, back));
    EXPECT_EQ(back.replayed, true);
}

}  // namespace
}  // namespace net::test
