// A sign-in button of an outside identity provider: hands the request to the provider
// integration through kx_Veyra::onRequestAuth.
#pragma once

#include "account/veyra_enums.h"
#include "platform/engine/behaviour.h"

class kx_AuthButton : public engine::Behaviour {
  public:
    AuthenticationType authenticationType = AuthenticationType::Google;

    void Authenticate();
};
