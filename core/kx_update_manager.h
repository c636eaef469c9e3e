// The scene dispatcher: one list per dispatched operation, called from the engine's
// frame, physics-step and late-frame hooks; the slow list at most every SlowUpdateTime.
#pragma once

#include <vector>

#include "core/kx_behaviour.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace Korvo::Internal {

class kx_UpdateManager : public engine::Behaviour {
  public:
    float SlowUpdateTime = 0.5f;
    int regularUpdateArrayCount = 0;
    int fixedUpdateArrayCount = 0;
    int lateUpdateArrayCount = 0;
    int slowUpdateArrayCount = 0;
    // Entries are weak handles: a behaviour destroyed without its removal hook reads as
    // none and is skipped, as the live test requires.
    std::vector<engine::Handle<kx_Behaviour>> regularArray;
    std::vector<engine::Handle<kx_Behaviour>> fixedArray;
    std::vector<engine::Handle<kx_Behaviour>> lateArray;
    std::vector<engine::Handle<kx_Behaviour>> slowArray;
    bool Initializate = false;
    float lastSlowCall = 0.0f;
    int size = 0;

    // The dispatcher of the current scene: the cached one, else the first live one.
    static kx_UpdateManager* instance();
    static void AddItem(kx_Behaviour* behaviour);
    static void RemoveSpecificItem(kx_Behaviour* behaviour);
    static void RemoveSpecificItemAndDestroyIt(kx_Behaviour* behaviour);

    void AddItemToArray(kx_Behaviour* behaviour);
    void RemoveSpecificItemFromArray(kx_Behaviour* behaviour);
    static bool CheckIfArrayContainsItem(const std::vector<engine::Handle<kx_Behaviour>>& array,
                                         const kx_Behaviour* behaviour);
    std::vector<engine::Handle<kx_Behaviour>> ExtendAndAddItemToArray(
        const std::vector<engine::Handle<kx_Behaviour>>& array, kx_Behaviour* behaviour);
    static std::vector<engine::Handle<kx_Behaviour>> ShrinkAndRemoveItemToArray(
        const std::vector<engine::Handle<kx_Behaviour>>& array, const kx_Behaviour* behaviour);

  protected:
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;
};

}  // namespace Korvo::Internal
