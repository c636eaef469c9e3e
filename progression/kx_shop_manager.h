// kx_ShopManager: the lobby's shop. It lists the weapons of the weapon table and the
// player skins of the model selector with their prices, filters them by category, shows
// the info panel and the buy window, buys an item with coins through the backend's Shop
// script (which charges the price itself) and coin packs through the store bridge.
// The widgets are plain state here (rows, texts, windows shown or hidden) that the menu
// builder lays out and korvo-sim reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/kx_veyra_base.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "progression/shop_types.h"

class kx_ShopData;
class kx_ShopNotification;
class kx_ZeltIAP;
class kx_ZeltIAPShopHandler;

// One row of the list as the player sees it.
struct kx_ShopItemUI {
    int item = 0;  // index in Items
    std::string NameText, TypeText, PriceText, Icon;
    bool owned = false;
    bool interactable = true;
};

// One stat bar of the info panel ("DAMAGE:" and its fill).
struct ShopStatBar {
    std::string label;
    float value = 0;
};

class kx_ShopManager : public kx_VeyraBase {
  public:
    std::vector<kx_ShopItemData> Items;
    std::vector<kx_ShopItemUI> cacheUI;
    ShopItemType sortByType = ShopItemType::None;
    int CurrentPrice = 0;
    bool bussy = false;
    int coinPack = -1;
    // The item in the buy window and in the info panel (indices in Items, -1: none).
    int previewData = -1, infoPreviewData = -1;

    // [SECTION] what the screen shows
    bool LoadingUI = false, BuyWindow = false, BuyCoinsWindow = false, NoCoinsWindow = false;
    bool BuyPreviewButton = false;
    std::string PreviewNameText, PreviewPriceText, BuyNameText, BuyPriceText;
    std::vector<ShopStatBar> PreviewBars;
    std::vector<std::string> catDropDown;
    std::string PurchaseAnimationIcon;  // the icon of the last item bought
    // The buy window grows from the pressed button to its place in kGrowSeconds: its scale
    // follows ScaleCurve (0 to 1 over the growth) while it moves from the button.
    static constexpr float kGrowSeconds = 0.2f;
    engine::Vector2 defaultPosition{0, 0};
    engine::Vector2 buyWindowPosition{0, 0};
    float buyWindowScale = 1.0f;
    float (*ScaleCurve)(float) = &OvershootCurve;
    // Rises past 1 and settles back: the window pops open.
    static float OvershootCurve(float t);

    kx_ShopManager();
    ~kx_ShopManager() override;
    static kx_ShopManager* Instance();

    // [SECTION] operations
    void BuildData();
    void InstanceItems();
    void ChangeCategory(int categoryID);
    void ShowInventory();
    void Preview(int item, bool isOwned);
    // The buy window for an item, growing from `origin` (its own place by default).
    void PreviewItem(int item);
    void PreviewItem(int item, engine::Vector2 origin);
    void ShowCurrentPreview();
    void BuyCurrent();
    void BuyCoinPack(int id);
    void OpenBuyCoinsWindow() { BuyCoinsWindow = true; }
    void SetUpUI();
    void CleanPanel() { cacheUI.clear(); }
    // A row's buy button, pressed at `origin` on the screen.
    void OnBuy(int item);
    void OnBuy(int item, engine::Vector2 origin);

    bool isOwned(const kx_ShopItemData& item) const;
    kx_ZeltIAP* Bridge() const { return bridge_.get(); }
    kx_ZeltIAPShopHandler* ZeltIAPHandler() const { return handler_.get(); }
    kx_ShopNotification* notification() const { return notification_.get(); }
    // Called when the lobby's coin display must be refreshed.
    std::function<void()> onCoinsChanged;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

  private:
    void addRow(int index);
    void purchase(int index);
    void storeFailed(const std::string& productId, const std::string& reason);

    void grow(engine::Vector2 origin);
    engine::Vector2 origin_{0, 0};
    engine::RoutineId growth_{};
    kx_ShopData* data_ = nullptr;
    engine::Handle<kx_ZeltIAP> bridge_;
    engine::Handle<kx_ShopNotification> notification_;
    std::unique_ptr<kx_ZeltIAPShopHandler> handler_;
};
