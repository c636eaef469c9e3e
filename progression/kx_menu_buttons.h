// The small buttons of the shop and the class customisation: a coin pack's buy button and a
// class button, each forwarding its press to its screen.
#pragma once

#include "core/enums.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_shop_manager.h"

class kx_ShopCoinPackUI : public engine::Behaviour {
  public:
    int id = 0;  // index in the shop's coin packs
    void Buy() {
        if (kx_ShopManager* shop = kx_ShopManager::Instance()) shop->BuyCoinPack(id);
    }
};

class kx_ClassButtonHandler : public engine::Behaviour {
  public:
    engine::Handle<kx_ClassCustomize> m_ScriptTarget;
    PlayerClass m_PlayerClass = PlayerClass::Assault;
    void OnPress() {
        if (kx_ClassCustomize* screen = m_ScriptTarget.get()) screen->ChangeClass(m_PlayerClass);
    }
};
