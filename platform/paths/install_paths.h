// Where a program of the project finds the authored assets: the environment's choice, else
// the source tree's assets/ for a program run from its build tree, else the installed
// copy (PREFIX/share/korvo/assets for PREFIX/bin/PROGRAM).
#pragma once

#include <filesystem>

namespace paths {

// $KORVO_ASSETS_DIR, else $KORVO_SOURCE_DIR/assets (the tests set it), else the source
// tree's assets/ when this program runs from the build tree it was built in, else the
// installed assets folder.
std::filesystem::path assetsDir();

// Whether the running program lives in the build tree it was built in.
bool runningFromBuildTree();

// The assets folder of an installation: share/korvo/assets beside the program's bin/.
std::filesystem::path installedAssetsDir();

}  // namespace paths
