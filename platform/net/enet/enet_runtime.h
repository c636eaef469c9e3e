// Process-wide ENet start-up: the library must be initialised exactly once per process,
// whichever of the server host, the client links or a benchmark gets there first.
#pragma once

namespace net {

// Initialises ENet on first call (later calls are free); false when ENet refused.
bool ensureEnetInitialized();

}  // namespace net
