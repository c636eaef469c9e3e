// The window client's main loop: SDL events into the input device, one World frame, the
// scene, the widgets, the swap. Network and HTTP answers arrive on this loop as the
// platform delivers them; nothing here blocks it.
#pragma once

#include "apps/korvo-client/client_options.h"

namespace client {

// Exit status: 0 done, 1 a scripted run failed (said on stderr), 2 no display or no OpenGL
// 3.3 core context (said on stderr).
int RunClient(const ClientOptions& options);

}  // namespace client
