// The scripts of the request protocol, one function each; `caller` is the signed-in
// account (null before sign-in, for the requests that need none).
#pragma once

#include "servers/backend/backend.h"

namespace backend {

using Script = Reply (*)(Backend&, const Request&, const Caller*);

Reply initScript(Backend&, const Request&, const Caller*);
Reply loginScript(Backend&, const Request&, const Caller*);
Reply registerScript(Backend&, const Request&, const Caller*);
Reply accountScript(Backend&, const Request&, const Caller*);
Reply securityScript(Backend&, const Request&, const Caller*);
Reply banListScript(Backend&, const Request&, const Caller*);
Reply dataBaseScript(Backend&, const Request&, const Caller*);
Reply rankingScript(Backend&, const Request&, const Caller*);
Reply adminScript(Backend&, const Request&, const Caller*);
Reply supportScript(Backend&, const Request&, const Caller*);
Reply clanScript(Backend&, const Request&, const Caller*);
Reply shopScript(Backend&, const Request&, const Caller*);
Reply creatorScript(Backend&, const Request&, const Caller*);
Reply oauthScript(Backend&, const Request&, const Caller*);

// The script of a name such as "kx_Login"; null for names the backend does not serve.
Script findScript(const std::string& name);

// What the sign-in scene asks before there is a session.
bool worksWithoutSession(const Request& request);

}  // namespace backend
