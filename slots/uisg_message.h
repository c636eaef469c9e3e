// The machine's message dialog: a title, a message and "Ok" (and "Cancel") buttons; the
// caller learns 0 for "Ok", 1 for "Cancel" and -1 for closing.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "slots/scene_singleton.h"
#include "slots/slot_types.h"

namespace Korvo::Slots {

class UISGMessage : public engine::Behaviour, public SceneSingleton<UISGMessage> {
  public:
    bool visible = false;
    MsgType type = MsgType::None;
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::ui::Text> title, message;
    engine::Handle<engine::ui::Button> okButton, cancelButton, closeButton;

    // Shows the scene's dialog; without one the message is logged and the callback is
    // told -1, as if closed.
    static void Show(const std::string& title, const std::string& message, MsgType type,
                     std::function<void(int)> callback = {});

    void OnButtonOk();
    void OnButtonCancel();
    void OnButtonClose();

    void Awake() override;

  private:
    void Close(int result);
    std::function<void(int)> callback_;
};

}  // namespace Korvo::Slots
