// A scroll list: a content rectangle, usually taller than its viewport, moved by dragging
// or from code; the position is normalised 0..1 (vertical 1 is the top).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/pointer_events.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_event.h"

namespace engine::ui {

class ScrollRect final : public Behaviour,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler {
  public:
    Handle<RectTransform> content;
    Handle<RectTransform> viewport;  // none: this object's own rectangle
    bool horizontal = false;
    bool vertical = true;
    UiEvent<Vector2> onValueChanged;

    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float y) {
        setNormalizedPosition({normalizedPosition().x, y});
    }
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float x) {
        setNormalizedPosition({x, normalizedPosition().y});
    }

    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData&) override {}

  private:
    RectTransform* viewRect() const;
    void clampContent();
};

}  // namespace engine::ui
