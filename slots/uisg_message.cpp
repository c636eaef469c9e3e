// Showing and answering the message dialog.
#include "slots/uisg_message.h"

#include "platform/engine/log.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Shows a message in the scene's dialog and hands the player's answer to the caller. Show fills in
// the texts, picks the buttons and stores the callback; each button ends in Close with its own
// number, and Close hides the window and passes that number on. uiState is 1 while the message is
// up and goes back to 0 before the callback runs.
void UISGMessage::Awake() {
    claim(*this);
    engine::Handle<UISGMessage> self(this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {700, 400}, "MessageBackground");
    title = &ui::AddText(w, "Title", {0, 150}, {600, 60});
    message = &ui::AddText(w, "Message", {0, 30}, {600, 160});
    okButton = &ui::AddButton(w, "ButtonOk", "Ok", {-120, -140}, {200, 70}, [self] {
        if (auto* s = self.get()) s->OnButtonOk();
    });
    cancelButton = &ui::AddButton(w, "ButtonCancel", "Cancel", {120, -140}, {200, 70}, [self] {
        if (auto* s = self.get()) s->OnButtonCancel();
    });
    closeButton = &ui::AddButton(w, "ButtonClose", "X", {320, 170}, {50, 50}, [self] {
        if (auto* s = self.get()) s->OnButtonClose();
    });
}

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
        // A moved-from std::function is left in an unspecified state, so it is emptied by hand.
        // This comes before the call, so that previous cannot be answered twice if it leads back
        // into this dialog.
        dialog->callback_ = {};
        previous(-1);
    }
    dialog->visible = true;
    ui::SetShown(dialog->window, true);
    ui::SetText(dialog->title, title);
    ui::SetText(dialog->message, message);
    dialog->type = type;
    // The close button is not touched here, so a type that shows neither of these buttons can
    // still be answered, with -1.
    ui::SetShown(dialog->okButton, type == MsgType::Ok || type == MsgType::OkCancel);
    ui::SetShown(dialog->cancelButton, type == MsgType::OkCancel);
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
    // A second press after closing ends here, so it neither answers again nor resets uiState.
    if (!visible) return;
    visible = false;
    ui::SetShown(window, false);
    SceneSlotGame::uiState() = 0;
    // The callback is taken out and called last. It may call Show itself, and nothing after it can
    // then overwrite the new message's state.
    auto callback = std::move(callback_);
    callback_ = {};
    if (callback) callback(result);
}

}  // namespace Korvo::Slots
