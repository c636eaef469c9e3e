// One ban as the backend lists it and as the ban screen shows it.
#pragma once

#include <string>

struct BanUserInfo {
    std::string id;
    std::string name;
    std::string reason;
    std::string ip;
    std::string by;
};
