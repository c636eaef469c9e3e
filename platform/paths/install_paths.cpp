// The build tree and install prefix come from CMake at configure time; the running
// program's own path from /proc/self/exe.
#include "platform/paths/install_paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace paths {

bool runningFromBuildTree() {
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return false;
    const auto build = std::filesystem::weakly_canonical(KORVO_BUILD_DIR, ec);
    if (ec) return false;
    const auto [end, at] = std::mismatch(build.begin(), build.end(), exe.begin(), exe.end());
    return end == build.end();
}

std::filesystem::path installedAssetsDir() {
    // Beside the program: PREFIX/bin/korvo-sim reads PREFIX/share/korvo/assets, whatever
    // prefix (or staging folder) the installation went to.
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return std::filesystem::path("/usr/local") / KORVO_INSTALLED_ASSETS_DIR;
    return exe.parent_path().parent_path() / KORVO_INSTALLED_ASSETS_DIR;
}

std::filesystem::path assetsDir() {
    if (const char* a = std::getenv("KORVO_ASSETS_DIR"); a && *a) return a;
    if (const char* s = std::getenv("KORVO_SOURCE_DIR"); s && *s)
        return std::filesystem::path(s) / "assets";
    if (runningFromBuildTree()) return KORVO_SOURCE_ASSETS_DIR;
    return installedAssetsDir();
}

}  // namespace paths
