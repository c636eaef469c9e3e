// Provider sign-in buttons.
#include "account/kx_auth_button.h"

#include "account/kx_veyra.h"
#include "platform/engine/log.h"

// Passes the button's provider type to the handler held by kx_Veyra::onRequestAuth; with no
// handler set, it only logs a warning.
void kx_AuthButton::Authenticate() {
    auto& request = kx_Veyra::onRequestAuth();
    if (!request) {
        engine::Log::Warning("No identity provider answers " +
                             std::string(ProviderName(authenticationType)) + " sign-ins.");
        return;
    }
    request(authenticationType);
}
