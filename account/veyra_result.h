// The classified answer of one backend request: success, error or unknown, the body as
// received, decrypted, and with the success word removed.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/http/client.h"

class VeyraResult {
  public:
    enum class Status { Success = 0, Error = 1, Unknown = 2, Fail = 3 };

    // Classifies the answer with the current world's account settings.
    explicit VeyraResult(const http::Response& response);

    Status resultState = Status::Unknown;
    bool isError() const { return resultState == Status::Error; }
    int HTTPCode = 0;
    std::string RawText;
    std::string RawTextReadable;
    std::string Text;
    std::string error;              // the request's error (network or HTTP status)
    bool decryptionFailed = false;  // an encrypted answer that could not be read

    bool isEqual(std::string_view text) const { return Text.find(text) != std::string::npos; }
    nlohmann::json FromJson() const;  // throws nlohmann::json::parse_error on bad text
    void Print(bool asWarning = false) const;
    void PrintError() const;
};
