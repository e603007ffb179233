/*
 * Finds the data folder from the running executable's own path, read through /proc/self/exe, and
 * resolves relative file names inside it; every file-system error reads as "absent" rather than
 * throwing.
 */
#include "common/InstalledFiles.h"

#include <filesystem>
#include <system_error>

#ifndef TOLVAR_DATA_FROM_BIN
// Relative to the executable's folder; a build may define it otherwise.
#define TOLVAR_DATA_FROM_BIN "../share/games/wbtolvar"
#endif

namespace fs = std::filesystem;

namespace installed {

std::string dataFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // Without a readable link the result is empty, and installedCopy then finds nothing.
    if (error || executable.empty()) return "";
    const fs::path folder = (executable.parent_path() / TOLVAR_DATA_FROM_BIN).lexically_normal();
    if (fs::is_directory(folder, error)) return folder.string();
    // A build tree has its copies beside the executable.
    return executable.parent_path().string();
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string installedCopy(const std::string& name) {
    if (name.empty() || fs::path(name).is_absolute()) return "";
    const std::string folder = dataFolder();
    if (folder.empty()) return "";
    const std::string copy = (fs::path(folder) / name).lexically_normal().string();
    // Only a regular file counts as a copy.
    return fileExists(copy) ? copy : "";
}

}  // namespace installed
