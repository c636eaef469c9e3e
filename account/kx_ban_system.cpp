// Ban checks at sign-in.
#include "account/kx_ban_system.h"

#include <nlohmann/json.hpp>

#include "account/kx_veyra.h"
#include "account/veyra_answers.h"
#include "core/kx_game_data.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"

namespace {
// Finds out at sign-in whether this client is banned. VerifyIP asks about one address; GetBanList
// fills BanList, which Find searches by login name, and compares the listed addresses with the
// client's. On a match both call ShowBan, which keeps the ban and opens the screen, and then
// done(false). In the other outcomes, request errors included, they call done(true) and the
// sequence goes on. The lower helper changes only A to Z, so the bytes of other letters stay as
// they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

std::string kx_BanSystem::BanText(const std::string& reason, const std::string& by) {
    return engine::Format("You has been permanently <b>banned</b> from the game due {0} by {1}.",
                          reason, by);
}

void kx_BanSystem::ShowBan(const BanUserInfo& info) {
    banUserInfo = info;
    VeyraUI::SetText(BannedText, BanText(info.reason, info.by));
    VeyraUI::SetActive(BannedUI, true);
}

// The result points into BanList, so it must not be kept past the next GetBanList, which clears
// and refills the list. The first match wins: "Anna" finds an entry "aNNA", since both compare as
// "anna".
const BanUserInfo* kx_BanSystem::Find(const std::string& loginName) const {
    if (loginName.empty()) return nullptr;
    for (const auto& b : BanList)
        if (lower(b.name) == lower(loginName)) return &b;
    return nullptr;
}

void kx_BanSystem::VerifyIP(const std::string& currentIP, std::function<void(bool)> done) {
    if (kx_Veyra* veyra = kx_Veyra::Instance())
        veyra->ShowLoading("Checking client status with server...");
    http::Form form;
    form.AddField("typ", 2);
    form.AddField("ip", currentIP);
    WebRequest().POST(GetURL(URLType::BanList), form, [this, done](VeyraResult& r) {
        // The backend reports a banned address with status 202 and the ban as JSON, so the status
        // code is tested first.
        if (r.HTTPCode == 202) {
            // With exceptions turned off, broken JSON gives a discarded value that is not an
            // object, and the code goes on to the warning below.
            auto j = nlohmann::json::parse(r.Text, nullptr, false);
            if (j.is_object() && VeyraAnswers::IsUtf8(r.Text)) {
                BanUserInfo info;
                auto field = [&](const char* key, std::string& out) {
                    // A missing key or a value that is not a string leaves the member empty, so an
                    // incomplete answer still shows the ban screen.
                    if (auto it = j.find(key); it != j.end() && it->is_string()) out = *it;
                };
                field("id", info.id);
                field("name", info.name);
                field("reason", info.reason);
                field("ip", info.ip);
                field("by", info.by);
                ShowBan(info);
                done(false);
                return;
            }
            engine::Log::Warning("Detected ban but receive wrong response from server: " + r.Text);
        } else if (r.isError()) {
            r.PrintError();
        }
        done(true);
    });
}

void kx_BanSystem::GetBanList(const std::string& currentIP, std::function<void(bool)> done) {
    http::Form form;
    form.AddField("typ", "0");
    WebRequest().POST(GetURL(URLType::BanList), form, [this, currentIP, done](VeyraResult& r) {
        kx_GameData::Instance();  // the game data is loaded before the sequence goes on
        if (r.isError()) {
            engine::Log::Error("Error: " + r.error);
            done(true);
            return;
        }
        if (r.Text.find("result") != std::string::npos && VeyraAnswers::IsUtf8(r.Text)) {
            BanList.clear();
            for (std::string_view line : VeyraAnswers::Split(r.Text, "\n")) {
                if (line.empty() || line.find("result") != std::string_view::npos) continue;
                const auto f = VeyraAnswers::Split(line, "|");
                if (f.size() < 4) {
                    engine::Log::Warning("Ban list line skipped: " + std::string(line));
                    continue;
                }
                // "bob|spam|x|eve" becomes name bob, reason spam, ip x and by eve. The list
                // carries no id, so that stays empty, and parts after the fourth are ignored.
                BanList.push_back({"", std::string(f[0]), std::string(f[1]), std::string(f[2]),
                                   std::string(f[3])});
            }
            // Only this client's own address counts; staff lists hold every address, other
            // callers get the entries without one.
            for (const auto& b : BanList) {
                // An empty address must not be compared, or it would match the entries listed
                // without one. The return after done(false) keeps done from being called a second
                // time below.
                if (!currentIP.empty() && b.ip == currentIP) {
                    ShowBan(b);
                    done(false);
                    return;
                }
            }
        } else if (r.Text.find("empty") != std::string::npos) {
            engine::Log::Info("Don't have banned users.");
        } else {
            r.Print(true);
        }
        done(true);
    });
}
