// Showing and answering the message dialog.
#include "slots/uisg_message.h"

#include "platform/engine/log.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"

namespace Korvo::Slots {

void UISGMessage::Show(const std::string& title, const std::string& message, MsgType type,
                       std::function<void(int)> callback) {
    UISGMessage* dialog = instance();
    if (!dialog) {
        engine::Log::Warning(title + ": " + message);
        if (callback) callback(-1);
        return;
    }
    // A message shown over another one answers the first as closed, so no caller waits.
    if (dialog->visible && dialog->callback_) {
        auto previous = std::move(dialog->callback_);
        dialog->callback_ = {};
        previous(-1);
    }
    dialog->visible = true;
    dialog->title = title;
    dialog->message = message;
    dialog->type = type;
    dialog->okVisible = type == MsgType::Ok || type == MsgType::OkCancel;
    dialog->cancelVisible = type == MsgType::OkCancel;
    dialog->callback_ = std::move(callback);
    SceneSlotGame::uiState() = 1;
}

void UISGMessage::OnButtonOk() {
    PlayButtonSound();
    Close(0);
}

void UISGMessage::OnButtonCancel() {
    PlayButtonSound();
    Close(1);
}

void UISGMessage::OnButtonClose() {
    PlayButtonSound();
    Close(-1);
}

void UISGMessage::Close(int result) {
    if (!visible) return;
    visible = false;
    SceneSlotGame::uiState() = 0;
    auto callback = std::move(callback_);
    callback_ = {};
    if (callback) callback(result);
}

}  // namespace Korvo::Slots
