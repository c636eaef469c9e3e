// Screenshots of the back buffer as PNG files, and the widget dump beside them.
#pragma once

#include <string>

namespace client {

// Reads the back buffer (before the swap) and writes it as a PNG; false and the reason in
// `error` when the file cannot be written.
bool WriteBackBufferPng(const std::string& path, int width, int height, std::string& error);

}  // namespace client
