// Digests, Base64 and AES through OpenSSL's EVP interface; randomness from libsodium.
#include "servers/backend/crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <vector>

namespace backend {
namespace {

// Hashes, encodes and encrypts text and makes random tokens. The digest functions hash in one call
// and print the result as hexadecimal. encryptAnswer derives an AES key from the session number,
// encrypts, then Base64-encodes; decryptAnswer undoes these steps in reverse and answers nullopt
// when one fails. No state is kept between calls, so both directions must be given the same
// session number and IV.
std::string hex(const unsigned char* data, unsigned int size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (unsigned int i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 15];
    }
    return out;
}

std::string digestHex(const EVP_MD* md, std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), out, &size, md, nullptr);
    return hex(out, size);
}

// Returns the raw 32 bytes rather than hexadecimal, because that is exactly the key length AES-256
// takes.
std::array<unsigned char, 32> sha256(std::string_view text) {
    std::array<unsigned char, 32> out{};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr);
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<std::string> aes(bool encrypt, std::string_view input, std::string_view sessionNumber,
                               const AnswerIv& iv) {
    auto key = sha256(sessionNumber);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                  encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Leaves room for the padding of 1 to 16 bytes: 20 bytes of input encrypt to 32, and so do 16.
    // The true length is set once both calls have reported theirs.
    std::string out(input.size() + 32, '\0');
    int n1 = 0;
    int n2 = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // Final writes behind the n1 bytes Update produced. When decrypting, it fails on malformed
    // padding, which becomes nullopt.
    if (EVP_CipherUpdate(ctx.get(), dst, &n1, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + n1, &n2) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

}  // namespace

std::string md5Hex(std::string_view text) { return digestHex(EVP_md5(), text); }
std::string sha256Hex(std::string_view text) { return digestHex(EVP_sha256(), text); }

std::string base64Encode(std::string_view bytes) {
    // Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock appends a NUL: 4 bytes
    // need 4 * 2 + 1 = 9. It returns 8, so the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/' || c == '=';
        if (!ok) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(n);
    // For "QQ==" the decoder reports 3 bytes; the two checks take off one each and leave the
    // single byte "A".
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::string encryptAnswer(std::string_view plain, std::string_view sessionNumber,
                          const AnswerIv& iv) {
    auto cipher = aes(true, plain, sessionNumber, iv);
    // Even an empty text encrypts to one 16-byte block, 24 characters in Base64, so an empty
    // result can only mean failure.
    return cipher ? base64Encode(*cipher) : std::string();
}

std::optional<std::string> decryptAnswer(std::string_view base64, std::string_view sessionNumber,
                                         const AnswerIv& iv) {
    auto cipher = base64Decode(base64);
    if (!cipher) return std::nullopt;
    return aes(false, *cipher, sessionNumber, iv);
}

std::string randomToken(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // The length macro counts the closing NUL: 32 bytes give 44, and the resize below leaves 43
    // characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string randomKey(std::size_t length) {
    static constexpr char kPool[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(length, 'A');
    // 62 is the pool's size (26 + 26 + 10) and must change with it. randombytes_uniform picks
    // without the bias a plain remainder would bring.
    for (auto& c : out) c = kPool[randombytes_uniform(62)];
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // sodium_memcmp takes one length for both sides, so texts of unequal size have to be turned
    // away first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace backend
