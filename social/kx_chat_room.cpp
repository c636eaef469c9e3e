// The in-match chat: keys, sending, receipt (with the stamp and the team check), the line
// ring and its fades.
#include "social/kx_chat_room.h"

#include <algorithm>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/fade.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "social/chat_text.h"

namespace {
// Carries a chat line from the key press to the faded text. OnSubmit toggles the input and, on
// closing it, hands the text to SetChat, which raises the network event but draws nothing.
// Players' lines enter the ring in OnNetworkMessageReceived, which checks the message, takes a
// slot from nextSlot, redraws through Refresh and restarts the display time in showLines. The ring
// members head_ and count_ are moved by nextSlot alone, and HideChat ends the cycle by fading the
// text out.
constexpr std::string_view kSenderKey = "sender";
constexpr std::string_view kTargetKey = "target";
constexpr std::string_view kChatKey = "chat";
constexpr std::string_view kFadeChannel = "chatText";
}  // namespace

void kx_ChatRoom::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    // At least one slot, even for a length of 0 or below, because Message() takes a remainder by
    // the ring's size.
    ring_.resize(static_cast<std::size_t>(std::max(1, messageBufferLenght)));
    setChating(false);
    Invoke(
        "HideChat", [this] { HideChat(); }, showSeconds);
    if (auto* field = chatInputField.get()) field->gameObject().SetActive(false);
}

// The line goes into the ring without a redraw, so it shows up with the next Refresh().
void kx_ChatRoom::Start() { AddChatLocally(kx_GameTexts::OpenChatStart); }

void kx_ChatRoom::OnEnable() {
    kx_Behaviour::OnEnable();
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
        facade->AddCallback(
            PropertiesKeys::ChatEvent,
            kx_NexoNetwork::EventCallback::Bind<&kx_ChatRoom::OnNetworkMessageReceived>(this));
    match::Links().chat.set(this, this);
    input::Links().chat.set(this, this);
}

void kx_ChatRoom::OnDisable() {
    // Undoes OnEnable piece by piece, with the same binding, so that nothing calls into a disabled
    // chat and enabling it again does not register it twice.
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
        facade->RemoveCallback(
            kx_NexoNetwork::EventCallback::Bind<&kx_ChatRoom::OnNetworkMessageReceived>(this));
    match::Links().chat.clear(this);
    input::Links().chat.clear(this);
    // A chat that goes away with its input open must not keep the player's input blocked.
    if (isChating_) setChating(false);
    kx_Behaviour::OnDisable();
}

void kx_ChatRoom::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

// The open state is held twice, here and in the game data; changing it through this method keeps
// the two equal.
void kx_ChatRoom::setChating(bool on) {
    isChating_ = on;
    if (kx_GameData* data = kx_GameData::Instance()) data->isChating = on;
}

void kx_ChatRoom::OnUpdate() {
    if (!canUseTheChat_) return;
    // The chat keys are read only while the input is closed, since in an open one T and Y are
    // letters being typed.
    if (!isChating_) {
        if (engine::Input::GetKeyDown(globalChatKey)) {
            // Set before OnSubmit and read again when the message is sent. Opening by another
            // route leaves it alone, so the last choice still applies.
            messageTarget = MessageTarget::All;
            OnSubmit();
        } else if (engine::Input::GetKeyDown(teamChatKey)) {
            messageTarget = MessageTarget::Team;
            OnSubmit();
        }
        return;
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Return) ||
        engine::Input::GetKeyDown(engine::KeyCode::KeypadEnter))
        OnSubmit();
}

void kx_ChatRoom::OnSubmit() {
    setChating(!isChating_);
    engine::ui::InputField* field = chatInputField.get();
    if (field) field->gameObject().SetActive(isChating_);
    if (!field) return;
    if (isChating_) {
        field->SetTextWithoutNotify("");
        field->ActivateInputField();
    } else {
        // An empty text just closes the input, as SetChat returns on it.
        SetChat(field->text());
        field->DeactivateInputField();
    }
}

void kx_ChatRoom::SetChat(const std::string& txt) {
    if (!kx_NexoNetwork::IsConnected() || !canUseTheChat_ || txt.empty()) return;
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    if (!me) return;
    net::NetTable payload{{std::string(kSenderKey), net::PlayerRef{me->actorNumber}},
                          {std::string(kTargetKey), static_cast<std::int32_t>(messageTarget)},
                          {std::string(kChatKey), txt}};
    if (messageTarget == MessageTarget::All) {
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::ChatEvent, payload);
        return;
    }
    // Team talk reaches the sender's team only (the sender included), not every client.
    team_.clear();
    const Team mine = kx_ExtensionsNet::GetPlayerTeam(me);
    if (const net::Room* room = CurrentRoom())
        for (const auto& [actor, player] : room->players)
            if (!player.isInactive && kx_ExtensionsNet::GetPlayerTeam(&player) == mine)
                team_.push_back(actor);
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::ChatEvent, payload,
                                        kx_NexoNetwork::EventsTo(team_));
}

void kx_ChatRoom::OnNetworkMessageReceived(const net::NetTable& data,
                                           const net::MessageInfo& info) {
    // Counted before the checks, so the total includes the messages dropped below.
    ++ReceivedMessages;
    const net::NetValue* target = net::find(data, kTargetKey);
    const net::NetValue* chat = net::find(data, kChatKey);
    const net::NetValue* sender = net::find(data, kSenderKey);
    const std::string* text = chat ? chat->get<std::string>() : nullptr;
    // Any of these integer widths is accepted. Another type becomes -1, which fails the range test
    // below just as a target of 2 does. A missing sender passes, while one of the wrong type does
    // not.
    const bool integral = target && (target->is<std::int32_t>() || target->is<std::int64_t>() ||
                                     target->is<std::uint8_t>());
    const std::int64_t targetValue = integral ? target->asLong(-1) : -1;
    if (!text || (targetValue != 0 && targetValue != 1) ||
        (sender && !sender->is<net::PlayerRef>())) {
        ++UnreadableDropped;
        engine::Log::Warning("Chat message from actor " + std::to_string(info.sender) +
                             " dropped: missing or malformed \"target\", \"sender\" or \"chat\"");
        return;
    }
    // The server's stamp says who sent it; a payload naming somebody else is forged.
    if (sender && sender->get<net::PlayerRef>()->actor != info.sender) {
        ++ForgedDropped;
        engine::Log::Warning("Chat message from actor " + std::to_string(info.sender) +
                             " claims to be from actor " +
                             std::to_string(sender->get<net::PlayerRef>()->actor) + ": dropped");
        return;
    }
    const auto messageTargetOf = static_cast<MessageTarget>(targetValue);
    const net::Room* room = CurrentRoom();
    const net::Player* from =
        room && info.sender != net::kNoActor ? room->player(info.sender) : nullptr;
    // The sender picks the recipients of team talk, so the receiver compares the teams once more.
    // Messages left out here raise no drop counter.
    if (messageTargetOf == MessageTarget::Team &&
        kx_ExtensionsNet::GetPlayerTeam(from) != kx_ExtensionsNet::GetPlayerTeam(LocalPlayer()))
        return;

    // Taken only after every check has passed, because taking a slot in a full ring gives up the
    // oldest line.
    std::string& line = nextSlot();
    line.clear();
    line += messageTargetOf == MessageTarget::All ? "[ALL] [" : "[TEAM] [";
    // The name comes from the stamp: actor 4 without a nickname gives "[ALL] [Player 4]:" before
    // the text.
    if (info.sender == net::kNoActor)
        line += "anonymous";
    else if (!from || from->nickName.empty())
        line += engine::Format("Player {0}", info.sender);
    else
        AppendChatName(line, from->nickName);
    line += "]:";
    AppendChatMessage(line, *text);
    Refresh();
    showLines();
}

// The returned slot may still hold an old line, so the caller must clear or assign it.
std::string& kx_ChatRoom::nextSlot() {
    const auto capacity = static_cast<std::size_t>(std::max(1, messageBufferLenght));
    if (ring_.size() != capacity) {
        // The length changed: keep the newest lines that still fit, oldest first.
        std::vector<std::string> kept;
        for (std::size_t i = count_ > capacity ? count_ - capacity : 0; i < count_; ++i)
            kept.push_back(Message(i));
        kept.resize(capacity);
        count_ = std::min(count_, capacity);
        ring_ = std::move(kept);
        head_ = 0;
    }
    // While there is room, the slot after the newest line is used: head 0 and count 2 give slot 2,
    // and the count becomes 3.
    if (count_ < capacity) return ring_[(head_ + count_++) % capacity];
    std::string& oldest = ring_[head_];
    // In a full ring of 7 with head 0, slot 0 is reused and the head moves to 1, which makes slot
    // 0 the newest line.
    head_ = (head_ + 1) % capacity;
    return oldest;
}

// `i` counts from the oldest line and must be below MessageCount(); it is not checked here.
const std::string& kx_ChatRoom::Message(std::size_t i) const {
    return ring_[(head_ + i) % ring_.size()];
}

void kx_ChatRoom::AddChatLocally(std::string_view newLine) { nextSlot().assign(newLine); }

void kx_ChatRoom::Refresh() {
    shown_.clear();
    for (std::size_t i = 0; i < count_; ++i) {
        shown_ += Message(i);
        shown_ += '\n';
    }
    if (auto* t = chatText.get()) t->setText(shown_);
}

void kx_ChatRoom::showLines() {
    // Drops the pending hide so the time runs from the latest message: with 5 seconds, lines at 0
    // and 4 seconds begin to fade at 9.
    CancelInvoke("HideChat");
    if (engine::ui::Text* t = chatText.get()) {
        engine::Handle<engine::ui::Text> text(t);
        // Starts from the present alpha, so a message arriving during the fade-out brightens the
        // text from where it is instead of blinking.
        engine::Fades::of(world()).value(this, kFadeChannel, t->color.a, 1.0f, fadeInSeconds, true,
                                         [text](float a) {
                                             if (auto* x = text.get()) x->color.a = a;
                                         });
    }
    Invoke(
        "HideChat", [this] { HideChat(); }, showSeconds);
}

// Only the alpha changes. The ring and the text stay, so the next message brings the earlier lines
// back with it.
void kx_ChatRoom::HideChat() {
    engine::ui::Text* t = chatText.get();
    if (!t) return;
    // The fade outlives this call, so it holds a handle and does nothing once the text object is
    // gone.
    engine::Handle<engine::ui::Text> text(t);
    engine::Fades::of(world()).value(this, kFadeChannel, t->color.a, 0.0f, fadeOutSeconds, true,
                                     [text](float a) {
                                         if (auto* x = text.get()) x->color.a = a;
                                     });
}
