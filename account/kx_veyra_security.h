// The public-key exchange with the backend, for encrypted form fields and answers.
#pragma once

#include <functional>
#include <string>

#include "account/kx_veyra_base.h"

class kx_VeyraSecurity : public kx_VeyraBase {
  public:
    void RequestRSAPublicKey(std::function<void(const std::string&)> callback);
};
