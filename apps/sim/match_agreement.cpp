// The agreement checker: the clients' displays lined up by match time and counted.
#include "apps/sim/match_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "match/kx_match_time_manager.h"
#include "match/match_probe.h"

namespace sim::match {

namespace {

using ::match::ProbeEvent;
using ::match::ProbeKind;

// A client is counted for what happened a second after it came and a second before it went.
constexpr double kGrace = 1.0;

std::string modeText(GameMode m) { return std::string(enumName(m)); }

// " + N bots": the slots of a room with bots that no client holds.
std::string botsText(const MatchOptions& o) {
    if (!o.bots) return {};
    const bool teams = o.mode != GameMode::FFA && o.mode != GameMode::GR;
    const int slots = teams ? (o.size > 1 ? o.size / 2 * 2 : 0) : o.size;
    return " + " + std::to_string(std::max(0, slots - o.clients)) + " bots";
}

const char* label(ProbeKind k) {
    switch (k) {
        case ProbeKind::Feed:
            return "feed";
        case ProbeKind::Score:
            return "score";
        case ProbeKind::Winner:
            return "round";
        case ProbeKind::Vote:
            return "vote";
        default:
            return "";
    }
}

}  // namespace

std::string AgreementChecker::Stamp(double t) {
    if (t < 0) t = 0;
    const auto tenths = static_cast<long long>(std::floor(t * 10));
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%lld]", tenths / 600, (tenths / 10) % 60,
                  tenths % 10);
    return buf;
}

std::string AgreementChecker::Header(const MatchTable& t) const {
    const MatchOptions& o = t.options();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", o.time / 60, o.time % 60);
    return Stamp(0) + " room \"" + t.roomName() + "\" " + modeText(o.mode) + " goal " +
           std::to_string(o.goal) + " time " + time + " " +
           (o.style == RoundStyle::OneMacht ? "one match" : "rounds") + ", " +
           std::to_string(o.clients) + " clients" + botsText(o) +
           (o.scenario.empty() ? "" : ", " + o.scenario);
}

double AgreementChecker::matchTimeOfServer(std::uint32_t serverMs) const {
    return serverMs / 1000.0 - startServer_;
}

double AgreementChecker::matchTimeOfTable(double tableTime) const {
    return tableTime - startTable_;
}

void AgreementChecker::Sample(MatchTable& t) {
    for (auto& c : t.clients()) {
        auto [it, fresh] = presence_.try_emplace(c->nick);
        if (fresh) it->second.from = t.time();
        if (it->second.to > 1e17 && (c->left || !c->net() || !c->net()->inRoom()))
            it->second.to = t.time();
    }
    MatchTable::Client& master = t.client(0);
    if (master.left) return;
    const kx_MatchTimeManager* clock = master.in([] { return kx_MatchTimeManager::Instance(); });
    if (!clock) return;
    if (!started_) {
        if (!clock->Initialized) return;
        started_ = true;
        startServer_ = clock->m_serverTimeReference;
        startTable_ = t.time();
        return;
    }
    const double now = matchTimeOfTable(t.time());
    if (now < nextSample_ || clock->isFinish) return;
    // Mid-second: clients a few milliseconds apart never straddle the text's change.
    const float fraction = clock->CurrentTime - std::floor(clock->CurrentTime);
    if (fraction < 0.3f || fraction > 0.7f) return;
    nextSample_ += 30.0;
    std::map<std::string, int> seen;
    int present = 0;
    for (auto& c : t.clients()) {
        if (c->left || !c->net()->inRoom()) continue;
        ++present;
        ++seen[c->in([] { return kx_MatchTimeManager::Instance()->TimeText(); })];
    }
    auto best = std::max_element(seen.begin(), seen.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
    if (best == seen.end()) return;
    Observation o;
    o.matchTime = now;
    o.agreed = best->second == present;
    o.text = "clock " + best->first + " on " + std::to_string(best->second) + "/" +
             std::to_string(present);
    observations_.push_back(o);
}

void AgreementChecker::Finish(MatchTable& t, const std::vector<ScriptLine>& script) {
    // Each client's displays, the same text counted in order of its occurrences.
    struct Seen {
        double time;
        std::string nick;
    };
    std::map<std::pair<ProbeKind, std::string>, std::vector<std::vector<Seen>>> shown;
    std::vector<std::pair<ProbeKind, std::string>> order;
    // A client has come when its kill feed is up: its first row (its own join notice is
    // always one) is the moment it can see rows, wherever its presence was first sampled.
    // Join notices sent while the others still load the map are seen only by those already
    // in, so counting from the first sample would make a row of its own of each sight.
    for (auto& c : t.clients())
        for (const ProbeEvent& e : c->in([] { return ::match::MatchProbe::Current().events(); }))
            if (e.kind == ProbeKind::Feed && e.serverTime) {
                presence_[c->nick].from = matchTimeOfServer(*e.serverTime) + startTable_;
                break;
            }
    for (auto& c : t.clients()) {
        std::map<std::pair<ProbeKind, std::string>, std::size_t> count;
        std::string lastScore;
        for (const ProbeEvent& e : c->in([] { return ::match::MatchProbe::Current().events(); })) {
            if (e.kind == ProbeKind::Summary) {
                summaries_.push_back("summary " + e.actor + ": " + e.text);
                continue;
            }
            if (!*label(e.kind) || !e.serverTime) continue;
            // A score shown again unchanged is not a new display.
            if (e.kind == ProbeKind::Score) {
                if (e.text == lastScore) continue;
                lastScore = e.text;
            }
            const auto key = std::pair{e.kind, e.text};
            auto& occurrences = shown[key];
            // A kill feed row is an event: a client that came later counts its first sight of
            // a row after the rows of that text shown before it came (a bot killing the same
            // bot again reads the same). Scores and the like it is shown as they stand.
            auto [at, fresh] = count.try_emplace(key, 0);
            if (fresh && e.kind == ProbeKind::Feed)
                while (at->second < occurrences.size() && !occurrences[at->second].empty() &&
                       occurrences[at->second].front().time + startTable_ + kGrace <
                           presence_[c->nick].from)
                    ++at->second;
            std::size_t n = at->second++;
            if (occurrences.size() <= n) {
                occurrences.resize(n + 1);
                if (n == 0) order.push_back(key);
            }
            occurrences[n].push_back({matchTimeOfServer(*e.serverTime), c->nick});
        }
    }
    for (const auto& key : order) {
        const auto& occurrences = shown[key];
        for (const auto& seen : occurrences) {
            double at = 1e18;
            for (const Seen& s : seen) at = std::min(at, s.time);
            const double tableAt = at + startTable_;
            int present = 0;
            for (auto& [nick, p] : presence_)
                present += p.from + kGrace <= tableAt && p.to >= tableAt + kGrace;
            const int count = static_cast<int>(seen.size());
            Observation o;
            o.matchTime = at;
            o.agreed = count >= present;
            std::string text = key.second;
            std::replace(text.begin(), text.end(), '\n', ' ');
            o.text = std::string(label(key.first)) + ": " + text + "  (" + std::to_string(count) +
                     "/" + std::to_string(std::max(present, count)) + ")";
            observations_.push_back(o);
        }
    }
    for (const ScriptLine& l : script) {
        Observation o;
        o.matchTime = matchTimeOfTable(l.time);
        o.text = l.text;
        observations_.push_back(o);
    }
    std::stable_sort(
        observations_.begin(), observations_.end(),
        [](const Observation& a, const Observation& b) { return a.matchTime < b.matchTime; });
    for (const Observation& o : observations_)
        if (!o.agreed && firstDisagreement_.empty())
            firstDisagreement_ = Stamp(o.matchTime) + " " + o.text;
}

std::string AgreementChecker::FinalAgreement(
    MatchTable& t,
    const std::function<std::vector<std::string>(MatchTable::Client&)>& scoreboardOf) {
    struct Row {
        std::string text;
        double time;  // match seconds
    };
    struct Shown {
        MatchTable::Client* client;
        std::vector<Row> feed;
        std::string scores, winner;
        std::vector<std::string> board;
    };
    std::vector<Shown> all;
    for (auto& c : t.clients()) {
        if (c->left || !c->net() || !c->net()->inRoom()) continue;
        Shown s{c.get(), {}, {}, {}, scoreboardOf(*c)};
        for (const ProbeEvent& e : c->in([] { return ::match::MatchProbe::Current().events(); })) {
            if (e.kind == ProbeKind::Feed && e.serverTime)
                s.feed.push_back({e.text, matchTimeOfServer(*e.serverTime)});
            if (e.kind == ProbeKind::Score) s.scores = e.text;
            if (e.kind == ProbeKind::Winner) s.winner = e.text;
        }
        all.push_back(std::move(s));
    }
    if (all.empty()) return {};
    auto disagree = [&](const std::string& what) {
        if (firstDisagreement_.empty()) firstDisagreement_ = what;
    };
    // The client that saw most rows is the reference; every other client's rows must be a
    // stretch of it, from where the client's first row stands in it.
    const Shown* ref = &all.front();
    for (const Shown& s : all)
        if (s.feed.size() > ref->feed.size()) ref = &s;
    for (const Shown& s : all) {
        if (&s == ref || s.feed.empty()) continue;
        std::size_t at = ref->feed.size();
        double nearest = 1e18;
        for (std::size_t k = 0; k < ref->feed.size(); ++k)
            if (ref->feed[k].text == s.feed.front().text &&
                std::abs(ref->feed[k].time - s.feed.front().time) < nearest) {
                nearest = std::abs(ref->feed[k].time - s.feed.front().time);
                at = k;
            }
        for (std::size_t i = 0; i < s.feed.size(); ++i) {
            if (at + i >= ref->feed.size() || ref->feed[at + i].text != s.feed[i].text) {
                disagree(s.client->nick + "'s kill feed row " + std::to_string(i + 1) + " \"" +
                         s.feed[i].text + "\" is not " + ref->client->nick + "'s (" +
                         (at + i < ref->feed.size() ? "\"" + ref->feed[at + i].text + "\""
                                                    : std::string("none")) +
                         ")");
                break;
            }
        }
        if (at + s.feed.size() < ref->feed.size())
            disagree(s.client->nick + " never showed \"" + ref->feed[at + s.feed.size()].text +
                     "\", which " + ref->client->nick + " showed");
    }
    const Shown& first = all.front();
    for (const Shown& s : all) {
        for (std::size_t r = 0; r < std::max(s.board.size(), first.board.size()); ++r) {
            auto row = [r](const Shown& x) {
                return r < x.board.size() ? "\"" + x.board[r] + "\"" : std::string("none");
            };
            if (row(s) == row(first)) continue;
            disagree(s.client->nick + "'s final scoreboard row " + std::to_string(r + 1) + " " +
                     row(s) + " is not " + first.client->nick + "'s " + row(first));
            break;
        }
        if (s.scores != first.scores)
            disagree(s.client->nick + " shows the team scores \"" + s.scores + "\", " +
                     first.client->nick + " \"" + first.scores + "\"");
        if (s.winner != first.winner)
            disagree(s.client->nick + " shows the winner \"" + s.winner + "\", " +
                     first.client->nick + " \"" + first.winner + "\"");
    }
    return "feed " + std::to_string(ref->feed.size()) + " lines, scoreboard, team scores, winner";
}

bool AgreementChecker::agree() const { return firstDisagreement_.empty(); }

std::string AgreementChecker::Verdict(const MatchTable& t) const {
    if (agree()) return "verdict: all " + std::to_string(t.size()) + " clients agree";
    return "verdict: clients disagree: " + firstDisagreement_;
}

}  // namespace sim::match
