// A throwaway PostgreSQL cluster on a free loopback port, started once per test program
// and removed when it ends. Missing PostgreSQL programs fail the tests; they are never
// skipped silently.
#pragma once

#include <memory>
#include <string>

#include "servers/backend/storage.h"

namespace backend::testing {

class PgCluster {
  public:
    // The running cluster; starts it on first use. Throws std::runtime_error with the
    // reason when it cannot start.
    static PgCluster& get();
    // Stops and removes the cluster (registered to run at the end of the program).
    static void shutdown();

    // The address of the cluster's "postgres" database.
    std::string url() const;
    // A storage on an empty database: the previous test's tables are dropped first.
    std::unique_ptr<Storage> freshStorage(int connections = 4);

    ~PgCluster();

  private:
    PgCluster() = default;
    void start();
    void stop();

    std::string bin_;
    std::string dir_;
    int port_ = 0;
    bool asRoot_ = false;
    bool running_ = false;
};

}  // namespace backend::testing
