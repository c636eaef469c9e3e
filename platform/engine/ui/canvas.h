// The roots and groups of the UI: a Canvas holds a tree of elements drawn over the scene
// (higher sorting orders on top; a disabled canvas draws nothing and takes no pointer); a
// CanvasGroup fades, disables or hides from the pointer every element below it.
#pragma once

#include "platform/engine/behaviour.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class Canvas final : public Behaviour {
  public:
    int sortingOrder = 0;
};

class CanvasGroup final : public Behaviour {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// What the groups above an element allow, combined up to a group that ignores its parents.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState groupStateOf(const GameObject& element);
// Every canvas on the element and above it is enabled, so the element can be drawn.
bool canvasShown(const GameObject& element);

}  // namespace engine::ui
