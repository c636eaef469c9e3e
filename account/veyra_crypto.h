// The ciphers and digests of the backend conversation: MD5 and SHA-256 digests, Base64,
// AES-CBC with PKCS #7 padding, PBKDF2-HMAC-SHA1, and RSA with PKCS #1 v1.5 padding from a
// public key in XML key form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Korvo::Veyra {

using Bytes = std::vector<std::uint8_t>;

namespace Crypto {
Bytes md5(std::string_view data);
Bytes sha256(std::string_view data);
std::string hexLower(const Bytes& bytes);
std::string hexUpper(const Bytes& bytes);
std::string base64Encode(const Bytes& bytes);
std::optional<Bytes> base64Decode(std::string_view text);
std::optional<Bytes> aesCbcEncrypt(const Bytes& plain, const Bytes& key, const Bytes& iv);
std::optional<Bytes> aesCbcDecrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv);
Bytes pbkdf2Sha1(std::string_view password, const Bytes& salt, int iterations, std::size_t length);
// An installation value given either as hex (2n digits) or as n characters of text.
std::optional<Bytes> fixedBytes(std::string_view text, std::size_t n);
Bytes toBytes(std::string_view text);
std::string toString(const Bytes& bytes);
}  // namespace Crypto

// Answer encryption shared with the backend: key = SHA-256 of the key text, fixed IV.
class AES {
  public:
    static std::optional<std::string> Encrypt(std::string_view text, std::string_view keyText,
                                              const Bytes& iv);
    static std::optional<std::string> Decrypt(std::string_view base64, std::string_view keyText,
                                              const Bytes& iv);
};

}  // namespace Korvo::Veyra

class kx_RSA {
  public:
    // Base64 of the RSA/PKCS #1 v1.5 encryption of the UTF-8 data under an XML public key
    // ("RSAKeyValue" with Base64 "Modulus" and "Exponent"); empty with an error logged
    // when the key is empty, shorter than 100 characters or unreadable.
    static std::string Encrypter(std::string_view data, std::string_view xmlKey);
};
