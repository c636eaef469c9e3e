// The backend's tables, created on first start on either engine.
#pragma once

#include "servers/backend/storage.h"

namespace backend {

// Creates every missing table and index; safe to run on every start.
void createSchema(Storage& storage);

}  // namespace backend
