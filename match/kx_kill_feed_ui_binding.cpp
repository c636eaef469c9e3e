// One kill feed row: its texts, colours, weapon and fade.
#include "match/kx_kill_feed_ui_binding.h"

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "match/kx_kill_feed.h"
#include "match/match_hud.h"
#include "platform/engine/color_utility.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

using Korvo::Internal::Structures::KillFeed;

namespace Korvo::Runtime::UI::Bindings {

namespace {
// Time at full opacity. The fade comes on top: Update takes the frame time off an alpha of 1,
// which lasts about one more second.
constexpr double kShowSeconds = 10.0;

bool isLocalName(const std::string& name) {
    // The feed carries names and no player ids, so the local player is recognised by nick name.
    // Without a local player nothing matches.
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    return me && me->nickName == name;
}
// The victim's colour: the team opposite the killer's, unchanged for None and without teams.
Team victimTeam(Team killer) {
    // None stays None. In a mode with one team the victim shares the killer's colour; otherwise
    // Team1 gives Team2 and any other value gives Team1.
    if (killer == Team::None) return killer;
    if (kx_NexoNetwork* n = kx_NexoNetwork::Instance(); n && n->isOneTeamModeUpdate())
        return killer;
    return killer == Team::Team1 ? Team::Team2 : Team::Team1;
}
}  // namespace

void kx_KillFeedUIBinding::Build() {
    engine::GameObject& row = gameObject();
    // Must run once before Init, as PreparePool does. Init and Update still test each handle
    // before using it.
    Alpha = &row.AddComponent<engine::ui::CanvasGroup>();
    KillerText = &match::PanelText(row, "Killer");
    WeaponText = &match::PanelText(row, "Weapon");
    WeaponIconImg = &engine::ui::CreateWidget<engine::ui::Image>(row, "WeaponIcon");
    KilledText = &match::PanelText(row, "Killed");
    KillTypeImage = &engine::ui::CreateWidget<engine::ui::Image>(row, "HeadShot");
    // The sprite is set once here; Init only switches this part on or off.
    KillTypeImage->sprite = "headshot";
}

void kx_KillFeedUIBinding::Init(const KillFeed& feed) {
    // A row may be taken over while still showing or half faded. Everything the last message
    // changed is therefore undone first: hidden parts, lowered alpha, the weapon name.
    fadeAt_ = -1;
    for (engine::Component* c : {static_cast<engine::Component*>(KillerText.get()),
                                 static_cast<engine::Component*>(KilledText.get()),
                                 static_cast<engine::Component*>(WeaponText.get()),
                                 static_cast<engine::Component*>(WeaponIconImg.get()),
                                 static_cast<engine::Component*>(KillTypeImage.get())})
        if (c) c->gameObject().SetActive(true);
    if (auto* a = Alpha.get()) a->alpha = 1.0f;
    weapon_.clear();

    engine::ui::Text* killer = KillerText.get();
    // Leaves only the killer text, which then carries the whole line. ReadAs depends on this: an
    // inactive victim text tells it that the row is no kill.
    auto hideParts = [&] {
        for (engine::Component* c : {static_cast<engine::Component*>(KilledText.get()),
                                     static_cast<engine::Component*>(WeaponText.get()),
                                     static_cast<engine::Component*>(WeaponIconImg.get()),
                                     static_cast<engine::Component*>(KillTypeImage.get())})
            if (c) c->gameObject().SetActive(false);
    };
    kx_GameData* data = kx_GameData::Instance();
    switch (feed.messageType) {
        case KillFeedMessageType::Message:
            hideParts();
            buf_.clear();
            AppendPeerMessage(buf_, feed.Message);
            if (killer) {
                killer->setText(buf_);
                // Reset to white because a kill shown earlier in this row may have left a team or
                // highlight colour.
                killer->color = engine::Color::white();
            }
            break;
        case KillFeedMessageType::TeamHighlightMessage:
            hideParts();
            // Only the name gets the team colour, through a tag inside the text: "<color=#", the
            // RGB digits, ">", the name, "</color> ", then the message. The text's own colour is
            // white, so the message stays white.
            buf_.assign("<color=#");
            buf_ +=
                engine::ColorUtility::ToHtmlStringRGB(kx_Extensions::GetTeamColor(feed.KillerTeam));
            buf_ += '>';
            AppendPeerName(buf_, feed.Killer);
            buf_ += "</color> ";
            AppendPeerMessage(buf_, feed.Message);
            if (killer) {
                killer->setText(buf_);
                killer->color = engine::Color::white();
            }
            break;
        case KillFeedMessageType::WeaponKillEvent: {
            // The local player's name takes this colour in place of the team's, as killer and as
            // victim alike. Green serves when there is no game data.
            const engine::Color highlight = data ? data->highLightColor : engine::Color::green();
            if (killer) {
                buf_.clear();
                AppendPeerName(buf_, feed.Killer);
                killer->setText(buf_);
                killer->color = isLocalName(feed.Killer)
                                    ? highlight
                                    : kx_Extensions::GetTeamColor(feed.KillerTeam);
            }
            if (auto* killed = KilledText.get()) {
                buf_.clear();
                AppendPeerName(buf_, feed.Killed);
                killed->setText(buf_);
                killed->color = isLocalName(feed.Killed)
                                    ? highlight
                                    : kx_Extensions::GetTeamColor(victimTeam(feed.KillerTeam));
            }
            // Has to follow the reactivation of all parts above, because it decides which of the
            // weapon's text and icon stays visible.
            setWeapon(feed);
            if (auto* hs = KillTypeImage.get()) hs->gameObject().SetActive(feed.HeadShot);
            break;
        }
    }
    gameObject().SetActive(true);
    // Set anew for each message, so a reused row gets its full time: shown at game time 100, it
    // starts to fade at 110.
    fadeAt_ = engine::Time::timeAsDouble() + kShowSeconds;
}

void kx_KillFeedUIBinding::setWeapon(const KillFeed& feed) {
    kx_GameData* data = kx_GameData::Instance();
    const kx_KillFeed* feedObj = kx_KillFeed::Instance();
    // Both point into the weapon table or the custom icon list and are used before this method
    // returns. They stay null when the id or name matches nothing.
    const std::string* icon = nullptr;
    const std::string* name = nullptr;
    // The sign of the id selects the source: zero and up index the weapon table, negative ids mean
    // a custom icon.
    if (feed.GunID >= 0) {
        // An id outside the weapon table names no weapon: no icon rather than the first one.
        if (data && feed.GunID < static_cast<int>(data->AllWeapons.size())) {
            const kx_GunInfo& gun = data->AllWeapons[static_cast<std::size_t>(feed.GunID)];
            icon = &gun.GunIcon;
            name = &gun.Name;
        }
    } else if (feedObj) {
        // Custom icons are numbered by the bitwise complement: -1 is the first.
        const int index =
            feed.Message.empty() ? ~feed.GunID : feedObj->GetCustomIconIndex(feed.Message);
        // An id of -3 gives index 2. A feed with a message text looks the icon up by that name
        // instead and gets -1 if it is unknown. Received kills take the first way, since decode
        // clears Message.
        if (index >= 0 && index < static_cast<int>(feedObj->customIcons.size())) {
            icon = &feedObj->customIcons[static_cast<std::size_t>(index)].Icon;
            name = &feedObj->customIcons[static_cast<std::size_t>(index)].Name;
        }
    }
    // For an unknown weapon the name stays empty, as Init cleared it, and ReadAs gives "[]".
    if (name) weapon_.assign(*name);
    const bool byName = data && data->killFeedWeaponShowMode == KillFeedWeaponShowMode::WeaponName;
    if (auto* text = WeaponText.get()) {
        // Name and icon exclude each other. Without game data the icon is chosen.
        text->gameObject().SetActive(byName);
        if (byName) text->setText(weapon_);
    }
    if (auto* img = WeaponIconImg.get()) {
        // With no icon found the image is switched off, so a reused row does not show the sprite
        // of an earlier kill.
        const bool show = !byName && icon;
        img->gameObject().SetActive(show);
        if (show) img->sprite.assign(*icon);
    }
}

void kx_KillFeedUIBinding::Update() {
    // A negative time marks a row with nothing to fade.
    if (fadeAt_ < 0) return;
    const double now = engine::Time::timeAsDouble();
    if (now < fadeAt_) return;
    engine::ui::CanvasGroup* a = Alpha.get();
    // Alpha falls by one per second of game time: frames of 0.02 seconds take about 50 steps from
    // 1 to 0.
    if (a) a->alpha -= engine::Time::deltaTime();
    // Without a canvas group there is nothing to fade, so the row is hidden as soon as its time is
    // up. It is deactivated and not destroyed, because the pool uses it again.
    if (!a || a->alpha <= 0) {
        if (a) a->alpha = 0;
        fadeAt_ = -1;
        gameObject().SetActive(false);
    }
}

std::string kx_KillFeedUIBinding::ReadAs() const {
    const engine::ui::Text* killer = KillerText.get();
    std::string s = killer ? killer->shownText() : std::string();
    const engine::ui::Text* killed = KilledText.get();
    if (!killed || !killed->gameObject().activeSelf()) return s;
    // Uses the stored weapon name, not the weapon text, because in icon mode that text is hidden
    // and not updated.
    s += " [" + weapon_ + "] " + killed->shownText();
    if (const auto* hs = KillTypeImage.get(); hs && hs->gameObject().activeSelf()) s += " headshot";
    return s;
}

}  // namespace Korvo::Runtime::UI::Bindings
