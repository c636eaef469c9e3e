// Static helpers of the account features: forms and their hashes, digests, random keys,
// name checks, time formatting, local encryption of stored values, the sign-in block.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/veyra_enums.h"
#include "platform/http/form.h"

class kx_DataBaseUtils {
  public:
    static http::Form CreateWWWForm(FormHashParm p, bool addSID);
    static void AddSecureField(http::Form& form, const std::string& key, const std::string& value);
    static void AddSecureField(http::Form& form, const std::string& key, int value);
    static std::string CreateSecretHash(std::string_view s);
    static std::string Md5Sum(std::string_view s);  // upper-case hexadecimal
    static std::string GenerateKey(int length);
    static bool ContainsAny(std::string_view text, const std::vector<std::string>& words);
    static bool IsUsername(std::string_view s);
    static std::string SanitazeString(std::string s);
    static int ToInt(std::string_view s);
    static std::string TimeFormat(float minutes);
    static std::string Encrypt(std::string_view text);
    static std::string Decrypt(std::string_view text);
    // The sign-in block reads the world's calendar (engine::Calendar): the system's in the
    // game, the simulated one under korvo-sim and in tests.
    static bool IsLoginBlocked();
    // Seconds until the stored block ends; 0 when there is none or it has ended. A value
    // that cannot be read is deleted and blocks nothing.
    static double LoginBlockRemainingSeconds();
    static void ClearLoginBlock();
    // Blocks the sign-in for at least `seconds` from the calendar's now.
    static void BlockLoginFor(int seconds);
    // Stores the end of a sign-in block (universal time) the way IsLoginBlocked reads it.
    static void SetLoginBlockedUntil(std::chrono::system_clock::time_point until);
    // The analytics session number of this run (per world); it keys answer encryption.
    static long GetZeltSessionID();
    static void LoadLevel(int index);
    static void LoadLevel(const std::string& name);

    // Remembered credentials, stored encrypted under "<product>.login.remember".
    static void SaveRememberCredentials(const std::string& content);
    static std::string GetRememberCredentials();
    static void DeleteRememberCredentials();

    // "M/d/yyyy h:mm:ss tt", as the sign-in block is stored.
    static std::string FormatUsDateTime(std::chrono::system_clock::time_point t);
    static std::optional<std::chrono::system_clock::time_point> ParseUsDateTime(
        std::string_view text);
};
