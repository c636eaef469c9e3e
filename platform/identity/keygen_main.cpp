// korvo-keygen: makes an Ed25519 key pair for the account backend's room tickets, the
// store's receipts or an identity provider, as the two key files servers read.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/identity/key_pair.h"

namespace {

int run(int argc, char** argv) {
    CLI::App app{"Makes an Ed25519 key pair: NAME.secret (owner-only) and NAME.public"};
    std::string out;
    bool force = false;
    app.add_option("name", out, "path and base name of the two files")->required();
    app.add_flag("--force", force, "replace existing files");
    // This macro returns from run() on a parse error and also for --help, with the exit code CLI11
    // chooses.
    CLI11_PARSE(app, argc, argv);

    // The suffix is appended to the string, so dots in the name survive: "keys/store.v1" becomes
    // "keys/store.v1.secret".
    const std::filesystem::path secretFile = out + ".secret";
    const std::filesystem::path publicFile = out + ".public";
    // Either file alone is enough to stop, since writing a new pair over one half of an old one
    // would lose that half.
    if (!force && (std::filesystem::exists(secretFile) || std::filesystem::exists(publicFile))) {
        std::fprintf(stderr, "korvo-keygen: %s exists; use --force to replace it\n",
                     secretFile.c_str());
        return 1;
    }
    std::string error;
    if (!identity::saveKeyPair(identity::KeyPair::generate(), secretFile, publicFile, &error)) {
        std::fprintf(stderr, "korvo-keygen: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s and %s\n", secretFile.c_str(), publicFile.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The exists() calls in run() take no error_code and so throw on file system errors, which end
    // here as a message and exit code 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvo-keygen: %s\n", e.what());
        return 1;
    }
}
