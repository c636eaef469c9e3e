// The backend's RSA key for the public-key exchange: the public half is handed out in
// XML key form, secure form fields arrive encrypted with it (PKCS #1 v1.5).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace backend {

class RsaKey {
  public:
    // Reads a PEM private key; nullopt (and `error`) when the file is missing or not RSA.
    static std::optional<RsaKey> load(const std::string& pemFile, std::string& error);
    static std::optional<RsaKey> fromPem(std::string_view pem, std::string& error);
    // A fresh key (tests and first installations).
    static RsaKey generate(int bits = 1024);

    // "<RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent></RSAKeyValue>".
    std::string publicXml() const;
    std::string privatePem() const;
    int bits() const;

    // Base64 cipher text to plain text; nullopt when it is not ours or not well formed.
    std::optional<std::string> decrypt(std::string_view base64) const;
    // What a client does with the public key; used by tests and the load program.
    std::string encrypt(std::string_view plain) const;

  private:
    explicit RsaKey(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace backend
