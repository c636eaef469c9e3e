// The small metadata block kept with the account (class loadouts, class kit), as JSON.
#pragma once

#include <string>

struct kx_UserMetaData {
    struct RawData {
        std::string WeaponsLoadouts;
        int ClassKit = 0;
    } rawData;

    std::string ToJson() const;
    // An empty or unreadable text gives an empty block.
    static kx_UserMetaData FromJson(const std::string& text);
};
