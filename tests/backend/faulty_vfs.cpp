// The wrapping SQLite file layer: every call goes to the default layer's file, except the
// ones the test makes fail.
#include "tests/backend/faulty_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace backend::testing {
namespace {

// Puts a copy of the default SQLite layer in front of the real one, with an xOpen that wraps each
// file in a File, so that later calls on it arrive here and are passed on. xOpen decides once
// whether a file is watched and counts the opens of main databases; xRead looks at the flags on
// each call, so a test can switch read faults while a connection is open. gActive links these free
// functions to the test's object, and nothing fails while it is null. Build the object before the
// connections under test: a file opened earlier is not marked as watched.
std::atomic<FaultyVfs*> gActive{nullptr};
// Kept once found, since files opened through gVfs still need it after the FaultyVfs object is
// gone.
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

struct File {
    // Has to stay the first member: SQLite hands back a sqlite3_file*, and self() casts that same
    // address to File*.
    sqlite3_file base;   // what SQLite sees; its methods are ours
    bool watched;        // under the folder
    sqlite3_file* real;  // the default layer's file, stored right after this struct
};

File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return self(f)->real; }

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    FaultyVfs* active = gActive;
    // active is read once into a local, so the null check and the use see the same pointer. It can
    // be null here for a watched file, when the connection outlives the test's object.
    if (self(f)->watched && active && active->failReads) return SQLITE_IOERR_READ;
    return real(f)->pMethods->xRead(real(f), out, n, at);
}
int xWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xWrite(real(f), in, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    // No memory-mapped reads: every read goes through xRead, where faults are made.
    *out = nullptr;
    (void)f;
    (void)at;
    (void)n;
    // OK with a null pointer tells SQLite that no mapping is available, and it falls back to
    // xRead; an error code would fail the read itself.
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return real(f)->pMethods->xUnfetch(real(f), at, p);
}

// Filled by position, so the order must follow sqlite3_io_methods. Version 3 is the one that has
// xFetch and xUnfetch; with a lower number SQLite would not look at them.
const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = self(f);
    FaultyVfs* active = gActive;
    // SQLite calls xClose after a failed open if pMethods is set. Null from the start means the
    // early SQLITE_CANTOPEN below leaves nothing to close.
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // A prefix match on the full name: with folder /tmp/a, /tmp/a/x.db is watched. SQLite passes a
    // null name for temporary files, which are never watched.
    file->watched =
        active && name && std::strncmp(name, active->folder.c_str(), active->folder.size()) == 0;
    // Journal and WAL files come through here too, but without this flag, so they do not disturb
    // the count.
    if (file->watched && (flags & SQLITE_OPEN_MAIN_DB)) {
        // Counted before the comparison, so the first open is number 1 and a failOpenNumber of 0
        // never matches. With 2, the first open passes, the second fails and the third passes
        // again.
        const int n = ++active->databaseOpens;
        if (active->failOpens || n == active->failOpenNumber) return SQLITE_CANTOPEN;
    }
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    // Follows the default layer's pMethods and not rc: if it set them even on failure, SQLite must
    // still call xClose to release the file.
    if (file->real->pMethods) file->base.pMethods = &kMethods;
    return rc;
}

}  // namespace

FaultyVfs::FaultyVfs(std::string f) : folder(std::move(f)) {
    if (gActive) throw std::logic_error("one FaultyVfs at a time");
    sqlite3_initialize();
    // Only the first object fills gVfs; it stays registered and may have open files when the next
    // object comes.
    if (!gReal) {
        gReal = sqlite3_vfs_find(nullptr);
        // The copy keeps the default layer's other functions and its pAppData, so deleting files
        // or checking access goes straight there.
        gVfs = *gReal;
        gVfs.zName = "korvo-faulty";
        // SQLite allocates this many bytes per file: File first, then the default layer's own
        // struct, where xOpen points file->real.
        gVfs.szOsFile = static_cast<int>(sizeof(File)) + gReal->szOsFile;
        gVfs.xOpen = xOpen;
    }
    gActive = this;
    sqlite3_vfs_register(&gVfs, 1);
}

FaultyVfs::~FaultyVfs() {
    // Connections opened through it may outlive this object: the layer stays registered
    // (it passes everything through once no test is active), only the default goes back.
    sqlite3_vfs_register(gReal, 1);
    gActive = nullptr;
}

}  // namespace backend::testing
