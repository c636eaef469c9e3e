// One support ticket as the operator's list shows it.
#pragma once

#include <string>

struct Ticket {
    std::string Title;
    std::string Message;
    std::string Reply;
    bool isClose = false;  // never set by the client
    std::string User;
    int ID = 0;
};
