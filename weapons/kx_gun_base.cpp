// Binding a weapon to its entry of the world's weapon table.
#include "weapons/kx_gun_base.h"

#include "core/kx_game_data.h"

kx_GunInfo& kx_GunBase::Info() {
    if (!info_) BindInfo();
    return info_ ? *info_ : blank_;
}

const kx_GunInfo& kx_GunBase::Info() const { return info_ ? *info_ : blank_; }

void kx_GunBase::BindInfo() {
    info_ = nullptr;
    kx_GameData* data = kx_GameData::Instance();
    if (data && GunID >= 0 && GunID < static_cast<int>(data->AllWeapons.size()))
        info_ = &data->AllWeapons[static_cast<std::size_t>(GunID)];
}
