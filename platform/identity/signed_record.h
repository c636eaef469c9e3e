// Ed25519-signed records in a text-safe form: the building block of identity tokens, room
// tickets and store receipts. See RECORDS.md for the byte layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace identity {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;  // seed followed by the public key
inline constexpr std::size_t kSignatureBytes = 64;
// Longest record text accepted; anything longer is refused before decoding.
inline constexpr std::size_t kMaxRecordTextBytes = 4096;

using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;
using SecretKey = std::array<std::uint8_t, kSecretKeyBytes>;

// Why a record was refused. `None` means it verified.
enum class VerifyFailure : std::uint8_t { None, Malformed, Forged, Expired };

// "ok", "malformed", "forged", "expired": the reason a server names when it refuses.
const char* describe(VerifyFailure failure);

// A record that passed (or failed) verification; `record` is meaningful only when ok().
template <class Record>
struct Verified {
    Record record{};
    VerifyFailure failure = VerifyFailure::Malformed;

    bool ok() const { return failure == VerifyFailure::None; }
    explicit operator bool() const { return ok(); }
    const char* reason() const { return describe(failure); }
};

// Builds the canonical byte layout of one record: a four-byte kind tag, then the fields
// in a fixed order. Strings are a big-endian u16 length and their bytes.
class RecordWriter {
  public:
    explicit RecordWriter(std::string_view kindTag);
    RecordWriter& putString(std::string_view value);
    RecordWriter& putI64(std::int64_t value);
    RecordWriter& putI32(std::int32_t value);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads fields back in the order they were written. Any short read marks the reader
// failed; callers check ok() once at the end, after atEnd().
class RecordReader {
  public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool expectTag(std::string_view kindTag);
    std::string getString();
    std::int64_t getI64();
    std::int32_t getI32();
    bool atEnd() const { return ok_ && pos_ == bytes_.size(); }
    bool ok() const { return ok_; }

  private:
    bool take(std::size_t n);
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The text form: unpadded base64url of the payload followed by its signature.
std::string sealRecord(std::span<const std::uint8_t> payload, const SecretKey& secretKey);

// Decodes and checks the signature. On success returns the payload; on failure sets
// `failure` to Malformed (not decodable, too short or too long) or Forged.
std::optional<std::vector<std::uint8_t>> openRecord(std::string_view text,
                                                    const PublicKey& publicKey,
                                                    VerifyFailure& failure);

// Unpadded base64url helpers for keys and records.
std::string toBase64Url(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> fromBase64Url(std::string_view text);

// Makes sure the crypto library is initialised; cheap after the first call.
void ensureSodium();

}  // namespace identity
