// The machine's message dialog: a title, a message and "Ok" (and "Cancel") buttons; the
// caller learns 0 for "Ok", 1 for "Cancel" and -1 for closing.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/behaviour.h"
#include "slots/scene_singleton.h"
#include "slots/slot_types.h"

namespace Korvo::Slots {

class UISGMessage : public engine::Behaviour, public SceneSingleton<UISGMessage> {
  public:
    bool visible = false;
    std::string title;
    std::string message;
    MsgType type = MsgType::None;
    bool okVisible = false;
    bool cancelVisible = false;

    // Shows the scene's dialog; without one the message is logged and the callback is
    // told -1, as if closed.
    static void Show(const std::string& title, const std::string& message, MsgType type,
                     std::function<void(int)> callback = {});

    void OnButtonOk();
    void OnButtonCancel();
    void OnButtonClose();

    void Awake() override { claim(*this); }

  private:
    void Close(int result);
    std::function<void(int)> callback_;
};

}  // namespace Korvo::Slots
