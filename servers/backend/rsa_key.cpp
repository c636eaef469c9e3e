// RSA through the OpenSSL 3 EVP interface only.
#include "servers/backend/rsa_key.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "servers/backend/crypto.h"

namespace backend {
namespace {

using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Gives one number of the key as unsigned big-endian bytes without leading zeros, the form
// publicXml() encodes: the exponent 65537 becomes the three bytes 01 00 01. A parameter the key
// can't supply gives an empty string.
std::string bigEndian(const EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    // With bn null, OpenSSL allocates the number itself, so it has to be released with BN_free
    // below.
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
    std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

}  // namespace

// Takes ownership of the key. Copies of an RsaKey share the one OpenSSL object, which is freed
// with the last copy.
RsaKey::RsaKey(EVP_PKEY* key) : key_(key, EVP_PKEY_free) {}

std::optional<RsaKey> RsaKey::fromPem(std::string_view pem, std::string& error) {
    // The memory BIO reads pem in place without copying it, so the text must stay alive until the
    // key is parsed.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key) {
        error = "not a PEM private key";
        return std::nullopt;
    }
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        // No RsaKey owns the key yet, so this way out has to free it by hand.
        EVP_PKEY_free(key);
        error = "the key is not an RSA key";
        return std::nullopt;
    }
    return RsaKey(key);
}

std::optional<RsaKey> RsaKey::load(const std::string& pemFile, std::string& error) {
    std::ifstream in(pemFile, std::ios::binary);
    if (!in) {
        error = "cannot read " + pemFile;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return fromPem(text.str(), error);
}

RsaKey RsaKey::generate(int bits) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    return RsaKey(key);
}

std::string RsaKey::publicXml() const {
    return "<RSAKeyValue><Modulus>" + base64Encode(bigEndian(key_.get(), OSSL_PKEY_PARAM_RSA_N)) +
           "</Modulus><Exponent>" + base64Encode(bigEndian(key_.get(), OSSL_PKEY_PARAM_RSA_E)) +
           "</Exponent></RSAKeyValue>";
}

std::string RsaKey::privatePem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied into the result before bio is
    // released.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

int RsaKey::bits() const { return EVP_PKEY_get_bits(key_.get()); }

std::optional<std::string> RsaKey::decrypt(std::string_view base64) const {
    auto cipher = base64Decode(base64);
    // An RSA cipher text is exactly as long as the modulus, 128 bytes for a 1024-bit key; other
    // lengths are refused before OpenSSL is asked.
    if (!cipher || static_cast<int>(cipher->size()) != EVP_PKEY_get_size(key_.get()))
        return std::nullopt;
    PkeyCtx ctx(EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher->data());
    size_t size = 0;
    // Without an output buffer the call only reports the largest size the plain text could have.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, cipher->size()) != 1) return std::nullopt;
    std::string out(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in,
                         cipher->size()) != 1) {
        return std::nullopt;
    }
    // The second call has put the true length into size, so a 5-byte text doesn't keep the rest of
    // the buffer as trailing zero bytes.
    out.resize(size);
    return out;
}

// PKCS #1 v1.5 padding takes at least 11 bytes, so a 1024-bit key encrypts at most 117; longer
// text gives an empty string. The padding is random, so the same text encrypts differently each
// time.
std::string RsaKey::encrypt(std::string_view plain) const {
    PkeyCtx ctx(EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return {};
    }
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    size_t size = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, plain.size()) != 1) return {};
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in,
                         plain.size()) != 1) {
        return {};
    }
    out.resize(size);
    return base64Encode(out);
}

}  // namespace backend
