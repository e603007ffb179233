#pragma once

#include <string>

// Where an installed engine keeps its default book and example settings: <prefix>/share/games/wbtolvar, or beside
// the executable in a build tree.
namespace installed {

// The data folder, found from the running executable's own place so that an installation made with
// `cmake --install --prefix DIR`, or moved as a whole, still finds it. Without an installed folder it is the
// executable's own folder, where the build puts copies of the book and the example settings. Empty on a system
// without /proc.
std::string dataFolder();

// Whether a regular file of this name exists (relative names from the working folder).
bool fileExists(const std::string& path);

// The installed copy of a relative file name when it exists, else empty. Absolute names have no installed
// copy: the user asked for that file and no other.
std::string installedCopy(const std::string& name);

}  // namespace installed
