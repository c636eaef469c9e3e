// A room-ticket key pair saved in a temporary folder, as korvo-keygen leaves it for the
// account backend and korvo-roomd, and room tickets signed with its secret half.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"

namespace roomtest {

struct TicketKeys {
    identity::KeyPair pair = identity::KeyPair::generate();
    std::filesystem::path dir;

    // Makes the folder and saves the pair in it; false with the reason otherwise.
    bool save(std::string& error) {
        std::string dirTemplate =
            (std::filesystem::temp_directory_path() / "korvo-tickets-XXXXXX").string();
        if (mkdtemp(dirTemplate.data()) == nullptr) {
            error = "cannot make a temporary folder";
            return false;
        }
        dir = dirTemplate;
        return identity::saveKeyPair(pair, dir / "room-ticket.secret", publicKeyFile(), &error);
    }
    void remove() const {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::filesystem::path publicKeyFile() const { return dir / "room-ticket.public"; }

    static std::int64_t unixNow() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // A ticket for `nick` valid for ten minutes, signed with this pair (or `key`).
    std::string ticket(const std::string& nick, const identity::SecretKey* key = nullptr) const {
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, 0, unixNow() + 600},
                              key ? *key : pair.secretKey);
    }
};

}  // namespace roomtest
