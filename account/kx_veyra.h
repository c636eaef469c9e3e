// The sign-in scene's controller: the start sequence (connectivity, start-up information,
// key exchange, ban checks, a remembered session), sign-in by password, by a remembered
// session token or through an identity provider, registration, password change and
// reset, guest play, sign-out and the scene moves. One per sign-in scene; its Instance
// and onRequestAuth are per world.
//
// Sections: start sequence; sign-in and its answer; registration; passwords; panels,
// messages and scene moves.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "account/custom_auth_credentials.h"
#include "account/kx_veyra_base.h"
#include "account/login_user_info.h"
#include "account/veyra_ui.h"
#include "platform/engine/animator.h"
#include "platform/engine/ui/ui_event.h"

class kx_BanSystem;
class kx_SignIn;
class kx_VeyraLoadingWindow;
class kx_NickNamePanel;

class kx_Veyra : public kx_VeyraBase {
  public:
    // Panel indexes the code opens.
    static constexpr int kSignInPanel = 0;
    static constexpr int kNotActivePanel = 2;
    static constexpr int kSignedInPanel = 3;
    static constexpr int kRegisteredPanel = 4;
    static constexpr int kResetKeyPanel = 7;
    static constexpr int kNickNamePanel = 8;
    static constexpr int kBlockedPanel = 9;

    std::vector<VeyraUI::ObjectRef> Panels;
    VeyraUI::ObjectRef LoadingUI;
    VeyraUI::ObjectRef TermsAndConditions;
    VeyraUI::ObjectRef AdminPanelButon;
    VeyraUI::ObjectRef ClanButton;
    VeyraUI::ObjectRef OutdatedUI;
    VeyraUI::ObjectRef noConnectionUI;
    engine::Handle<engine::Animator> PanelAnim;
    float PanelChangeLength = 0.5f;  // seconds of the "change" state
    VeyraUI::TextRef LogText;
    VeyraUI::TextRef LoginSuccessText;
    engine::Handle<engine::ui::CanvasGroup> FadeAlpha;
    VeyraUI::ObjectRef GuestButton;
    engine::ui::UiEvent<> OnLogin;
    engine::ui::UiEvent<> OnLogOut;
    engine::ui::UiEvent<> onReady;
    std::map<std::string, std::string> loginUserData;
    bool isRequesting = false;
    bool isLogin = false;
    int remaingAttempts = 5;
    LoginUserInfo LocalUserInfo;
    std::string lastKey;
    engine::Handle<kx_BanSystem> Ban;
    std::string currentIP;
    engine::Handle<kx_SignIn> SignIn;
    engine::Handle<kx_VeyraLoadingWindow> LoadingWindow;
    engine::Handle<kx_NickNamePanel> NickNamePanel;
    CustomAuthCredentials customAuthCredentials;
    // The scene starts the start sequence when it starts (tests step it by hand).
    bool InitOnStart = true;

    // Set by the identity-provider integration; kx_AuthButton raises it (per world).
    static std::function<void(AuthenticationType)>& onRequestAuth();
    static kx_Veyra* Instance();

    void InitProccess();
    void Login(const std::string& user, const std::string& pass);
    void Authenticate(const CustomAuthCredentials& credentials);
    void CreateAccountWithCredentials(const CustomAuthCredentials& credentials);
    void SinUp(const std::string& user, const std::string& nick, const std::string& pass,
               const std::string& email);
    void PlayAsGuest();
    void Continue();
    void ChangePassword(const std::string& pass, const std::string& newpass);
    void RequestNewPassword(const std::string& user, const std::string& email);
    void ResetPassword(const std::string& user, const std::string& pass, const std::string& key);
    void SignOut();
    void LoadAdminPanel();
    void LoadClanMenu();
    void ShowTerms(bool show);
    void ChangePanel(int id);
    void ChangePanelAnim(int id);
    void SetLogText(std::string_view text);
    void ErrorType(const std::string& text);
    const std::string& GetKey() const { return lastKey; }
    const std::string& CurrentIp() const { return currentIP; }
    void LoadSceneSecuence(std::string scene);

    // The panel shown now, or -1.
    int CurrentPanel() const;
    void ShowLoading(std::string_view text);
    void HideLoading();
    bool IsLoadingShown() const;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    enum class SignInKind { Password, Provider, Remembered };
    engine::Routine startSequence();
    engine::Routine sceneMove(std::string scene);
    void afterStartChecks();
    bool restoreSession();
    void sendSignIn(const std::string& login, const std::string& password, AuthenticationType type,
                    SignInKind kind, const std::string& bearer);
    void onSignInAnswer(VeyraResult& r, SignInKind kind, const std::string& password);
    void onAuthenticated(const LoginUserInfo& user);
    void wrongCredentials();
    void forgetSession(const char* why);
    void showReady();
    void endRequest();
    // One request of the sign-in screens: busy until its answer; a failed request shows
    // "Error: ...", an answer holding the success word goes to `onSuccess`, any other to
    // `onOther` (the error table when none is given).
    void registrationRefused(const std::string& text);
    void sendForm(URLType script, const http::Form& form,
                  std::function<void(VeyraResult&)> onSuccess,
                  std::function<void(const std::string& text)> onOther = {});
    bool fading_ = true;
    bool restoring_ = false;
};
