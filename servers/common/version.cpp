// The project's version, from CMake's project() at configure time.
#include "servers/common/version.h"

namespace daemonkit {

const char* version() { return KORVO_VERSION; }

}  // namespace daemonkit
