// A weak reference to an interface that a component implements: reads as none once the
// component is destroyed, like engine::Handle does for classes derived from Object.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

template <class I>
class InterfaceRef {
  public:
    InterfaceRef() = default;
    // `implementation` must be null or a component that implements I.
    InterfaceRef(I* implementation) { reset(implementation); }

    I* get() const { return component_.get() ? interface_ : nullptr; }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    engine::Component* component() const { return component_.get(); }

    void reset(I* implementation = nullptr) {
        interface_ = implementation;
        component_ =
            engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(implementation));
        if (!component_) interface_ = nullptr;
    }

  private:
    engine::Handle<engine::Component> component_;
    I* interface_ = nullptr;
};
