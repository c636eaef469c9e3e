// The player's support window.
#include "account/kx_user_support.h"

#include <algorithm>

#include "account/kx_data_base.h"
#include "account/kx_veyra.h"
#include "account/veyra_answers.h"
#include "account/veyra_input_rules.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace {
// Lets a signed-in player write a support ticket, read the reply and close the ticket, in a window
// that slides in and out. Signing in unlocks the window and asks the backend for the player's open
// ticket; its id is kept for the later close request. Requests go through one helper, which holds
// the busy flag, the loading sign and the submit button and passes on only answers without a
// transport error. The sliding is separate: a toggle sets the direction and the frame update moves
// the window.
constexpr const char* kAwaiting = "AWAITING FOR REPLY...";
}

void kx_UserSupport::Start() {
    // A handle already set is kept; the scene's controller is only the fallback.
    if (!Veyra) Veyra = engine::Handle<kx_Veyra>(kx_Veyra::Instance());
    VeyraUI::SetActive(LoginBlock, true);
    VeyraUI::SetActive(ReplyWindow, false);
    VeyraUI::SetActive(Loading, false);
    VeyraUI::SetInteractable(SummitButton, false);
    for (auto* input : {TitleInput.get(), ContentInput.get()})
        if (input) input->onValueChanged.AddListener([this](const std::string&) { CheckTexts(); });
    if (kx_Veyra* veyra = Veyra.get()) {
        veyra->OnLogin.AddListener([this] { OnLogin(); });
        veyra->OnLogOut.AddListener([this] { OnLogOut(); });
    }
    // A player who signed in before this window started raises no further event, so the handler is
    // called directly.
    if (kx_DataBase::IsUserLogged()) OnLogin();
}

void kx_UserSupport::OnLogin() {
    VeyraUI::SetActive(LoginBlock, false);
    checkOwnTicket();
}

void kx_UserSupport::OnLogOut() {
    VeyraUI::SetActive(LoginBlock, true);
    VeyraUI::SetActive(ReplyWindow, false);
}

void kx_UserSupport::CheckTexts() {
    // A title of 2 or a content of 13 bytes keeps the button off; 3 and 14 turn it on.
    VeyraUI::SetInteractable(SummitButton, VeyraUI::TextOf(TitleInput).size() >= 3 &&
                                               VeyraUI::TextOf(ContentInput).size() >= 14);
}

http::Form kx_UserSupport::ticketForm(int type) const {
    const kx_DataBase* db = DataBase();
    const std::string nick = db ? db->LocalUser.NickName : std::string();
    http::Form form;
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(nick));
    form.AddField("name", nick);
    // Type 1 is left out here because Send adds it itself, after the title and content.
    if (type != 1) form.AddField("type", type);
    return form;
}

// Sets the flag but doesn't test it: Send and CloseTicket check it before they call.
void kx_UserSupport::post(http::Form form, std::function<void(VeyraResult&)> onAnswer) {
    sending = true;
    VeyraUI::SetActive(Loading, true);
    VeyraUI::SetInteractable(SummitButton, false);
    WebRequest().POST(GetURL(URLType::Support), form, [this, onAnswer](VeyraResult& r) {
        // Cleared before onAnswer runs, so the handler may start another request. CheckTexts then
        // sets the submit button by what the inputs hold now, not by what they held when the
        // request left.
        sending = false;
        VeyraUI::SetActive(Loading, false);
        CheckTexts();
        if (r.isError()) {
            engine::Log::Error(r.error);
            return;
        }
        onAnswer(r);
    });
}

void kx_UserSupport::Send() {
    std::string title = VeyraUI::TextOf(TitleInput);
    std::string content = VeyraUI::TextOf(ContentInput);
    if (sending || !DataBase() || !kx_DataBase::IsUserLogged() || title.empty() || content.empty())
        return;
    title = kx_DataBaseUtils::SanitazeString(title.substr(0, VeyraInputRules::kMaxTicketTitle));
    // Kept apart from the sanitized text, so the window shows the player's own words after
    // sending, cut to the same length as what was sent.
    const std::string typed = content.substr(0, VeyraInputRules::kMaxTicketContent);
    http::Form form = ticketForm(1);
    form.AddField("title", title);
    form.AddField("content", kx_DataBaseUtils::SanitazeString(typed));
    form.AddField("type", 1);
    post(form, [this, typed](VeyraResult& r) {
        if (r.RawText.find("success") == std::string::npos) {
            engine::Log::Warning(r.RawText);
            return;
        }
        if (kx_Veyra* veyra = Veyra.get()) veyra->SetLogText("Summited!");
        VeyraUI::SetText(MessageText, typed);
        VeyraUI::SetText(ReplyText, kAwaiting);
        VeyraUI::SetInteractable(CloseButton, false);
        VeyraUI::SetActive(ReplyWindow, true);
    });
}

void kx_UserSupport::checkOwnTicket() {
    post(ticketForm(2), [this](VeyraResult& r) {
        std::string why;
        auto ticket = VeyraAnswers::PlayerTicket(r.RawText, &why);
        // No ticket is a normal result for a player who has none; only a stated reason is logged.
        if (!ticket) {
            if (!why.empty()) engine::Log::Warning(why);
            return;
        }
        VeyraUI::SetText(MessageText, ticket->Message);
        // A ticket can be closed once it has a reply, so the button is turned on only in this
        // branch.
        if (!ticket->Reply.empty()) {
            VeyraUI::SetText(ReplyText, ticket->Reply);
            VeyraUI::SetInteractable(CloseButton, true);
        } else {
            VeyraUI::SetText(ReplyText, kAwaiting);
        }
        // CloseTicket sends this id.
        PendingReplyID = ticket->ID;
        VeyraUI::SetActive(ReplyWindow, true);
    });
}

void kx_UserSupport::CloseTicket() {
    if (sending) return;
    VeyraUI::SetInteractable(CloseButton, false);
    http::Form form = ticketForm(5);
    form.AddField("id", PendingReplyID);
    post(form, [this](VeyraResult& r) {
        if (r.RawText.find("success") == std::string::npos) {
            engine::Log::Warning(r.RawText);
            return;
        }
        if (kx_Veyra* veyra = Veyra.get()) veyra->SetLogText("Close ticket!");
        VeyraUI::SetActive(ReplyWindow, false);
    });
}

void kx_UserSupport::Show() {
    ShowWindow = !ShowWindow;
    // Only starts the slide; Update moves the window. A second press in mid-slide turns it round
    // from where it is.
    sliding_ = true;
    for (auto& b : disableOnOpen)
        if (auto* behaviour = b.get()) behaviour->setEnabled(!ShowWindow);
}

void kx_UserSupport::Update() {
    engine::ui::RectTransform* window = WindowTransform.get();
    if (!sliding_ || !window) return;
    const float target = ShowWindow ? 0.0f : WindowSize;
    // With the default speed of 100 and a frame of 0.016 seconds the step is 16 units. From 141 to
    // 0, eight frames leave 13, and the ninth lands on the target.
    const float step = ShowSpeed * 10.0f * engine::Time::deltaTime();
    float& x = window->anchoredPosition.x;
    // Snapping within one step keeps the window from swinging back and forth across the target.
    if (std::abs(target - x) <= step) {
        x = target;
        sliding_ = false;
    } else {
        x += target > x ? step : -step;
    }
}
