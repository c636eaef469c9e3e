// The kill feed: sending, the checked receipt of messages, custom icons, the local kill queue.
#include "match/kx_kill_feed.h"

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_kill_feed_ui.h"
#include "match/kx_local_kill_ui.h"
#include "match/sender_check.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"

using Korvo::Internal::Structures::KillFeed;

namespace {

// Passed to WarnRefused by every check below, so each refusal names the same kind of message.
constexpr const char* kWhat = "a kill feed message";

// One key of a received message, read with its type checked; false (with a warning) when
// the key is missing or holds another type.
bool readString(const net::NetTable& t, const char* key, std::string& out,
                const net::MessageInfo& info) {
    const net::NetValue* v = net::find(t, key);
    // get gives a pointer that is null when the value holds another type, so a missing key and a
    // wrong type end in the same warning. out is left untouched on failure.
    const std::string* s = v ? v->get<std::string>() : nullptr;
    if (!s) {
        match::WarnRefused(kWhat, info, std::string("\"") + key + "\" is missing or not a text");
        return false;
    }
    out.assign(*s);
    return true;
}
bool readInt(const net::NetTable& t, const char* key, int& out, const net::MessageInfo& info) {
    const net::NetValue* v = net::find(t, key);
    // Two integer types are accepted, 32-bit signed and 8-bit unsigned, and asInt brings both to
    // an int. Any other type is refused, not converted.
    if (!v || !(v->is<std::int32_t>() || v->is<std::uint8_t>())) {
        match::WarnRefused(kWhat, info,
                           std::string("\"") + key + "\" is missing or not an integer");
        return false;
    }
    out = v->asInt();
    return true;
}
bool readBool(const net::NetTable& t, const char* key, bool& out, const net::MessageInfo& info) {
    const net::NetValue* v = net::find(t, key);
    const bool* b = v ? v->get<bool>() : nullptr;
    if (!b) {
        match::WarnRefused(kWhat, info, std::string("\"") + key + "\" is missing or not a flag");
        return false;
    }
    out = *b;
    return true;
}
bool readTeam(const net::NetTable& t, Team& out, const net::MessageInfo& info) {
    int team = 0;
    if (!readInt(t, "team", team, info)) return false;
    // The range is checked on the plain int, before the cast, so that no Team outside 0 to
    // Team::All reaches the colour code. A team of -1 is refused here.
    if (team < 0 || team > static_cast<int>(Team::All)) {
        match::WarnRefused(kWhat, info, "team " + std::to_string(team) + " is out of range");
        return false;
    }
    out = static_cast<Team>(team);
    return true;
}
// The stamped sender's nick name; empty when it is no player of the room.
const std::string* senderName(const net::MessageInfo& info) {
    // The result is null, not an empty string, when there is no client, no room or no such player.
    // It points into the room's own player record, so decode compares it at once and does not keep
    // it.
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* r = c ? c->room() : nullptr;
    const net::Player* p = r ? r->player(info.sender) : nullptr;
    return p ? &p->nickName : nullptr;
}
std::string localNick() {
    const net::Player* p = kx_NexoNetwork::LocalPlayer();
    // Without a local player the text "None" stands in for the name, so a join notice can still be
    // formed.
    return p ? p->nickName : std::string("None");
}
}  // namespace

void kx_KillFeed::Awake() { ClaimInstance(*this); }

void kx_KillFeed::OnEnable() {
    // The flag makes a second call harmless: the handlers are added once, and OnDisable removes
    // them once. Whatever is bound here must be unbound there with the same method and object.
    if (subscribed_) return;
    kx_NexoNetwork::SetKillFeedReceiver(
        kx_NexoNetwork::EventCallback::Bind<&kx_KillFeed::OnMessageReceive>(this));
    kx_EventHandler::onLocalKill +=
        kx_EventHandler::LocalKillEvent::Bind<&kx_KillFeed::NewLocalKill>(this);
    kx_NexoCallbacks::PlayerLeftRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_KillFeed::onPlayerLeft>(this);
    subscribed_ = true;
}

void kx_KillFeed::OnDisable() {
    if (!subscribed_) return;
    // An empty callback takes the receiver away, so no further kill feed event reaches this
    // object.
    kx_NexoNetwork::SetKillFeedReceiver({});
    kx_EventHandler::onLocalKill -=
        kx_EventHandler::LocalKillEvent::Bind<&kx_KillFeed::NewLocalKill>(this);
    kx_NexoCallbacks::PlayerLeftRoom -=
        kx_Delegate<const net::Player&>::Bind<&kx_KillFeed::onPlayerLeft>(this);
    subscribed_ = false;
}

void kx_KillFeed::OnDestroy() {
    // Unsubscribing comes first, because the delegates hold a pointer to this object and must not
    // outlive it. If OnDisable has already run, the flag turns this call into nothing.
    OnDisable();
    ReleaseInstance(*this);
}

void kx_KillFeed::Start() {
    // Covers an object that starts when the client is already in a room: the join is announced
    // from here.
    if (kx_NexoNetwork::IsConnectedInRoom()) OnJoined();
}

void kx_KillFeed::OnJoined() {
    SendMessageEvent(engine::Format("{0} {1}", localNick(), kx_GameTexts::JoinedInMatch), false);
}

// [SECTION] sending

void kx_KillFeed::SendKillMessageEvent(const std::string& killer, const std::string& killed,
                                       int gunID, Team killerTeam, bool byHeadshot) {
    // The table is a member reused for every send. Without the clear, a highlight sent after a
    // kill would still carry that kill's "killed", "gunid" and "headshot" keys.
    outgoing_.clear();
    // The keys and value types written here must match what decode reads. Enums are cast to int
    // because readInt accepts integers only.
    outgoing_["mt"] = static_cast<int>(KillFeedMessageType::WeaponKillEvent);
    outgoing_["killer"] = killer;
    outgoing_["killed"] = killed;
    outgoing_["gunid"] = gunID;
    outgoing_["team"] = static_cast<int>(killerTeam);
    outgoing_["headshot"] = byHeadshot;
    SendMessageOverNetwork(outgoing_);
}

void kx_KillFeed::SendTeamHighlightMessage(const std::string& teamHighlightMessage,
                                           const std::string& normalMessage, Team playerTeam) {
    outgoing_.clear();
    outgoing_["mt"] = static_cast<int>(KillFeedMessageType::TeamHighlightMessage);
    // The "killer" key holds the highlighted name here, not a killer. decode compares it with the
    // sender's nick name, so a player has to pass their own name or the receivers drop the
    // message.
    outgoing_["killer"] = teamHighlightMessage;
    outgoing_["message"] = normalMessage;
    outgoing_["team"] = static_cast<int>(playerTeam);
    SendMessageOverNetwork(outgoing_);
}

void kx_KillFeed::SendMessageEvent(const std::string& message, bool localOnly) {
    if (localOnly) {
        // A local message skips the network and decode, and so fills the shared record itself.
        // Starting from a fresh record removes what the last received message left in it.
        received_ = KillFeed{};
        received_.messageType = KillFeedMessageType::Message;
        received_.Message = message;
        if (kx_KillFeedUI* ui = kx_KillFeedUI::Instance()) ui->SetKillFeed(received_);
        return;
    }
    outgoing_.clear();
    outgoing_["mt"] = static_cast<int>(KillFeedMessageType::Message);
    outgoing_["message"] = message;
    SendMessageOverNetwork(outgoing_);
}

void kx_KillFeed::SendMessageOverNetwork(const net::NetTable& table) {
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, table);
}

// [SECTION] receiving

bool kx_KillFeed::decode(const net::NetTable& t, const net::MessageInfo& info) {
    int type = -1;
    if (!readInt(t, "mt", type, info)) return false;
    // The kind is checked as an int before it becomes an enum, so the switch below works on values
    // from 0 to Message only.
    if (type < 0 || type > static_cast<int>(KillFeedMessageType::Message)) {
        match::WarnRefused(kWhat, info, "kind " + std::to_string(type) + " is unknown");
        return false;
    }
    KillFeed& f = received_;
    // received_ is reused, so every field is reset before the kind's own keys are read. Otherwise
    // a plain message would still hold the weapon and names of the kill before it.
    f.messageType = static_cast<KillFeedMessageType>(type);
    f.HeadShot = false;
    f.GunID = 0;
    f.KillerTeam = Team::None;
    f.Killed.clear();
    f.Message.clear();
    f.Killer.clear();
    const std::string* sender = senderName(info);
    switch (f.messageType) {
        case KillFeedMessageType::WeaponKillEvent:
            // The reads stop at the first key that fails, so a malformed kill gives one warning.
            // The names must be read before the sender check below, which compares against them.
            if (!readString(t, "killer", f.Killer, info) ||
                !readString(t, "killed", f.Killed, info) || !readInt(t, "gunid", f.GunID, info) ||
                !readTeam(t, f.KillerTeam, info) || !readBool(t, "headshot", f.HeadShot, info))
                return false;
            // A kill is told by its killer's client, its victim's (a bot's kill) or the
            // master's (a bot's death).
            if (!match::SentByMaster(info) &&
                !(sender && (*sender == f.Killer || *sender == f.Killed))) {
                match::WarnRefused(kWhat, info, "a kill can only be told by its killer or victim");
                return false;
            }
            return true;
        case KillFeedMessageType::TeamHighlightMessage:
            if (!readString(t, "killer", f.Killer, info) ||
                !readString(t, "message", f.Message, info) || !readTeam(t, f.KillerTeam, info))
                return false;
            // Two cases: a sender found in the room must carry its own name, and this holds for
            // the master too; a sender not found there is accepted only when the message came from
            // the master.
            if (sender ? *sender != f.Killer : !match::SentByMaster(info)) {
                match::WarnRefused(kWhat, info, "a highlight must carry the sender's own name");
                return false;
            }
            return true;
        case KillFeedMessageType::Message:
            return readString(t, "message", f.Message, info);
    }
    return false;
}

void kx_KillFeed::OnMessageReceive(const net::NetTable& table, const net::MessageInfo& info) {
    // After a refusal received_ may be half filled. It is not shown, and the next decode or local
    // message resets it.
    if (!decode(table, info)) return;
    if (kx_KillFeedUI* ui = kx_KillFeedUI::Instance()) ui->SetKillFeed(received_);
}

void kx_KillFeed::onPlayerLeft(const net::Player& player) {
    // Shown locally only: each client hears of the departure through its own callback. If it were
    // sent, four remaining clients would each post the line and everyone would see it four times.
    SendMessageEvent(engine::Format("{0} {1}", player.nickName, kx_GameTexts::LeftOfMatch), true);
}

// [SECTION] custom icons

void kx_KillFeed::AddCustomIcon(const std::string& name, const std::string& icon) {
    // The first icon added under a name stays, and so does its index; a second one with the same
    // name is ignored.
    if (GetCustomIcon(name)) return;
    // Growing the vector can move its elements, so pointers obtained earlier from GetCustomIcon or
    // GetCustomIconByIndex must not be used after an icon is added.
    customIcons.push_back({name, icon});
}

const std::string* kx_KillFeed::GetCustomIcon(std::string_view name) const {
    for (const auto& c : customIcons)
        if (c.Name == name) return &c.Icon;
    return nullptr;
}

const std::string* kx_KillFeed::GetCustomIconByIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(customIcons.size())) return nullptr;
    return &customIcons[static_cast<std::size_t>(index)].Icon;
}

int kx_KillFeed::GetCustomIconIndex(std::string_view name) const {
    // The index can travel as a gun id in its bitwise complement: index 2 is sent as -3, and the
    // row turns it back into 2. Test for -1 first, since its complement is 0, the first weapon of
    // the table.
    for (std::size_t i = 0; i < customIcons.size(); ++i)
        if (customIcons[i].Name == name) return static_cast<int>(i);
    return -1;
}

// [SECTION] the local player's kills

void kx_KillFeed::show(const KillInfo& info) {
    kx_GameData* data = kx_GameData::Instance();
    // Without game data the single notice is used, which agrees with NewLocalKill: it queues the
    // kill in that case.
    kx_LocalKillUI::Display(info, data ? data->localKillsShowMode : LocalKillsShowMode::Queqe);
}

void kx_KillFeed::NewLocalKill(const KillInfo& info) {
    kx_GameData* data = kx_GameData::Instance();
    // A list shows every kill at once; only the single notice waits for the one before.
    if (data && data->localKillsShowMode == LocalKillsShowMode::List) {
        show(info);
        return;
    }
    // An empty queue means no notice is up, so this kill is shown at once. It is queued all the
    // same, because the front entry stands for the one on screen. With kills A, B and C in quick
    // succession, A shows and the queue holds A, B, C.
    if (localKillsQueque.empty()) show(info);
    localKillsQueque.push_back(info);
}

void kx_KillFeed::LocalDisplayDone() {
    // Called when the notice has closed. The front entry is the kill just shown, so it goes first
    // and the next one, if any, is displayed: A, B, C becomes B, C and B appears.
    if (!localKillsQueque.empty()) localKillsQueque.erase(localKillsQueque.begin());
    if (!localKillsQueque.empty()) show(localKillsQueque.front());
}
