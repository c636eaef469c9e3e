// Canonical record layout, base64url text form and Ed25519 sealing.
#include "platform/identity/signed_record.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace identity {

void ensureSodium() {
    // The static initialiser runs once, even when several threads arrive together. sodium_init
    // returns 1 if the library was already initialised, so only negative values are failures.
    static const bool ready = [] { return sodium_init() >= 0; }();
    if (!ready) {
        // Without the crypto library nothing can be signed or checked safely.
        std::abort();
    }
}

const char* describe(VerifyFailure failure) {
    switch (failure) {
        case VerifyFailure::None:
            return "ok";
        case VerifyFailure::Malformed:
            return "malformed";
        case VerifyFailure::Forged:
            return "forged";
        case VerifyFailure::Expired:
            return "expired";
    }
    // The switch has no default label, so compilers can warn about an enumerator without a case.
    // This line answers for values outside the enum.
    return "malformed";
}

RecordWriter::RecordWriter(std::string_view kindTag) {
    // The tag is written raw, without a length, so expectTag must be given a tag of the same size.
    bytes_.assign(kindTag.begin(), kindTag.end());
}

RecordWriter& RecordWriter::putString(std::string_view value) {
    // Longer strings are cut at the u16 limit; no caller has fields near it.
    const std::size_t n = value.size() > 0xFFFF ? 0xFFFF : value.size();
    // The high byte goes first: "dev" becomes 00 03 64 65 76, and a length of 258 is written as 01
    // 02.
    bytes_.push_back(static_cast<std::uint8_t>(n >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
    return *this;
}

RecordWriter& RecordWriter::putI64(std::int64_t value) {
    // The unsigned form keeps the two's complement bits, so -1 is written as eight FF bytes and
    // getI64 turns them back into -1.
    const auto u = static_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<std::uint8_t>(u >> shift));
    return *this;
}

RecordWriter& RecordWriter::putI32(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<std::uint8_t>(u >> shift));
    return *this;
}

bool RecordReader::take(std::size_t n) {
    // take only checks and leaves advancing pos_ to the caller. pos_ never passes the end, so the
    // subtraction cannot wrap, whereas pos_ + n could. Once ok_ is false, every later read fails
    // too.
    if (!ok_ || bytes_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

bool RecordReader::expectTag(std::string_view kindTag) {
    if (!take(kindTag.size())) return false;
    if (std::memcmp(bytes_.data() + pos_, kindTag.data(), kindTag.size()) != 0) {
        // Failing the reader, not just this call, lets callers read all fields and look at atEnd()
        // once.
        ok_ = false;
        return false;
    }
    pos_ += kindTag.size();
    return true;
}

std::string RecordReader::getString() {
    if (!take(2)) return {};
    const std::size_t n = (std::size_t{bytes_[pos_]} << 8) | bytes_[pos_ + 1];
    pos_ += 2;
    // The length comes from the record, so it is checked against the bytes left before use. A
    // length of 500 with 20 bytes left fails the reader and returns an empty string.
    if (!take(n)) return {};
    std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return out;
}

std::int64_t RecordReader::getI64() {
    if (!take(8)) return 0;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 8;
    return static_cast<std::int64_t>(u);
}

std::int32_t RecordReader::getI32() {
    if (!take(4)) return 0;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return static_cast<std::int32_t>(u);
}

std::string toBase64Url(std::span<const std::uint8_t> bytes) {
    ensureSodium();
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes the terminating zero, which the resize below removes. A 32-byte
    // key needs 44 bytes here and ends as 43 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<std::uint8_t>> fromBase64Url(std::string_view text) {
    ensureSodium();
    // Four characters carry three bytes, and the extra 3 covers the rounding: 43 characters give
    // room for 35 bytes, of which 32 are used.
    std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // The decoder stops at the first character outside the alphabet and can still report success,
    // so `end` must have reached the end of the text. No characters are ignored, so white space is
    // refused as well.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string sealRecord(std::span<const std::uint8_t> payload, const SecretKey& secretKey) {
    ensureSodium();
    std::vector<std::uint8_t> signedBytes(payload.begin(), payload.end());
    signedBytes.resize(payload.size() + kSignatureBytes);
    // The signature covers the payload alone and lands right behind it. A 40-byte payload gives
    // 104 bytes, or 139 characters of text.
    crypto_sign_detached(signedBytes.data() + payload.size(), nullptr, payload.data(),
                         payload.size(), secretKey.data());
    return toBase64Url(signedBytes);
}

std::optional<std::vector<std::uint8_t>> openRecord(std::string_view text,
                                                    const PublicKey& publicKey,
                                                    VerifyFailure& failure) {
    // Set up front so that each early return below reports Malformed without setting it again.
    failure = VerifyFailure::Malformed;
    if (text.empty() || text.size() > kMaxRecordTextBytes) return std::nullopt;
    auto bytes = fromBase64Url(text);
    // A record of 64 bytes or fewer has no payload. This check also keeps the subtraction below
    // from wrapping.
    if (!bytes || bytes->size() <= kSignatureBytes) return std::nullopt;
    const std::size_t payloadSize = bytes->size() - kSignatureBytes;
    if (crypto_sign_verify_detached(bytes->data() + payloadSize, bytes->data(), payloadSize,
                                    publicKey.data()) != 0) {
        failure = VerifyFailure::Forged;
        return std::nullopt;
    }
    // The signature is cut off so that the reader's atEnd() is true right after the last field.
    bytes->resize(payloadSize);
    failure = VerifyFailure::None;
    return bytes;
}

}  // namespace identity
