// A text entry field: focus, typing filtered by the kind of content, a length limit, and
// the events of a change, of the end of editing and of a submit. What is typed is shown
// as typed (its text component shows tags literally).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/handle.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_event.h"

namespace engine::ui {

class InputField final : public Selectable, public IPointerClickHandler {
  public:
    enum class ContentType {
        Standard,
        Autocorrected,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin
    };

    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;
    UiEvent<const std::string&> onSubmit;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: no limit
    bool readOnly = false;

    const std::string& text() const { return text_; }
    // Replaces the text (filtered and limited), raising onValueChanged when it changes.
    void setText(std::string_view t) { set(t, true); }
    void SetTextWithoutNotify(std::string_view t) { set(t, false); }
    void setTextComponent(Text* t);
    Text* textComponent() const { return textComponent_.get(); }

    bool isFocused() const { return focused_; }
    // Focus moves here: another focused field of the world ends its editing.
    void ActivateInputField();
    // Ends editing: onEndEdit with the text.
    void DeactivateInputField();
    // Characters typed while focused; "\b" removes the last one.
    void Type(std::string_view characters);
    // Enter: onSubmit, then the end of editing.
    void Submit();

    void OnPointerClick(PointerEventData&) override { ActivateInputField(); }
    // While focused: the frame's typed text from the world's input, and Enter submits.
    void Update() override;
    void OnDisable() override;

  private:
    void set(std::string_view t, bool notify);
    std::string filtered(std::string_view t) const;
    void refreshShown();
    std::string text_;
    Handle<Text> textComponent_;
    bool focused_ = false;
};

}  // namespace engine::ui
