// The player's side of the support tickets, in the sign-in scene: write a ticket, see the
// open ticket and its reply, close it; a window that slides in and out.
#pragma once

#include <vector>

#include "account/kx_veyra_base.h"
#include "account/veyra_ui.h"
#include "platform/engine/ui/rect_transform.h"

class kx_Veyra;

class kx_UserSupport : public kx_VeyraBase {
  public:
    float WindowSize = 141.0f;
    float ShowSpeed = 100.0f;
    std::vector<engine::Handle<engine::Behaviour>> disableOnOpen;
    VeyraUI::ObjectRef LoginBlock;
    VeyraUI::ObjectRef ReplyWindow;
    VeyraUI::InputRef TitleInput;
    VeyraUI::InputRef ContentInput;
    VeyraUI::ButtonRef SummitButton;
    VeyraUI::ButtonRef CloseButton;
    VeyraUI::TextRef MessageText;
    VeyraUI::TextRef ReplyText;
    VeyraUI::ObjectRef Loading;
    engine::Handle<engine::ui::RectTransform> WindowTransform;
    engine::Handle<kx_Veyra> Veyra;
    bool sending = false;
    int PendingReplyID = 0;
    bool ShowWindow = false;

    void OnLogin();
    void OnLogOut();
    void Send();
    void CheckTexts();
    void CloseTicket();
    void Show();
    bool Sliding() const { return sliding_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    void post(http::Form form, std::function<void(VeyraResult&)> onAnswer);
    void checkOwnTicket();
    http::Form ticketForm(int type) const;
    bool sliding_ = false;
};
