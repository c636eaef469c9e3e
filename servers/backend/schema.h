// The backend's tables on either engine, kept at a numbered schema version: each start
// runs the upgrade steps a database lacks, all in one transaction.
#pragma once

#include <cstdint>

#include "servers/backend/storage.h"

namespace backend {

// The version this program's tables have.
int schemaVersion();

// Brings the database to schemaVersion() in one write transaction and records the start
// time, which also proves the database takes a write. Returns the version it found (0 for
// an empty database). Throws StorageError when the database cannot be written or has a
// newer schema than this program knows.
int createSchema(Storage& storage, std::int64_t now);

// The tables of an older `version` as that version made them, without the version record:
// what a database made before versions were kept looks like (tests of the upgrades).
void createOlderSchema(Storage& storage, int version);

}  // namespace backend
