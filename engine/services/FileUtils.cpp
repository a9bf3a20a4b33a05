/*
 * Turns file names into paths and moves whole files in and out of memory. Reads by name pass
 * through fullPathForFilename() and then readWholeFile(), where a failure at either step ends as
 * an empty Data. readWholeFile() uses no members, so a path resolved earlier can be read on a
 * worker thread. Writing takes the path as given, without a search.
 */
#include "engine/services/FileUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace lw {

namespace {

FileUtils* g_files = nullptr;

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

// mkdir -p; returns true when the folder exists afterwards.
bool makeDirs(const std::string& dir) {
    // Creates the parents first: "/a/b/" leads to mkdir of "/a/" and then "/a/b/", while the bare
    // "/" is skipped.
    if (dir.empty()) return false;
    std::string partial;
    for (size_t i = 0; i < dir.size(); ++i) {
        partial.push_back(dir[i]);
        if ((dir[i] == '/' || i + 1 == dir.size()) && partial != "/") {
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the result depends on what is
    // really there.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    if (!g_files) g_files = new FileUtils();
    return g_files;
}

void FileUtils::destroyInstance() {
    delete g_files;
    g_files = nullptr;
}

FileUtils::FileUtils() = default;

void FileUtils::setResourceRoot(const std::string& dir) {
    root_ = dir;
}

std::string FileUtils::resolveDir(const std::string& dir) const {
    // With root "res", "img" becomes "res/img/" and an empty dir becomes "res/"; with no root an
    // empty dir stays empty, which means the current folder.
    if (!dir.empty() && dir.front() == '/') return withSlash(dir);
    if (root_.empty()) return withSlash(dir);
    return withSlash(withSlash(root_) + dir);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (front)
        searchPaths_.insert(searchPaths_.begin(), path);
    else
        searchPaths_.push_back(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_ = paths;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return std::string();
    if (filename.front() == '/') return isRegularFile(filename) ? filename : std::string();
    // The first match wins, so a path added with front = true overrides files of the same name in
    // later ones.
    for (const std::string& sp : searchPaths_) {
        const std::string candidate = resolveDir(sp) + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    // The root is tried even when the search paths do not list it; the current folder comes last.
    if (!root_.empty()) {
        const std::string candidate = withSlash(root_) + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    if (isRegularFile(filename)) return filename;
    return std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    out.clear();
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) out.clear();
    return !out.empty();
}

Data FileUtils::getDataFromFile(const std::string& filename) const {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(fullPathForFilename(filename), bytes)) return Data();
    return Data(std::move(bytes));
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    return getDataFromFile(filename).toString();
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) const {
    std::ofstream out(fullPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (data.getSize())
        out.write(reinterpret_cast<const char*>(data.getBytes()),
                  static_cast<std::streamsize>(data.getSize()));
    // Closing flushes the buffer, so a write error that shows up only then is still caught by
    // fail().
    out.close();
    return !out.fail();
}

std::string FileUtils::getWritablePath() const {
    if (writable_.empty()) {
        std::string base;
        // A variable that is set but empty counts as unset. With only HOME=/home/me the result is
        // "/home/me/.local/share/lorwick/".
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            base = withSlash(xdg);
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = withSlash(home) + ".local/share/";
        else
            base = "/tmp/";
        writable_ = base + "lorwick/";
        makeDirs(writable_);
    }
    return writable_;
}

void FileUtils::setWritablePath(const std::string& dir) {
    // An empty dir leaves writable_ empty, so the next getWritablePath() works out the default
    // again.
    writable_ = withSlash(dir);
    if (!writable_.empty()) makeDirs(writable_);
}

}  // namespace lw
