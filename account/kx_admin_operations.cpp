// Coin operations of the staff panel.
#include "account/kx_admin_operations.h"

#include "account/veyra_answers.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"

namespace Korvo::Veyra {

// Adds or deducts coins on the account the staff panel has fetched. UpdateCoins checks the typed
// amount and the panel, ConfirmOp passes the request on to the panel's confirmation, and the
// answer is written into the panel's CurrentUser. The panel's isRequesting flag keeps a second
// request from starting while one runs. The panel is taken from its handle again at each stage,
// because it may be gone by then; without one, ConfirmOp drops the action.
void kx_AdminOperations::ConfirmOp(std::function<void()> action) {
    if (kx_AdminUserPanel* panel = Panel.get())
        panel->Confirm("Confirm Operation", std::move(action));
}

void kx_AdminOperations::UpdateCoins(bool add) {
    const int amount = kx_DataBaseUtils::ToInt(VeyraUI::TextOf(coinsInputField));
    // The direction comes from add, not from a sign: 50 with add false is sent as values 50 with
    // the Deduct key.
    if (amount <= 0) {
        engine::Log::Warning("Coins have to be > 0 to request an update operation.");
        return;
    }
    kx_AdminUserPanel* panel = Panel.get();
    if (!panel || !panel->HasUserFetched() || panel->isRequesting) return;
    ConfirmOp([this, amount, add] {
        kx_AdminUserPanel* panel = Panel.get();
        // The confirmation can be answered much later, so the conditions tested before asking are
        // tested again before anything is sent.
        if (!panel || !panel->HasUserFetched() || panel->isRequesting) return;
        const LoginUserInfo& user = *panel->CurrentUser;
        http::Form form = CreateForm(FormHashParm::ID, true);
        kx_DataBaseUtils::AddSecureField(form, "id", user.ID);
        kx_DataBaseUtils::AddSecureField(form, "name", user.LoginName);
        kx_DataBaseUtils::AddSecureField(form, "typ", 6);
        kx_DataBaseUtils::AddSecureField(form, "values", amount);
        kx_DataBaseUtils::AddSecureField(
            form, "key", static_cast<int>(add ? VeyraCoinsOp::Add : VeyraCoinsOp::Deduct));
        kx_DataBaseUtils::AddSecureField(form, "hash",
                                         kx_DataBaseUtils::CreateSecretHash(user.LoginName));
        panel->SetBusy(true);
        WebRequest().POST(GetURL(URLType::DataBase), form, [this](VeyraResult& r) {
            kx_AdminUserPanel* panel = Panel.get();
            if (!panel) return;
            panel->SetBusy(false);
            if (VeyraSettings().FullLogs) r.Print();
            if (r.isError()) {
                r.PrintError();
                panel->SetLog("Error: " + r.error);
                return;
            }
            if (r.resultState != VeyraResult::Status::Success) {
                r.Print(true);
                panel->SetLog(r.Text);
                return;
            }
            // The backend answers with the new total, which replaces the old one; nothing is added
            // up here. If no number can be read, Coins stays as it was.
            auto total = VeyraAnswers::Integer(r.Text);
            if (!total || !panel->HasUserFetched()) {
                engine::Log::Warning("Unknown response: " + r.RawText);
                return;
            }
            panel->CurrentUser->Coins = *total;
            engine::Log::Info(engine::Format("User coins updated, the new total is: {0}", *total));
            panel->ShowUserInfo();
            VeyraUI::SetInput(coinsInputField, "0");
            if (auto* field = coinsInputField.get())
                if (auto* parent = field->transform().parent())
                    parent->gameObject().SetActive(false);
        });
    });
}

}  // namespace Korvo::Veyra
