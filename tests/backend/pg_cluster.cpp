// Starting and stopping the throwaway cluster with initdb and pg_ctl (as the postgres
// user when the tests run as root, as PostgreSQL refuses to run as root).
#include "tests/backend/pg_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace backend::testing {
namespace {

// Runs one PostgreSQL server for the whole test program, with its data, logs and socket in a
// folder under /tmp. get() starts it on first use, under the mutex, and registers shutdown();
// later calls return the same object. start() finds the programs, makes the folder, picks a port,
// runs initdb and then pg_ctl, each step needing the ones before it. Tests share the one database
// behind url(), and freshStorage() empties it, so a storage from an earlier call must no longer be
// in use.
std::unique_ptr<PgCluster> gCluster;
std::mutex gMutex;

std::string findBin() {
    // The variable wins over the search and is used as it stands; it names the folder that holds
    // initdb and pg_ctl.
    if (const char* env = std::getenv("KORVO_PG_BIN")) return env;
    std::vector<std::filesystem::path> found;
    // With an error code a missing folder gives an empty loop instead of an exception, and the
    // message below explains what to install.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        if (std::filesystem::exists(entry.path() / "bin" / "initdb"))
            found.push_back(entry.path() / "bin");
    }
    if (found.empty()) {
        throw std::runtime_error(
            "PostgreSQL programs not found (no /usr/lib/postgresql/*/bin/initdb): install the "
            "postgresql package "
            "(scripts/setup) or set KORVO_PG_BIN");
    }
    // The last in path order is taken: with 15 and 16 installed, 16/bin.
    std::sort(found.begin(), found.end());
    return found.back().string();
}

// Binding to port 0 lets the system choose a port, and getsockname tells which one. The socket is
// closed before returning, as PostgreSQL has to bind the port itself.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

PgCluster& PgCluster::get() {
    std::lock_guard lock(gMutex);
    if (!gCluster) {
        // Plain new, because make_unique cannot reach the private constructor. The object moves to
        // gCluster only after start() has returned, so after a failure the next get() tries again.
        std::unique_ptr<PgCluster> c(new PgCluster());
        c->start();
        gCluster = std::move(c);
        std::atexit([] { PgCluster::shutdown(); });
    }
    return *gCluster;
}

void PgCluster::shutdown() {
    std::lock_guard lock(gMutex);
    gCluster.reset();
}

PgCluster::~PgCluster() { stop(); }

void PgCluster::start() {
    bin_ = findBin();
    asRoot_ = ::geteuid() == 0;
    // A writable array, since mkdtemp puts the real name in place of the X's.
    char tmpl[] = "/tmp/korvo-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a cluster folder");
    dir_ = tmpl;
    std::string as;
    if (asRoot_) {
        passwd* pg = ::getpwnam("postgres");
        if (!pg)
            throw std::runtime_error(
                "running as root but there is no postgres user to run the cluster");
        // mkdtemp gives the folder to root alone, but initdb and the server run as postgres and
        // must write in it.
        if (::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot chown " + dir_);
        as = "runuser -u postgres -- ";
    }
    port_ = freePort();
    // With "trust" the server asks for no password, which is why url() carries none.
    std::string initdb = as + bin_ + "/initdb -D " + dir_ +
                         "/data -A trust -U postgres -E UTF8 --no-sync > " + dir_ +
                         "/initdb.log 2>&1";
    if (std::system(initdb.c_str()) != 0) {
        throw std::runtime_error("initdb failed, see " + dir_ + "/initdb.log");
    }
    // Tests need no durability; KORVO_PG_FSYNC=1 keeps PostgreSQL's own (the load program does).
    const char* durable = std::getenv("KORVO_PG_FSYNC");
    // Becomes part of the quoted -o options below, so the space at its front is needed.
    std::string fsync = durable && std::string(durable) == "1" ? "" : " -c fsync=off";
    // -w makes pg_ctl return only when the server is ready, or fail after 60 seconds, so tests can
    // connect at once. -k puts the Unix socket into the cluster's folder, where the server's user
    // may write.
    std::string ctl = as + bin_ + "/pg_ctl -D " + dir_ + "/data -o \"-p " + std::to_string(port_) +
                      " -c listen_addresses=127.0.0.1 -k " + dir_ + fsync +
                      " -c max_connections=200\" -w -t 60 -l " + dir_ +
                      "/server.log start > /dev/null 2>&1";
    if (std::system(ctl.c_str()) != 0) {
        throw std::runtime_error("pg_ctl start failed, see " + dir_ + "/server.log");
    }
    running_ = true;
}

void PgCluster::stop() {
    // An empty dir_ means never started or already removed, so a second call does nothing.
    if (dir_.empty()) return;
    if (running_) {
        std::string as = asRoot_ ? "runuser -u postgres -- " : "";
        // An immediate stop skips the final checkpoint; the data is deleted next anyway.
        std::string ctl =
            as + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop > /dev/null 2>&1";
        if (std::system(ctl.c_str()) != 0)
            std::fprintf(stderr, "pg_ctl stop failed for %s\n", dir_.c_str());
        running_ = false;
    }
    // The error code keeps remove_all from throwing, as this runs in the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
}

std::string PgCluster::url() const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

std::unique_ptr<Storage> PgCluster::freshStorage(int connections) {
    {
        // In a block of its own, so this storage is gone before the test's one is opened.
        auto admin = openPostgresStorage(url(), 1);
        admin->write([](SqlTransaction& tx) {
            tx.run("DROP SCHEMA public CASCADE");
            tx.run("CREATE SCHEMA public");
            return true;
        });
    }
    return openPostgresStorage(url(), connections);
}

}  // namespace backend::testing
