// Test helper: an SQLite file layer that makes the files under one folder fail on
// command (opening the database, reading), as a full disk, a lost mount or exhausted file
// descriptors do. It wraps the default layer and is the default while it lives; files
// elsewhere are untouched.
#pragma once

#include <atomic>
#include <string>

namespace backend::testing {

class FaultyVfs {
  public:
    explicit FaultyVfs(std::string folder);
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Every open of a database file under the folder fails while set.
    std::atomic<bool> failOpens{false};
    // The n-th open of a database file under the folder fails (counting from 1; 0: none).
    std::atomic<int> failOpenNumber{0};
    // Reads of any file under the folder fail while set.
    std::atomic<bool> failReads{false};

    std::atomic<int> databaseOpens{0};
    const std::string folder;
};

}  // namespace backend::testing
