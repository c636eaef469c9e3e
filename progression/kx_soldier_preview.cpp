// The class screen's soldier preview.
#include "progression/kx_soldier_preview.h"

// Walks all the models, skipping handles that give null; shown_ stays -1 unless a live model
// matches.
void kx_SoldierPreview::ShowWeapon(int gunID) {
    shown_ = -1;
    for (const WeaponModel& w : weapons) {
        engine::GameObject* go = w.model.get();
        if (!go) continue;
        const bool show = w.GunID == gunID;
        go->SetActive(show);
        if (show) shown_ = gunID;
    }
}
