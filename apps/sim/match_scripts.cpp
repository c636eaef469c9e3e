// The play script of korvo-sim match and its scenarios.
//
// [SECTION] play: kills, input, flag runs, rounds
// [SECTION] scenarios: vote, afk, forged, latejoin
#include "apps/sim/match_scripts.h"

#include <algorithm>
#include <cmath>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_capture_of_flag.h"
#include "match/kx_flag_point.h"
#include "match/kx_game_finish.h"
#include "match/kx_game_manager.h"
#include "match/kx_gun_race.h"
#include "match/kx_kick_votation.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_room_menu_hud.h"
#include "match/match_probe.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/net/views/network_view.h"
#include "player/body_hit_box.h"
#include "player/damage_data.h"
#include "player/kx_body_part.h"
#include "player/kx_player_health_manager.h"

namespace sim::match {

namespace {

using Client = MatchTable::Client;

// Tells whether this client can act right now: still at the table, in the room, and with a living
// player of its own. Code that later uses LocalPlayer without checking it, such as dealKill,
// relies on this having been true in the same frame.
bool playing(Client& c) {
    if (c.left || !c.net() || !c.net()->inRoom()) return false;
    return c.in([] {
        kx_GameManager* m = kx_GameManager::Instance();
        return m && m->LocalPlayer && m->isLocalAlive();
    });
}

// The shooter's copy of that player's object, when it can be hit.
kx_PlayerHealthManager* copyOf(Client& shooter, const std::string& nick) {
    // Looks the player up by object name among the shooter's own world objects. Objects with a
    // parent are passed over, so a child that happens to share the nick never matches, and so are
    // objects already being destroyed. The dead and the spawn-protected are skipped too. The
    // pointer belongs to the shooter's world and is meant for use at once, not for keeping across
    // frames.
    for (const auto& go : shooter.world->objects()) {
        if (go->isDestroying() || go->name() != nick || go->transform().parent()) continue;
        auto* health = go->GetComponent<kx_PlayerHealthManager>();
        if (health && !health->isDead && health->health > 0 && !health->isProtectionEnable())
            return health;
    }
    return nullptr;
}

// In gun race the kill is made with the gun the shooter's own race object reports. If there is no
// race object yet, the lambda gives -1 and the choice falls through to a random gun.
int gunFor(MatchTable& t, Client& shooter) {
    if (t.options().mode == GameMode::GR)
        if (int gun = shooter.in([] {
                const kx_GunRace* race = kx_GunRace::Instance();
                return race ? race->GetCurrentGun() : -1;
            });
            gun >= 0)
            return gun;
    // A random entry of the default gun order, drawn from the table's seeded generator. An empty
    // order gives gun 0, which also keeps the modulo from dividing by zero.
    const std::vector<int> guns = shooter.in([] { return kx_GunRace::DefaultOrder(); });
    return guns.empty() ? 0 : guns[t.rng()() % guns.size()];
}

// Fills in the damage as the shooter's client would and applies it to that client's copy of the
// victim, all inside the shooter's world. LocalPlayer is used unchecked, so the shooter must have
// passed playing() in this frame.
void dealKill(Client& shooter, kx_PlayerHealthManager& victim, bool headshot, int gun) {
    shooter.in([&] {
        kx_GameManager* m = kx_GameManager::Instance();
        DamageData d;
        d.From = shooter.nick;
        d.Cause = DamageCause::Player;
        d.GunID = gun;
        d.Direction = m->LocalPlayer->transform().position();
        d.KorvoActor = m->LocalActor;
        if (const net::NetworkView* v = m->LocalActor.ActorView.get()) d.ActorViewID = v->viewID();
        d.Actor = net::PlayerRef{shooter.net()->localActor()};
        // A headshot goes through the body part whose hit box is the head, so that the part's own
        // multiplier applies.
        if (headshot)
            for (kx_BodyPart* part : victim.gameObject().GetComponentsInChildren<kx_BodyPart>(true))
                if (const BodyHitBox* box = part->HitBox();
                    box && box->Bone == physics::HumanBone::Head) {
                    d.Damage = 30;  // the head's multiplier makes it deadly
                    part->ReceiveDamage(d);
                    return;
                }
        // Reached for body kills, and also when a headshot was asked for but no part with a head
        // box was found. The damage is then large enough by itself, applied straight to the health
        // manager.
        d.Damage = 300;
        victim.GetDamage(d);
    });
}

// Moves the client's own player in its own world; a client without a spawned player is left alone.
void setPosition(Client& c, engine::Vector3 at) {
    c.in([&] {
        if (kx_GameManager* m = kx_GameManager::Instance(); m && m->LocalPlayer)
            m->LocalPlayer->transform().setPosition(at);
    });
}

}  // namespace

// [SECTION] play

bool MatchScript::kill(MatchTable& t) {
    // Only clients that can act now take part, as shooter or as victim. Returning false at any
    // step tells Frame that nothing happened, so that it tries again soon.
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (playing(t.client(i))) live.push_back(i);
    if (live.size() < 2) return false;
    // In gun race the first player is put in place of this draw two times out of three. With four
    // live players it shoots 2/3 + 1/3 * 1/4 = 3/4 of the time.
    std::size_t shooter = live[t.rng()() % live.size()];
    // Gun race needs one player through every gun: the first player shoots most.
    if (t.options().mode == GameMode::GR && playing(t.client(0)) && t.rng()() % 3 != 0) shooter = 0;
    // Victims are collected as seen by the shooter: a player counts only if the shooter's world
    // holds a copy of it that can be hit, whatever the victim's own world says.
    std::vector<std::pair<std::size_t, kx_PlayerHealthManager*>> targets;
    for (std::size_t v : live) {
        if (v == shooter) continue;
        // Team::All means there are no sides, so everybody else is an enemy. Otherwise players of
        // the shooter's team are left out.
        const Team mine = t.teamOf(shooter);
        if (mine != Team::All && t.teamOf(v) == mine) continue;
        if (kx_PlayerHealthManager* copy = copyOf(t.client(shooter), t.client(v).nick))
            targets.emplace_back(v, copy);
    }
    if (targets.empty()) return false;
    auto [victim, copy] = targets[t.rng()() % targets.size()];
    (void)victim;
    // One kill in three is tried as a headshot.
    dealKill(t.client(shooter), *copy, t.rng()() % 3 == 0, gunFor(t, t.client(shooter)));
    return true;
}

// Gives each client that is not in the idle set a small mouse movement every five seconds.
// nextInput_ starts at 0, so the first movement comes on the first frame.
void MatchScript::keepBusy(MatchTable& t) {
    if (t.time() < nextInput_) return;
    nextInput_ = t.time() + 5.0;
    for (auto& c : t.clients())
        if (!c->left && !idle.count(c->nick))
            engine::Input::of(*c->world).scripted().mouseMove({3, 1});
}

// Looks for a flag move about once a second, starting at nextRun_'s initial 20 seconds. At most
// one player is moved per pass, the lowest index that qualifies.
void MatchScript::flagRun(MatchTable& t) {
    if (t.options().mode != GameMode::CTF || t.time() < nextRun_) return;
    nextRun_ = t.time() + 1.0;
    // A runner takes the other team's flag at its home, then brings it to its own.
    for (std::size_t i = 0; i < t.size(); ++i) {
        Client& c = t.client(i);
        if (!playing(c)) continue;
        const Team own = t.teamOf(i);
        // The flags are read from this client's own world, so carrier and home state are what this
        // player sees.
        auto flags = c.in([&] {
            const kx_CaptureOfFlag* mode = kx_CaptureOfFlag::Instance();
            return mode ? std::pair{mode->Team1Flag.get(), mode->Team2Flag.get()}
                        : std::pair<kx_FlagPoint*, kx_FlagPoint*>{nullptr, nullptr};
        });
        kx_FlagPoint* mine = own == Team::Team1 ? flags.first : flags.second;
        kx_FlagPoint* theirs = own == Team::Team1 ? flags.second : flags.first;
        if (!mine || !theirs) return;
        const net::ActorNumber me = c.net()->localActor();
        // The carrier waits where it is until its own flag is home, and is then set down beside
        // it. The return ends the pass, so players later in the list do not start a run meanwhile.
        if (theirs->CarrierActor() == me) {
            if (mine->isHome()) setPosition(c, mine->m_HomePosition + engine::Vector3{0.5f, 1, 0});
            return;
        }
        // Each runner that could take the flag does so with a chance of one in four per pass,
        // which spreads the runs over players and time.
        if (theirs->isHome() && !theirs->isCarried() && t.rng()() % 4 == 0) {
            setPosition(c, theirs->m_HomePosition + engine::Vector3{0, 1, 0});
            c.in([&] { theirs->Touch(); });
            // Overrides the one-second wait set above. A flag taken at 20 seconds is therefore
            // carried home at 30 seconds at the earliest.
            nextRun_ = t.time() + 10.0;
            return;
        }
    }
}

// Puts players back in their team once a later round is running. It is called on every frame, so
// its conditions decide when it acts.
void MatchScript::rejoinAfterRound(MatchTable& t) {
    if (t.options().style != RoundStyle::Rounds) return;
    for (std::size_t i = 0; i < t.size(); ++i) {
        Client& c = t.client(i);
        if (c.left || !c.net()->inRoom()) continue;
        c.in([&] {
            kx_GameManager* m = kx_GameManager::Instance();
            kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
            kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance();
            // At least one round must have ended in this client's world, so the first spawn is
            // left to the normal flow. The remaining tests wait for the new round's clock and stop
            // a player that already has a body or a team from joining twice.
            const bool newRound =
                ::match::MatchProbe::Current().count(::match::ProbeKind::RoundEnd) > 0;
            if (m && clock && hud && newRound && !clock->isFinish && !m->LocalPlayer &&
                !hud->Hud().inTeam)
                hud->JoinTeam(t.teamOf(i));
        });
    }
}

// Departures are marked first, because everything below skips clients by their left flag. A client
// counts as gone only when it is both out of the room and back in the menu scene. This part runs
// even when scriptedPlay is off, since the autopilots and Done read the flag too.
void MatchScript::Frame(MatchTable& t) {
    for (auto& c : t.clients())
        if (!c->left && c->net() && !c->net()->inRoom() &&
            c->world->scenes().activeSceneName() == "MainMenu")
            c->left = true;
    if (!scriptedPlay) return;
    keepBusy(t);
    rejoinAfterRound(t);
    // Nobody plays on between a round's end and the next round.
    const bool roundOver = !t.client(0).left && t.client(0).in([] {
        const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
        return clock && clock->isFinish;
    });
    // Input and rejoining have already run by now, so a finished round holds back only flag runs
    // and kills. The first client's clock decides; once that client has left, nothing is held
    // back.
    if (roundOver) return;
    flagRun(t);
    if (t.time() >= nextKill_) {
        // Spreads about four kills per goal point, plus two, over the match time, within 1.5 to 5
        // seconds. With a goal of 10 and 120 seconds this is 120 / 42, about 2.9 seconds; with 300
        // seconds it is 7.1, cut to 5. A failed attempt is repeated after half a second instead.
        const double every = std::clamp(t.options().time / (t.options().goal * 4.0 + 2), 1.5, 5.0);
        nextKill_ = t.time() + (kill(t) ? every : 0.5);
    }
}

// Every client still at the table must agree that the match is over; those that left are not
// asked. If nobody is left the answer stays false.
bool MatchScript::Done(MatchTable& t) {
    std::size_t present = 0, over = 0;
    for (auto& c : t.clients()) {
        if (c->left) continue;
        ++present;
        over += c->in([&] {
            // A single match is over when the client shows its summary.
            if (t.options().style == RoundStyle::OneMacht) {
                const kx_GameFinish* summary = kx_GameFinish::Instance();
                return summary && summary->isShown();
            }
            // With rounds, the count of ended rounds must be reached and the clock must be running
            // again. For two rounds, the run therefore ends just after the third has begun, not on
            // the second round's end screen.
            const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
            const auto rounds = ::match::MatchProbe::Current().count(::match::ProbeKind::RoundEnd);
            return rounds >= static_cast<std::size_t>(t.options().rounds) && clock &&
                   !clock->isFinish;
        });
    }
    return present > 0 && over == present;
}

// [SECTION] scenarios

namespace {

// A vote to kick the last player: the second asks, the others say yes.
class VoteScript final : public MatchScript {
  public:
    void Frame(MatchTable& t) override {
        MatchScript::Frame(t);
        // Needs an asker, a target and at least one more voter, and waits 25 seconds so that the
        // match is under way.
        if (t.size() < 3 || t.time() < 25.0 || done_) return;
        Client& by = t.client(1);
        Client& target = t.client(t.size() - 1);
        if (!asked_) {
            asked_ = true;
            by.in([&] {
                // The target is looked up in the asker's own room by actor number, since each
                // client has its own player objects.
                kx_KickVotation::Instance()->RequestKick(
                    by.net()->room()->player(target.net()->localActor()));
            });
            say(t, by.nick + " asks to kick " + target.nick);
            return;
        }
        // The bound leaves out the last client, which is the target. The asker is included and
        // votes like the others. A voter whose vote window is not open yet is passed over and
        // tried again on later frames.
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            Client& voter = t.client(i);
            if (voted_.count(i) || voter.left) continue;
            const bool open = voter.in([] { return kx_KickVotation::Instance()->IsOpen; });
            if (!open) continue;
            engine::Input::of(*voter.world).scripted().tap(engine::KeyCode::F1);
            voted_.insert(i);
            return;  // one vote per frame
        }
        // Success needs every client but the target to have voted, three votes at a table of four,
        // and the target to be out of the room.
        if (voted_.size() + 1 >= t.size() && (target.left || !target.net()->inRoom())) {
            done_ = true;
            say(t, target.nick + " was voted out and is back in the lobby");
        }
    }
    bool Done(MatchTable& t) override {
        const bool over = MatchScript::Done(t);
        // The match runs to its normal end either way; a kick that never came is recorded only
        // then.
        if (over && !done_) failure = "the vote did not kick";
        return over;
    }

  private:
    bool asked_ = false, done_ = false;
    std::set<std::size_t> voted_;
};

// The last player stops touching anything and is taken out by the idle kick.
class AfkScript final : public MatchScript {
  public:
    // Being in the idle set stops the mouse movements of keepBusy for this player. The set does
    // not affect kill or flagRun.
    void Begin(MatchTable& t) override { idle.insert(t.client(t.size() - 1).nick); }
    void Frame(MatchTable& t) override {
        MatchScript::Frame(t);
        Client& c = t.client(t.size() - 1);
        // The base Frame above sets the left flag, so the departure is reported in the same frame
        // it is noticed.
        if (!said_ && c.left) {
            said_ = true;
            say(t, c.nick + " was idle: kicked back to the lobby");
        }
    }
    bool Done(MatchTable& t) override {
        const bool over = MatchScript::Done(t);
        if (over && !said_) failure = "the idle player was not kicked";
        return over;
    }

  private:
    bool said_ = false;
};

// The second player sends what only the master, or someone else, may send.
class ForgedScript final : public MatchScript {
  public:
    void Frame(MatchTable& t) override {
        MatchScript::Frame(t);
        // The forger is the second client, and the forged messages name the first and third, so
        // three are needed.
        if (t.size() < 3) return;
        Client& forger = t.client(1);
        if (!sent_ && t.time() >= 30.0) {
            sent_ = true;
            sentAt_ = t.time();
            // All the forgeries go out together from the forger's world, addressed to the others,
            // so the checks below look at every client except the sender.
            forger.in([&] {
                kx_GameManager* m = kx_GameManager::Instance();
                m->View()->RPC("RPCMatchState", net::RpcTarget::Others,
                               static_cast<int>(MatchState::Finishing));
                m->View()->RPC("RPCSyncGame", net::RpcTarget::Others,
                               static_cast<int>(MatchState::Waiting));
                kx_MatchTimeManager::Instance()->gameObject().GetComponent<net::NetworkView>()->RPC(
                    "RpcCountDown", net::RpcTarget::Others, 0);
                // The sender is neither the killer nor the killed, nor the player named in the
                // highlight; that mismatch is what the receivers must notice.
                const std::string a = t.client(0).nick, c = t.client(2).nick;
                kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent,
                                                    {{"mt", 0},
                                                     {"killer", a},
                                                     {"killed", c},
                                                     {"gunid", 0},
                                                     {"team", 1},
                                                     {"headshot", true}});
                kx_NexoNetwork::SendDataOverNetwork(
                    PropertiesKeys::KillFeedEvent,
                    {{"mt", 1}, {"killer", a}, {"message", "Has capture Flag"}, {"team", 1}});
                kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::VoteEvent,
                                                    {{"type", 2}, {"kick", true}});
            });
            return;
        }
        // One second of table time lets the messages arrive and be logged before the logs are
        // read.
        if (sent_ && !reported_ && t.time() >= sentAt_ + 1.0) {
            reported_ = true;
            // Each pair is a label for the report and the text looked for in the receivers'
            // warnings. Rewording one of those warnings in the game makes this check fail, so the
            // two must change together.
            const char* forgeries[][2] = {
                {"the match state", "Ignored \"RPCMatchState\""},
                {"a game sync", "Ignored \"RPCSyncGame\""},
                {"the countdown", "Ignored \"RpcCountDown\""},
                {"another player's kill", "a kill can only be told by its killer or victim"},
                {"another player's highlight", "a highlight must carry the sender's own name"},
                {"the vote's end", "Ignored the vote's end"},
            };
            // A forgery passes only if every other client still present logged its warning: with
            // four players the line should read 3/3. If several fail, failure keeps the last one.
            for (auto& [what, warning] : forgeries) {
                int ignored = 0, others = 0;
                for (std::size_t i = 0; i < t.size(); ++i) {
                    if (i == 1 || t.client(i).left) continue;
                    ++others;
                    ignored +=
                        t.client(i).world->log().contains(engine::LogLevel::Warning, warning);
                }
                say(t, "forged by " + forger.nick + ": " + what + ", ignored on " +
                           std::to_string(ignored) + "/" + std::to_string(others));
                if (ignored != others) failure = std::string("a forged ") + what + " was taken";
            }
        }
    }

  private:
    bool sent_ = false, reported_ = false;
    double sentAt_ = 0;
};

// The last player enters a third into the round: it must see the state and clock the
// others see.
class LateJoinScript final : public MatchScript {
  public:
    // Keeps one client back at the start, which Frame adds later.
    int HeldBack() const override { return 1; }
    void Frame(MatchTable& t) override {
        MatchScript::Frame(t);
        const double joinAt = t.options().time / 3.0;
        if (!joined_ && t.time() >= joinAt) {
            joined_ = true;
            // The next free name: with three clients seated, index 3 gives "Dan". The table must
            // hold fewer clients than there are names.
            const std::string nick = ClientNames()[t.size()];
            std::string error;
            MatchTable::Client& c = t.Add(nick);
            // Enter steps the whole table while it waits, so time passes inside this call. That is
            // why checkAt_ is computed afterwards. On failure it stays 0 and the comparison below
            // never runs.
            if (!t.Enter(c, error)) {
                failure = error;
                return;
            }
            say(t, nick + " joins the running match");
            checkAt_ = t.time() + 3.0;
            return;
        }
        if (joined_ && !checked_ && checkAt_ > 0 && t.time() >= checkAt_) {
            // Read the clocks mid-second: a few milliseconds apart never straddle a change.
            const float left =
                t.client(0).in([] { return kx_MatchTimeManager::Instance()->CurrentTime; });
            const float fraction = left - std::floor(left);
            // Returns without setting checked_, so the next frame tries again. With 87.45 seconds
            // left the clocks are compared; with 87.9 the check waits.
            if (fraction < 0.3f || fraction > 0.7f) return;
            checked_ = true;
            Client& late = t.client(t.size() - 1);
            // What one client shows, as a single text: its match state and its formatted clock.
            // Comparing the texts tests what players would see rather than the raw time.
            auto view = [](Client& c) {
                return c.in([] {
                    const kx_GameManager* m = kx_GameManager::Instance();
                    const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
                    return std::string(enumName(m->GameMatchState)) + ", clock " +
                           clock->TimeText();
                });
            };
            const std::string seen = view(late);
            // The late joiner is counted among those present, so full agreement at a table of four
            // reads 4/4.
            int same = 0, present = 0;
            for (auto& c : t.clients())
                if (!c->left) {
                    ++present;
                    same += view(*c) == seen;
                }
            say(t, late.nick + " sees " + seen + " as on " + std::to_string(same) + "/" +
                       std::to_string(present));
            if (same != present) failure = "the late joiner sees another state or clock";
        }
    }

  private:
    bool joined_ = false, checked_ = false;
    double checkAt_ = 0;
};

}  // namespace

// Built on the first call and returned by reference, so other code can add its own scenarios
// before MakeScript looks them up.
std::map<std::string, ScriptFactory>& Scenarios() {
    static std::map<std::string, ScriptFactory> all = {
        {"", [] { return std::make_unique<MatchScript>(); }},
        {"vote", [] { return std::make_unique<VoteScript>(); }},
        {"afk", [] { return std::make_unique<AfkScript>(); }},
        {"forged", [] { return std::make_unique<ForgedScript>(); }},
        {"latejoin", [] { return std::make_unique<LateJoinScript>(); }},
    };
    return all;
}

// Makes a fresh script on each call, so no state carries over between runs. An unknown name gives
// null, which the caller must check.
std::unique_ptr<MatchScript> MakeScript(const std::string& scenario) {
    auto it = Scenarios().find(scenario);
    return it == Scenarios().end() ? nullptr : it->second();
}

}  // namespace sim::match
