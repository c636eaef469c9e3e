// OpenSSL 3 implementations of the backend conversation's ciphers (EVP interfaces only).
#include "account/veyra_crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>

#include "platform/engine/log.h"

namespace Korvo::Veyra::Crypto {

namespace {
// Turns text and byte vectors into digests, Base64, AES-CBC ciphertext and RSA ciphertext.
// AES::Encrypt chains the SHA-256 of the key text, AES-CBC and Base64, and AES::Decrypt runs the
// chain backwards, so both ends need the same key text and IV. kx_RSA::Encrypter reads a public
// key out of XML and encrypts with it. No state is kept between calls; failed AES or Base64
// decoding comes back as nullopt, failed RSA encryption as an empty string.
Bytes digest(const EVP_MD* md, std::string_view data) {
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
    out.resize(len);
    return out;
}

// Writes the high nibble first, so 0x4F becomes "4f" or "4F" by the table passed; digits must hold
// 16 characters in value order.
std::string hex(const Bytes& bytes, const char* digits) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Serves both directions. EVP applies PKCS #7 padding by default, so encrypting 16 bytes gives 32,
// and decrypting takes the padding off again.
std::optional<Bytes> aesCbc(const Bytes& in, const Bytes& key, const Bytes& iv, bool encrypt) {
    // The key length alone picks the variant. Other lengths, or an IV that is not 16 bytes, are
    // refused before OpenSSL sees the buffers, because it reads a fixed count without knowing the
    // vectors' sizes.
    const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_cbc()
                               : key.size() == 16 ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                                                  : nullptr;
    if (!cipher || iv.size() != 16) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Leaves room for a block of padding, so neither call below can write past the end; the true
    // length is set last.
    Bytes out(in.size() + 32);
    int len1 = 0, len2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &len1, in.data(), static_cast<int>(in.size())) != 1)
        return std::nullopt;
    // Writes after the len1 bytes already produced. When decrypting, it fails if the input is not
    // a whole number of blocks or the padding does not check out, which is how a wrong key usually
    // shows.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + len1, &len2) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(len1 + len2));
    return out;
}
}  // namespace

Bytes md5(std::string_view data) { return digest(EVP_md5(), data); }
Bytes sha256(std::string_view data) { return digest(EVP_sha256(), data); }
std::string hexLower(const Bytes& bytes) { return hex(bytes, "0123456789abcdef"); }
std::string hexUpper(const Bytes& bytes) { return hex(bytes, "0123456789ABCDEF"); }

std::string base64Encode(const Bytes& bytes) {
    // The extra character is for the terminating zero EVP_EncodeBlock writes: 5 bytes need 4 * 2 +
    // 1 = 9, and the resize to n = 8 drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Accepts text wrapped over lines. Once the blanks are gone the length must be a multiple of four,
// so text with its padding cut off is refused; empty text gives an empty vector, not nullopt.
std::optional<Bytes> base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    Bytes out(clean.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding bytes as data: take them off again.
    std::size_t pad = 0;
    // For "QQ==" n is 3 and both tests match, so pad is 2 and one byte, "A", remains.
    if (!clean.empty() && clean.back() == '=') ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::optional<Bytes> aesCbcEncrypt(const Bytes& plain, const Bytes& key, const Bytes& iv) {
    return aesCbc(plain, key, iv, true);
}
std::optional<Bytes> aesCbcDecrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv) {
    return aesCbc(cipher, key, iv, false);
}

// PBKDF2 repeats all iterations for each started 20-byte block of SHA-1 output, so a length of 48
// costs three times the work of 20.
Bytes pbkdf2Sha1(std::string_view password, const Bytes& salt, int iterations, std::size_t length) {
    Bytes out(length);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                      static_cast<int>(salt.size()), iterations, EVP_sha1(),
                      static_cast<int>(length), out.data());
    return out;
}

// Tries hex first, then text. With n = 16, 32 hex digits become 16 bytes and 16 characters are
// taken as they stand; 32 characters with a non-hex one among them give nullopt.
std::optional<Bytes> fixedBytes(std::string_view text, std::size_t n) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() == 2 * n) {
        Bytes out(n);
        bool ok = true;
        for (std::size_t i = 0; i < n && ok; ++i) {
            int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
            // A non-hex character gives -1, which ends the loop; the byte stored on that pass is
            // dropped with the rest of out.
            ok = hi >= 0 && lo >= 0;
            out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        if (ok) return out;
    }
    if (text.size() == n) return toBytes(text);
    return std::nullopt;
}

// Both conversions copy byte for byte, embedded zeros included, and check no encoding.
Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace Korvo::Veyra::Crypto

namespace Korvo::Veyra {

// SHA-256 gives 32 bytes, so this is AES-256 whatever the length of the key text.
std::optional<std::string> AES::Encrypt(std::string_view text, std::string_view keyText,
                                        const Bytes& iv) {
    auto out = Crypto::aesCbcEncrypt(Crypto::toBytes(text), Crypto::sha256(keyText), iv);
    if (!out) return std::nullopt;
    return Crypto::base64Encode(*out);
}

// Bad Base64, a wrong key and a wrong IV length all end in nullopt, so the caller can't tell them
// apart.
std::optional<std::string> AES::Decrypt(std::string_view base64, std::string_view keyText,
                                        const Bytes& iv) {
    auto cipher = Crypto::base64Decode(base64);
    if (!cipher) return std::nullopt;
    auto plain = Crypto::aesCbcDecrypt(*cipher, Crypto::sha256(keyText), iv);
    if (!plain) return std::nullopt;
    return Crypto::toString(*plain);
}

}  // namespace Korvo::Veyra

namespace {
// A plain text search that knows nothing of attributes or nesting. A missing element gives an
// empty string, which decodes to an empty vector and is caught by the caller's empty() checks.
std::string xmlElement(std::string_view xml, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    auto a = xml.find(open);
    if (a == std::string_view::npos) return {};
    a += open.size();
    auto b = xml.find(close, a);
    if (b == std::string_view::npos) return {};
    return std::string(xml.substr(a, b - a));
}
}  // namespace

std::string kx_RSA::Encrypter(std::string_view data, std::string_view xmlKey) {
    using namespace Korvo::Veyra;
    if (xmlKey.size() < 100) {
        engine::Log::Error("RSA key is null or not valid.");
        return {};
    }
    auto modulus = Crypto::base64Decode(xmlElement(xmlKey, "Modulus"));
    auto exponent = Crypto::base64Decode(xmlElement(xmlKey, "Exponent"));
    if (xmlKey.find("<RSAKeyValue>") == std::string_view::npos || !modulus || !exponent ||
        modulus->empty() || exponent->empty()) {
        engine::Log::Error("RSA key is null or not valid.");
        return {};
    }
    // BN_bin2bn reads the bytes as big-endian. Each OpenSSL object is held with its own free
    // function, so the early returns below release it.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> n(
        BN_bin2bn(modulus->data(), static_cast<int>(modulus->size()), nullptr), BN_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> e(
        BN_bin2bn(exponent->data(), static_cast<int>(exponent->size()), nullptr), BN_free);
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    if (!n || !e || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return {};
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromCtx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    // EVP_PKEY_fromdata hands out a new key through raw; the unique_ptr below takes ownership of
    // it.
    EVP_PKEY* raw = nullptr;
    if (!params || !fromCtx || EVP_PKEY_fromdata_init(fromCtx.get()) <= 0 ||
        EVP_PKEY_fromdata(fromCtx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        engine::Log::Error("RSA key is null or not valid.");
        return {};
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    // The first encrypt call has no buffer and reports the largest output size; the second fills
    // the buffer and sets the real length. PKCS #1 v1.5 takes 11 bytes of the modulus, so a
    // 2048-bit key holds at most 245 bytes of data, and longer data gives an empty string.
    size_t outLen = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) <= 0)
        return {};
    Bytes out(outLen);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) <= 0)
        return {};
    out.resize(outLen);
    return Crypto::base64Encode(out);
}
