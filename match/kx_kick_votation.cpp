// The kick vote: requests, checked receipt of its messages, the master's one decision.
#include "match/kx_kick_votation.h"

#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "core/properties_keys.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "match/sender_check.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

namespace {

// Carries a kick vote over one network event: tables are sent for the start, a vote and the end,
// and OnNetworkReceived sorts them by their type. Sending opens nothing and counts nothing; the
// shared vote state moves when a message is received. Each client keeps its own tally, but only
// the master decides, by the votes or by the time limit, and its end message closes the vote. The
// window class further down shows this state and hands the player's request to the vote.
constexpr const char* kWhat = "a kick vote message";

net::Client* client() { return kx_NexoNetwork::NexoClient(); }
const net::Room* room() {
    net::Client* c = client();
    return c ? c->room() : nullptr;
}
int playerCount() {
    const net::Room* r = room();
    return r ? static_cast<int>(r->playerCount()) : 0;
}
net::ActorNumber localActor() {
    net::Client* c = client();
    return c ? c->localActor() : net::kNoActor;
}
bool isMaster() {
    net::Client* c = client();
    return c && c->isMasterClient();
}
// A message without a sender number counts as the local client's own, so the checks against "by",
// the target and earlier voters work for it too.
net::ActorNumber senderOf(const net::MessageInfo& info) {
    return info.sender != net::kNoActor ? info.sender : localActor();
}
const net::PlayerRef* playerRef(const net::NetTable& t, const char* key) {
    const net::NetValue* v = net::find(t, key);
    return v ? v->get<net::PlayerRef>() : nullptr;
}
// Returns whether a bool was found and writes `out` only then, so a missing value is not taken for
// a no.
bool flag(const net::NetTable& t, const char* key, bool& out) {
    const net::NetValue* v = net::find(t, key);
    const bool* b = v ? v->get<bool>() : nullptr;
    if (b) out = *b;
    return b != nullptr;
}
void send(const net::NetTable& t) {
    kx_Korvo::Network::SendNetworkCall(PropertiesKeys::VoteEvent, t);
}
}  // namespace

void kx_KickVotation::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    if (!UI) UI = kx_KickVotationUI::Instance();
}

void kx_KickVotation::OnEnable() {
    kx_Behaviour::OnEnable();
    // Guards against binding the three callbacks twice, which would handle each message more than
    // once.
    if (subscribed_) return;
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
        facade->AddCallback(
            PropertiesKeys::VoteEvent,
            kx_NexoNetwork::EventCallback::Bind<&kx_KickVotation::OnNetworkReceived>(this));
    kx_NexoCallbacks::PlayerLeftRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_KickVotation::onPlayerLeft>(this);
    kx_NexoCallbacks::MasterClientSwitched +=
        kx_Delegate<const net::Player&>::Bind<&kx_KickVotation::onMasterSwitched>(this);
    subscribed_ = true;
}

void kx_KickVotation::OnDisable() {
    kx_Behaviour::OnDisable();
    if (!subscribed_) return;
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
        facade->RemoveCallback(
            kx_NexoNetwork::EventCallback::Bind<&kx_KickVotation::OnNetworkReceived>(this));
    kx_NexoCallbacks::PlayerLeftRoom -=
        kx_Delegate<const net::Player&>::Bind<&kx_KickVotation::onPlayerLeft>(this);
    kx_NexoCallbacks::MasterClientSwitched -=
        kx_Delegate<const net::Player&>::Bind<&kx_KickVotation::onMasterSwitched>(this);
    subscribed_ = false;
}

void kx_KickVotation::OnDestroy() {
    // The callbacks are bound to this object, so they must be gone before it is; if it was
    // disabled earlier, subscribed_ makes the removal a no-op.
    OnDisable();
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

// Only sends the request. IsOpen and the target are set in onVoteStart, when the start message is
// received.
void kx_KickVotation::RequestKick(const net::Player* player) {
    if (!player || IsOpen) return;
    // The target has no vote, so a room of 3 leaves two voters, the least a vote may start with.
    if (playerCount() < 3) {
        engine::Log::Info("there are not enough players.");
        return;
    }
    if (player->actorNumber == localActor()) {
        engine::Log::Info("You can not send a vote for yourself.");
        return;
    }
    send({{"type", static_cast<int>(CallType::VoteStart)},
          {"player", net::PlayerRef{player->actorNumber}},
          {"by", net::PlayerRef{localActor()}}});
}

void kx_KickVotation::SendVote(bool yes) {
    send({{"type", static_cast<int>(CallType::Vote)}, {"vote", yes}});
    // The player's choice is confirmed on screen at once, but the counts wait for onVote.
    if (kx_KickVotationUI* ui = UI.get()) ui->OnSendLocalVote(yes);
}

void kx_KickVotation::OnUpdate() {
    if (!IsOpen) return;
    // Only the master ends a vote on time. Without closeSent_ it would send the end again on each
    // update until its own message closed the vote.
    if (isMaster() && !closeSent_ && engine::Time::timeAsDouble() - openedAt_ > kVoteSeconds) {
        close(false);
        return;
    }
    // The target may not vote, and Voted stops a second key press from sending another vote.
    if (isAgainMy || Voted || !TargetPlayer) return;
    if (engine::Input::GetKeyDown(YesKey)) {
        SendVote(true);
        Voted = true;
    } else if (engine::Input::GetKeyDown(NoKey)) {
        SendVote(false);
        Voted = true;
    }
}

void kx_KickVotation::OnNetworkReceived(const net::NetTable& data, const net::MessageInfo& info) {
    const net::NetValue* type = net::find(data, "type");
    // A missing type, or one that is not a 32-bit integer, becomes -1 and ends in the refusal
    // below.
    const int t = type && type->is<std::int32_t>() ? type->asInt() : -1;
    switch (t) {
        case static_cast<int>(CallType::VoteStart):
            return onVoteStart(data, info);
        case static_cast<int>(CallType::Vote):
            return onVote(data, info);
        case static_cast<int>(CallType::VoteEnd):
            return onVoteEnd(data, info);
        default:
            match::WarnRefused(kWhat, info, "its \"type\" is missing or unknown");
    }
}

void kx_KickVotation::onVoteStart(const net::NetTable& data, const net::MessageInfo& info) {
    // A start that arrives during a vote is dropped, so the running target and counts are kept.
    if (IsOpen) return;
    const net::PlayerRef* target = playerRef(data, "player");
    const net::PlayerRef* by = playerRef(data, "by");
    const net::Room* r = room();
    if (!target || !by || !r)
        return match::WarnRefused(kWhat, info, "\"player\" or \"by\" is missing");
    const net::ActorNumber sender = senderOf(info);
    // Checked again here: a client may send what its own screen would not.
    if (by->actor != sender) return match::WarnRefused(kWhat, info, "\"by\" must be its sender");
    if (target->actor == sender)
        return match::WarnRefused(kWhat, info, "nobody votes on themselves");
    if (playerCount() < 3) return match::WarnRefused(kWhat, info, "there are not enough players");
    const net::Player* targetPlayer = r->player(target->actor);
    const net::Player* byPlayer = r->player(by->actor);
    if (!targetPlayer || !byPlayer)
        return match::WarnRefused(kWhat, info, "no such player in the room");
    TargetPlayer = *targetPlayer;
    YesCount = NoCount = 0;
    Voted = false;
    // Everyone but the target: a room of 6 gives 5 voters.
    AllVoters = playerCount() - 1;
    isAgainMy = target->actor == localActor();
    // Without this, whoever voted in the last vote would be refused in this one.
    voters_.clear();
    openedAt_ = engine::Time::timeAsDouble();
    closeSent_ = false;
    if (kx_KickVotationUI* ui = UI.get()) ui->OpenVotatation(*targetPlayer, *byPlayer);
    IsOpen = true;
}

void kx_KickVotation::onVote(const net::NetTable& data, const net::MessageInfo& info) {
    if (!IsOpen || !TargetPlayer) return;
    bool yes = false;
    if (!flag(data, "vote", yes)) return match::WarnRefused(kWhat, info, "\"vote\" is missing");
    const net::ActorNumber sender = senderOf(info);
    if (sender == TargetPlayer->actorNumber)
        return match::WarnRefused(kWhat, info, "the target does not vote");
    // insert reports false for an actor already in the set, so a repeated vote is refused before
    // it can reach the counts.
    if (!voters_.insert(sender).second)
        return match::WarnRefused(kWhat, info, "one vote per player");
    (yes ? YesCount : NoCount) += 1;
    if (kx_KickVotationUI* ui = UI.get()) ui->OnReceiveVote(YesCount, NoCount);
    if (isMaster()) decide();
}

void kx_KickVotation::onVoteEnd(const net::NetTable& data, const net::MessageInfo& info) {
    if (!match::AcceptFromMaster(info, "the vote's end")) return;
    bool kick = false;
    if (!flag(data, "kick", kick)) return match::WarnRefused(kWhat, info, "\"kick\" is missing");
    // An end can come after the vote has closed here, for example when the target left first; it
    // must not show a second result.
    if (!IsOpen) return;
    IsOpen = false;
    Voted = true;
    TargetPlayer.reset();
    if (kx_KickVotationUI* ui = UI.get()) ui->OnFinish(kick);
}

// Called after each vote, when a player leaves and when the master changes. It ends the vote as
// soon as the result is certain and otherwise leaves it open.
void kx_KickVotation::decide() {
    if (closeSent_ || !IsOpen || !TargetPlayer) return;
    if (YesCount >= YesNeeded()) {
        // The target is looked up again because it may have left since the vote opened; the end is
        // sent either way.
        if (const net::Room* r = room())
            if (const net::Player* target = r->player(TargetPlayer->actorNumber))
                kx_NexoNetwork::KickPlayer(*target);
        close(true);
        return;
    }
    // The yes votes still possible: players present, not the target, not yet voted.
    int remaining = 0;
    if (const net::Room* r = room())
        for (const auto& [actor, p] : r->players)
            if (!p.isInactive && actor != TargetPlayer->actorNumber && !voters_.count(actor))
                ++remaining;
    // If 3 yes votes are needed, 1 yes with 1 voter remaining can reach only 2, so the vote fails
    // now instead of waiting for the time limit.
    if (YesCount + remaining < YesNeeded()) close(false);
}

// Marks the end as sent but leaves IsOpen alone: the master's vote closes in onVoteEnd like
// everyone else's.
void kx_KickVotation::close(bool kick) {
    closeSent_ = true;
    send({{"type", static_cast<int>(CallType::VoteEnd)}, {"kick", kick}});
}

void kx_KickVotation::onPlayerLeft(const net::Player& player) {
    if (!IsOpen || !TargetPlayer) return;
    if (player.actorNumber == TargetPlayer->actorNumber) {
        // The target is gone: the vote ends here with it out of the room; the master's end
        // still goes out once, for the record.
        const bool master = isMaster() && !closeSent_;
        IsOpen = false;
        Voted = true;
        TargetPlayer.reset();
        // A target that leaves by itself is shown with the same result as one that was kicked.
        if (kx_KickVotationUI* ui = UI.get()) ui->OnFinish(true);
        if (master) close(true);
        return;
    }
    // One voter fewer may put the needed yes votes out of reach, so the result is worked out
    // again. A vote the leaver already cast stays counted.
    if (isMaster()) decide();
}

// If the votes do not settle it yet, the time limit still holds, since each client noted openedAt_
// when the vote opened and OnUpdate now acts for the new master.
void kx_KickVotation::onMasterSwitched(const net::Player& newMaster) {
    // A vote the old master left open is decided by the new one.
    if (IsOpen && newMaster.actorNumber == localActor()) decide();
}

// [SECTION] the window

void kx_KickVotationUI::Awake() {
    ClaimInstance(*this);
    // A window that is already set is used as it is; otherwise one is built and left hidden until
    // a vote opens.
    if (Window) return;
    engine::GameObject& window = match::MatchPanel(world(), match::HudSpot::Misc, "Vote");
    Window = &window;
    TitleText = &match::PanelText(window, "Title");
    VotingText = &match::PanelText(window, "Voting");
    YesText = &match::PanelText(window, "Yes");
    NoText = &match::PanelText(window, "No");
    VoteConfirmation = &match::PanelText(window, "Confirmation");
    KeyInfoUI = &engine::ui::CreatePanel(window, "Keys");
    window.SetActive(false);
}

void kx_KickVotationUI::OnDestroy() { ReleaseInstance(*this); }

void kx_KickVotationUI::RequestVotation() {
    kx_UIReferences* hud = kx_UIReferences::Instance();
    // A KickManager that is set goes before the scene's instance. The score board pop-up closes
    // below even when no vote could be requested.
    kx_KickVotation* vote = KickManager ? KickManager.get() : kx_KickVotation::Instance();
    if (hud && vote && hud->PlayerPopUp) vote->RequestKick(&*hud->PlayerPopUp);
    if (hud) hud->OpenScoreboardPopUp(false, nullptr);
}

void kx_KickVotationUI::OpenVotatation(const net::Player& target, const net::Player& by) {
    // A new vote can open within the 3 seconds after the last one; the pending Hide would then
    // close its window.
    CancelInvoke("Hide");
    // Kept for OnFinish, which runs after the vote has already reset its TargetPlayer.
    CacheTargetName = target.nickName;
    if (auto* t = TitleText.get())
        t->setText(engine::Format(kx_GameTexts::VoteBy, PeerName(by.nickName)));
    if (auto* t = VotingText.get())
        t->setText(engine::Format(kx_GameTexts::KickQuestion, PeerName(target.nickName)));
    OnReceiveVote(0, 0);
    if (auto* t = VoteConfirmation.get()) t->setText({});
    // The target gets no key hints, because its key presses are ignored.
    if (auto* k = KeyInfoUI.get()) k->SetActive(target.actorNumber != localActor());
    if (auto* w = Window.get()) w->SetActive(true);
    if (auto* t = VotingText.get())
        match::MatchProbe::Current().Record(match::ProbeKind::Vote, target.nickName,
                                            t->shownText());
}

void kx_KickVotationUI::OnSendLocalVote(bool yes) {
    if (auto* t = VoteConfirmation.get())
        t->setText(engine::Format(kx_GameTexts::YouVote,
                                  yes ? "<color=green>YES</color>" : "<color=red>NO</color>"));
    // The hints go once a vote is cast, as a player has only one.
    if (auto* k = KeyInfoUI.get()) k->SetActive(false);
}

void kx_KickVotationUI::OnReceiveVote(int yes, int no) {
    if (auto* t = YesText.get()) t->setText(std::to_string(yes));
    if (auto* t = NoText.get()) t->setText(std::to_string(no));
}

void kx_KickVotationUI::OnFinish(bool kicked) {
    const std::string text =
        engine::Format(kicked ? kx_GameTexts::KickConfirmation : kx_GameTexts::KickFailed,
                       PeerName(CacheTargetName));
    if (auto* t = VoteConfirmation.get()) t->setText(text);
    if (auto* k = KeyInfoUI.get()) k->SetActive(false);
    if (auto* t = VoteConfirmation.get())
        match::MatchProbe::Current().Record(match::ProbeKind::Vote, CacheTargetName, t->shownText(),
                                            kicked ? 1 : 0);
    // The window stays up 3 seconds so that the result can be read.
    Invoke(
        "Hide", [this] { Hide(); }, 3.0f);
}

void kx_KickVotationUI::Hide() {
    if (auto* w = Window.get()) w->SetActive(false);
}

// Also false when there is no window.
bool kx_KickVotationUI::isShown() const {
    const engine::GameObject* w = Window.get();
    return w && w->activeSelf();
}
