// Answer classification and decryption.
#include "account/veyra_result.h"

#include <nlohmann/json.hpp>

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "platform/engine/log.h"

namespace {
// Sorts a backend response into error, success or unknown and keeps its body at each stage of
// reading. Network and HTTP failures are settled first, then an answer starting with "encrypt" is
// decrypted if the settings ask for it, and last the head is checked for the success word. Print
// and PrintError log the outcome, and FromJson parses what is left in Text.
constexpr std::size_t kHeadLength = 7;  // the length of the success word

std::string removeAll(std::string text, std::string_view word) {
    for (auto pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos))
        text.erase(pos, word.size());
    return text;
}
}  // namespace

VeyraResult::VeyraResult(const http::Response& response) : HTTPCode(response.status) {
    if (response.networkError() || response.httpError()) {
        resultState = Status::Error;
        error = response.networkError() ? response.error
                                        : "HTTP/1.1 " + std::to_string(response.status);
        RawText = RawTextReadable = Text = response.body;
        return;
    }
    RawText = response.body;
    std::string readable = RawText;
    kx_VeyraDataBase& settings = kx_VeyraDataBase::Instance();
    if (settings.PerToPerEncryption && RawText.rfind("encrypt", 0) == 0) {
        auto plain = Korvo::Veyra::AES::Decrypt(
            removeAll(RawText, "encrypt"), std::to_string(kx_DataBaseUtils::GetZeltSessionID()),
            settings.AnswerIV);
        // RawText keeps the body as received, while Text and RawTextReadable stay empty, so
        // ciphertext is not taken for an answer.
        if (!plain) {
            decryptionFailed = true;
            resultState = Status::Error;
            error = "The encrypted answer could not be decrypted.";
            return;
        }
        readable = *plain;
    }
    RawTextReadable = readable;
    // With at most seven characters in the head, a match means the answer starts with the word,
    // and the substr below stays in range: "success|5" leaves "|5" in Text.
    std::string head = readable.substr(0, std::min(kHeadLength, readable.size()));
    if (head.find("success") != std::string::npos) {
        resultState = Status::Success;
        Text = readable.substr(kHeadLength);
    } else {
        resultState = Status::Unknown;
        Text = readable;
    }
}

nlohmann::json VeyraResult::FromJson() const { return nlohmann::json::parse(Text); }

void VeyraResult::Print(bool asWarning) const {
    if (isError()) {
        PrintError();
        return;
    }
    if (asWarning)
        engine::Log::Warning(Text);
    else
        engine::Log::Info(Text);
}

void VeyraResult::PrintError() const { engine::Log::Error(error.empty() ? Text : error); }
