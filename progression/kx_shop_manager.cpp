// The lobby's shop: listing, previews, item purchases with coins and coin packs.
#include "progression/kx_shop_manager.h"

#include <algorithm>
#include <cctype>

#include "account/kx_data_base.h"
#include "account/kx_data_base_utils.h"
#include "core/kx_game_data.h"
#include "core/kx_scene_instance.h"
#include "match/kx_player_selector_data.h"
#include "match/match_links.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "progression/kx_shop_data.h"
#include "progression/kx_shop_notification.h"
#include "progression/kx_zelt_iap.h"
#include "progression/kx_zelt_iap_shop_handler.h"

namespace {

// Builds the shop's item list from the weapon and skin tables and turns it into rows, preview
// texts and window flags. Awake fetches the settings, and OnEnable wires the store bridge once and
// then fills the screen. An item purchase runs from OnBuy through the buy window to BuyCurrent,
// which posts the request; its reply updates the local account and rebuilds the rows. Coin packs
// go to the bridge instead, whose results come back through the handler or storeFailed. Rows and
// previews refer to items by their index in Items, so the order of that vector matters to all of
// them.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// "PlayerSkin" -> "PLAYER SKIN".
std::string typeText(ShopItemType t) {
    std::string out;
    for (char c : shopItemTypeName(t)) {
        // The check for an empty result keeps the first capital from producing a leading space.
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += c;
    }
    return upper(out);
}

// The using declarations make claiming and releasing the instance callable from Awake and
// OnDestroy.
class ShopInstance : public kx_SceneInstance<kx_ShopManager> {
  public:
    using kx_SceneInstance<kx_ShopManager>::ClaimInstance;
    using kx_SceneInstance<kx_ShopManager>::ReleaseInstance;
};

}  // namespace

kx_ShopManager::kx_ShopManager() = default;
// Defined here and not in the header because the unique_ptr to the handler needs the complete type
// to delete it.
kx_ShopManager::~kx_ShopManager() = default;

kx_ShopManager* kx_ShopManager::Instance() { return ShopInstance::Instance(); }

void kx_ShopManager::Awake() {
    ShopInstance::ClaimInstance(*this);
    data_ = kx_ShopData::Instance();
    notification_ = &gameObject().AddComponent<kx_ShopNotification>();
}

void kx_ShopManager::OnDestroy() { ShopInstance::ReleaseInstance(*this); }

void kx_ShopManager::OnEnable() {
    // Without the settings asset neither the store bridge nor the screen is set up.
    if (!data_) return;
    // The bridge outlives a disable, so enabling again skips the wiring and does not add a second
    // component.
    if (!bridge_.get()) {
        kx_ZeltIAP& bridge = gameObject().AddComponent<kx_ZeltIAP>();
        bridge_ = &bridge;
        handler_ = std::make_unique<kx_ZeltIAPShopHandler>(*data_, bridge);
        handler_->notification = notification_.get();
        handler_->hideLoading = [this] { LoadingUI = false; };
        handler_->refreshCoins = [this] {
            if (onCoinsChanged) onCoinsChanged();
        };
        bridge.onPurchaseCompleteEvent = [this](const store::Purchase& p) {
            handler_->OnPurchaseResult(p);
        };
        bridge.onPurchaseFailedEvent = [this](const std::string& id, const std::string& reason) {
            storeFailed(id, reason);
        };
        // Runs after the handler and both events are in place, so a result raised during start-up
        // already has a receiver.
        bridge.Initialize(*data_);
    }
    SetUpUI();
}

void kx_ShopManager::SetUpUI() {
    // The list is built only while it is empty; enabling the screen again reuses the items.
    if (Items.empty()) BuildData();
    InstanceItems();
    // Entry 0 is "ALL" and entry n is category n - 1, the same numbering that ChangeCategory
    // expects.
    catDropDown = {"ALL"};
    if (data_)
        for (const ShopCategoryInfo& c : data_->categorys) catDropDown.push_back(upper(c.Name));
    BuyCoinsWindow = false;
}

// Items keep raw pointers into the weapon and skin tables, so those tables must not be resized
// while the list is in use. The ID is the position in the source table, which stays the same when
// Items is shuffled.
void kx_ShopManager::BuildData() {
    Items.clear();
    if (const kx_GameData* game = kx_GameData::Instance())
        for (std::size_t i = 0; i < game->AllWeapons.size(); ++i) {
            const kx_GunInfo& g = game->AllWeapons[i];
            Items.push_back(
                {g.Name, g.Price, ShopItemType::Weapon, static_cast<int>(i), &g, nullptr});
        }
    if (const kx_PlayerSelectorData* skins = kx_PlayerSelectorData::Instance())
        for (std::size_t i = 0; i < skins->AllPlayers.size(); ++i) {
            const kx_PlayerSelectorInfo& s = skins->AllPlayers[i];
            Items.push_back(
                {s.Name, s.Price, ShopItemType::PlayerSkin, static_cast<int>(i), nullptr, &s});
        }
}

bool kx_ShopManager::isOwned(const kx_ShopItemData& item) const {
    // Free items count as owned even with nobody logged in, so they get no price and cannot be
    // bought.
    if (item.Price < 1) return true;
    const LoginUserInfo* user = kx_DataBase::Instance() ? kx_DataBase::LocalLoggedUser() : nullptr;
    if (!user) return false;
    kx_ShopUserData owned;
    // Ownership is parsed afresh from the account's raw text, so a purchase counts as soon as
    // rawItems is replaced.
    owned.GetInfo(user->ShopData.rawItems);
    return owned.Owns(item.Type, item.ID);
}

// The row stores the index and copies of the texts. An owned item gets an inactive row with an
// empty price.
void kx_ShopManager::addRow(int index) {
    const kx_ShopItemData& item = Items[static_cast<std::size_t>(index)];
    kx_ShopItemUI row;
    row.item = index;
    row.NameText = upper(item.Name);
    row.TypeText = typeText(item.Type);
    row.Icon = item.GunInfo ? item.GunInfo->GunIcon
                            : (item.PlayerSkinInfo ? item.PlayerSkinInfo->Preview : std::string());
    row.owned = isOwned(item);
    row.interactable = !row.owned;
    if (!row.owned)
        row.PriceText = engine::Format("{0}{1}", data_ ? data_->PricePrefix : "$", item.Price);
    cacheUI.push_back(std::move(row));
}

void kx_ShopManager::InstanceItems() {
    // The old rows go first because the shuffle below reorders Items itself, which would leave
    // their indices pointing at other items.
    CleanPanel();
    // Only the unfiltered list is shuffled; a chosen category keeps the current order.
    if (sortByType == ShopItemType::None && data_ && data_->randomizeItemsInShop) {
        // Fisher-Yates on the World's seeded generator, so a run replays from its seed.
        for (int i = static_cast<int>(Items.size()) - 1; i > 0; --i)
            std::swap(Items[static_cast<std::size_t>(i)],
                      Items[static_cast<std::size_t>(engine::Random::Range(0, i + 1))]);
    }
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const kx_ShopItemData& item = Items[i];
        if (item.Price < 1 && data_ && !data_->ShowFreeItems) continue;
        if (sortByType != ShopItemType::None && item.Type != sortByType) continue;
        addRow(static_cast<int>(i));
        if (i == 0) Preview(0, false);
    }
}

// Category 0 lifts the filter and the others are counted from 1: with two categories 0 to 2 are
// valid, and 2 picks categorys[1]. Without settings the count is 0, so only 0 passes and data_ is
// not dereferenced.
void kx_ShopManager::ChangeCategory(int categoryID) {
    const int count = data_ ? static_cast<int>(data_->categorys.size()) : 0;
    if (categoryID < 0 || categoryID > count) {
        engine::Log::Warning("There is no shop category " + std::to_string(categoryID) + ".");
        return;
    }
    sortByType = categoryID == 0
                     ? ShopItemType::None
                     : data_->categorys[static_cast<std::size_t>(categoryID - 1)].itemType;
    InstanceItems();
}

void kx_ShopManager::ShowInventory() {
    CleanPanel();
    // With no account service there is no ownership to filter by, so the whole list is shown.
    const bool service = kx_DataBase::Instance() != nullptr;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!service || isOwned(Items[i])) addRow(static_cast<int>(i));
}

void kx_ShopManager::Preview(int index, bool owned) {
    if (index < 0 || index >= static_cast<int>(Items.size())) return;
    const kx_ShopItemData& item = Items[static_cast<std::size_t>(index)];
    infoPreviewData = index;
    PreviewNameText = upper(item.Name);
    PreviewPriceText = engine::Format("PRICE {0}{1}", data_ ? data_->PricePrefix : "$", item.Price);
    // The caller decides whether the item counts as owned; this method does not look it up.
    BuyPreviewButton = !owned;
    PreviewBars.clear();
    if (item.GunInfo) {
        const kx_GunInfo& g = *item.GunInfo;
        // Each stat is scaled to a bar fill: a damage of 35 gives 0.35 and an accuracy of 4 gives
        // 0.8. FireRate is used as it is.
        PreviewBars = {{"DAMAGE:", static_cast<float>(g.Damage) / 100.0f},
                       {"FIRE RATE:", g.FireRate},
                       {"ACCURACY:", static_cast<float>(g.Accuracy) / 5.0f},
                       {"WEIGHT:", g.Weight * 0.25f}};
    } else if (item.PlayerSkinInfo) {
        // With no template provider linked, the bars show the default values of
        // PlayerTemplateStats.
        PlayerTemplateStats stats;
        if (IMatchPlayerTemplates* t = match::Links().playerTemplates.get())
            t->StatsOf(item.PlayerSkinInfo->Prefab, stats);
        PreviewBars = {{"HEALTH:", stats.health / 125.0f},
                       {"SPEED:", stats.walkSpeed / 5.0f},
                       {"REGENERATION:", stats.regenerationSpeed / 5.0f},
                       {"NOISE:", 0.9f}};
    }
}

void kx_ShopManager::OnBuy(int index) { OnBuy(index, defaultPosition); }

// Checks login and balance before the window opens. BuyCurrent checks both again, since they can
// change while the window is open.
void kx_ShopManager::OnBuy(int index, engine::Vector2 origin) {
    if (index < 0 || index >= static_cast<int>(Items.size()) || !kx_DataBase::Instance()) return;
    if (!kx_DataBase::IsUserLogged()) {
        engine::Log::Warning("You has to be login in order to make a purchase.");
        return;
    }
    if (kx_DataBase::LocalLoggedUser()->Coins < Items[static_cast<std::size_t>(index)].Price) {
        NoCoinsWindow = true;
        return;
    }
    PreviewItem(index, origin);
}

void kx_ShopManager::PreviewItem(int index) { PreviewItem(index, defaultPosition); }

void kx_ShopManager::PreviewItem(int index, engine::Vector2 origin) {
    if (index < 0 || index >= static_cast<int>(Items.size())) return;
    previewData = index;
    // Kept so that ShowCurrentPreview can start the growth from the pressed button.
    origin_ = origin;
    ShowCurrentPreview();
}

// With u = t - 1 the curve gives 0 at t = 0 and 1 at t = 1. Halfway, u = -0.5 gives 1 - 0.338 +
// 0.425, about 1.09, which is the overshoot. Values of t outside 0 to 1 are clamped.
float kx_ShopManager::OvershootCurve(float t) {
    constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
    const float u = std::clamp(t, 0.0f, 1.0f) - 1.0f;
    return 1.0f + c3 * u * u * u + c1 * u * u;
}

void kx_ShopManager::grow(engine::Vector2 origin) {
    // Stops an earlier growth first, otherwise two routines would write the scale and position in
    // turn.
    if (growth_) StopCoroutine(growth_);
    buyWindowScale = ScaleCurve(0);
    buyWindowPosition = origin;
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine's frame while captures would die with the temporary lambda.
    growth_ = StartCoroutine([](kx_ShopManager* self, engine::Vector2 from) -> engine::Routine {
        for (float progress = 0; progress < 1.0f;) {
            co_await engine::NextFrame{};
            // Capped at 1 so the last step lands exactly on the final place: frames of 0.05 s
            // advance by 0.25 each and finish in four.
            progress = std::min(1.0f, progress + engine::Time::deltaTime() / kGrowSeconds);
            self->buyWindowScale = self->ScaleCurve(progress);
            self->buyWindowPosition = from + (self->defaultPosition - from) * progress;
        }
    }(this, origin));
}

void kx_ShopManager::ShowCurrentPreview() {
    if (previewData < 0) return;
    const kx_ShopItemData& item = Items[static_cast<std::size_t>(previewData)];
    BuyNameText = upper(item.Name);
    BuyPriceText = engine::Format("{0}{1}", data_ ? data_->PricePrefix : "$", item.Price);
    CurrentPrice = item.Price;
    BuyWindow = true;
    grow(origin_);
}

void kx_ShopManager::BuyCurrent() {
    // bussy stays set until the reply arrives, so a second press cannot send the same purchase
    // twice.
    if (previewData < 0 || bussy) return;
    if (!kx_DataBase::IsUserLogged()) {
        engine::Log::Warning("You have to log in with an account in order to make a purchase.");
        return;
    }
    const kx_ShopItemData& item = Items[static_cast<std::size_t>(previewData)];
    if (isOwned(item)) {
        engine::Log::Warning("You already own " + item.Name + ".");
        return;
    }
    if (kx_DataBase::LocalLoggedUser()->Coins < item.Price) {
        NoCoinsWindow = true;
        return;
    }
    purchase(previewData);
}

void kx_ShopManager::purchase(int index) {
    bussy = true;
    LoadingUI = true;
    LoginUserInfo& user = *kx_DataBase::LocalLoggedUser();
    // A copy, because the reply handler still needs the item after InstanceItems may have
    // reordered Items.
    const kx_ShopItemData item = Items[static_cast<std::size_t>(index)];
    kx_ShopUserData owned;
    owned.GetInfo(user.ShopData.rawItems);
    // The new item is added to a local list, and the text sent is the complete purchase record
    // including it. The account's own record stays untouched until the backend answers "done".
    owned.ShopPurchases.push_back({static_cast<int>(item.Type), item.ID});
    const std::string line = ShopPurchaseLine::Write(owned.ShopPurchases);

    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "id", user.ID);
    kx_DataBaseUtils::AddSecureField(form, "name", user.LoginName);
    kx_DataBaseUtils::AddSecureField(form, "coins", item.Price);
    kx_DataBaseUtils::AddSecureField(form, "line", line);
    WebRequest().POST(GetURL(URLType::Shop), form, [this, item, line](VeyraResult& r) {
        // An error with HTTP code 0 means no HTTP answer came; other refusals fall through to the
        // last branch, which logs the backend's text if there is one.
        if (!r.error.empty() && r.HTTPCode == 0) {
            engine::Log::Error("Shop purchase failed: " + r.error);
        } else if (r.RawTextReadable.find("done") != std::string::npos) {
            // The backend charged the price in the purchase itself; the record follows it.
            if (LoginUserInfo* u = kx_DataBase::LocalLoggedUser()) {
                // The record and balance change before InstanceItems runs, so the rebuilt row
                // already shows the item as owned.
                u->ShopData.rawItems = line;
                u->Coins -= item.Price;
            }
            if (onCoinsChanged) onCoinsChanged();
            InstanceItems();
            PurchaseAnimationIcon =
                item.GunInfo ? item.GunInfo->GunIcon
                             : (item.PlayerSkinInfo ? item.PlayerSkinInfo->Preview : std::string());
            BuyWindow = false;
            engine::Log::Info("Purchase successfully");
        } else {
            engine::Log::Warning(r.RawTextReadable.empty() ? r.error : r.RawTextReadable);
        }
        // Reached from all three outcomes, so a failed purchase also unlocks the shop and removes
        // the loading screen.
        LoadingUI = false;
        bussy = false;
    });
}

void kx_ShopManager::BuyCoinPack(int id) {
    if (!data_ || id < 0 || id >= static_cast<int>(data_->CoinsPacks.size())) {
        engine::Log::Warning("There is no coin pack " + std::to_string(id) + ".");
        return;
    }
    coinPack = id;
    switch (data_->ShopPayment) {
        case ShopPaymentTypes::ZeltIAP:
            if (bridge_.get()) {
                // Set before the call because a refusal is handled at once: storeFailed clears it
                // again.
                LoadingUI = true;
                if (!bridge_->BuyProductID(data_->CoinsPacks[static_cast<std::size_t>(id)].ID))
                    storeFailed(data_->CoinsPacks[static_cast<std::size_t>(id)].ID, "unavailable");
            }
            break;
        case ShopPaymentTypes::Paypal:
        case ShopPaymentTypes::Steam:
        case ShopPaymentTypes::Other:
            break;
        default:
            engine::Log::Warning("Payment not defined");
    }
    BuyCoinsWindow = false;
}

// Shared by the bridge's failure event and by a request refused at the start. Show comes before
// Hide because Show cancels a pending hide; the notice then stays for 3 seconds.
void kx_ShopManager::storeFailed(const std::string& productId, const std::string& reason) {
    LoadingUI = false;
    if (kx_ShopNotification* n = notification_.get()) {
        n->Show(reason == "UserCancelled" ? "Purchase cancelled"
                                          : "The purchase of " + productId + " did not go through");
        n->Hide(3.0f);
    }
}
