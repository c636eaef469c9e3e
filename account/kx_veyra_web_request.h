// Sends the account features' requests for the behaviour that owns it: answers arrive on
// the main loop as VeyraResult, and a destroyed owner abandons its requests.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "account/veyra_result.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/http/form.h"

class kx_VeyraWebRequest {
  public:
    using Callback = std::function<void(VeyraResult&)>;
    using HeaderContainer = std::map<std::string, std::string>;

    explicit kx_VeyraWebRequest(engine::Behaviour& owner) : owner_(&owner) {}

    void POST(const std::string& uri, const http::Form& form, Callback callback = {},
              HeaderContainer headers = {});
    void GET(const std::string& uri, Callback callback = {}, HeaderContainer headers = {});

    // A form field that carries a password may travel unencrypted only to this machine.
    static bool SafeToSend(const std::string& uri, const http::Form& form);

  private:
    void deliver(const http::Response& response, const Callback& callback);
    HeaderContainer withSession(HeaderContainer headers) const;
    engine::Handle<engine::Behaviour> owner_;
};
