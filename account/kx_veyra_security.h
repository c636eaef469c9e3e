// The public-key exchange with the backend, for encrypted form fields and answers.
#pragma once

#include <functional>
#include <string>

#include "account/kx_veyra_base.h"

class kx_VeyraSecurity : public kx_VeyraBase {
  public:
    // The callback gets the key, or an empty text when the exchange failed.
    void RequestRSAPublicKey(std::function<void(const std::string&)> callback);
};
