// The cryptography the request protocol needs: digests, Base64, the AES answer
// encryption keyed by the session number, random tokens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// Lower-case hexadecimal MD5 (the protocol's integrity hashes).
std::string md5Hex(std::string_view text);
// Lower-case hexadecimal SHA-256 (how session tokens and reset keys are stored).
std::string sha256Hex(std::string_view text);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

using AnswerIv = std::array<std::uint8_t, 16>;

// AES-256-CBC with PKCS #7 padding; the key is SHA-256 of the session number's decimal
// text, the IV the installation's fixed value. Output is Base64.
std::string encryptAnswer(std::string_view plain, std::string_view sessionNumber,
                          const AnswerIv& iv);
std::optional<std::string> decryptAnswer(std::string_view base64, std::string_view sessionNumber,
                                         const AnswerIv& iv);

// `bytes` random bytes as unpadded base64url text (session tokens, reset keys).
std::string randomToken(std::size_t bytes = 32);
// `length` characters from letters and digits (keys a person types from a mail).
std::string randomKey(std::size_t length);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace backend
