#pragma once

#include <string>
#include <vector>

#include "engine/services/Data.h"

namespace lw {

/// File access through search paths, and the writable folder.
///
/// Relative search paths are resolved against the resource root (default: the current
/// folder). fullPathForFilename() tries each search path in order, then the name itself,
/// and returns "" when none exists.
class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return root_; }

    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    std::string fullPathForFilename(const std::string& filename) const;
    /// Resolves the name the same way.
    bool isFileExist(const std::string& filename) const;
    /// The whole file; empty on any failure.
    Data getDataFromFile(const std::string& filename) const;
    /// The whole file as text; "" on any failure.
    std::string getStringFromFile(const std::string& filename) const;
    /// Reads a whole file by its path, without search paths; false when it cannot be opened,
    /// read or is empty. Safe from any thread.
    static bool readWholeFile(const std::string& path, std::vector<unsigned char>& out);
    /// Writes a whole file (a full path or one relative to the current folder).
    bool writeDataToFile(const Data& data, const std::string& fullPath) const;

    /// Always ends with '/'. Defaults to "$XDG_DATA_HOME/lorwick/" (or ~/.local/share/lorwick/),
    /// created on first use.
    std::string getWritablePath() const;
    /// Sets the writable folder (a '/' is appended when missing) and creates it.
    void setWritablePath(const std::string& dir);

private:
    FileUtils();
    std::string resolveDir(const std::string& dir) const;
    std::string root_;
    std::vector<std::string> searchPaths_;
    mutable std::string writable_;
};

}  // namespace lw
