// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace lwtest {

class TempDir {
public:
    /// Makes the folder "<tmp>/<tag>-XXXXXX"; throws std::runtime_error when it cannot.
    explicit TempDir(const std::string& tag = "lwtest");
    /// Makes the folder "<base>/<tag>-XXXXXX" below another folder than the system's.
    TempDir(const std::string& tag, const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The folder as text.
    std::string str() const { return path_.string(); }
    /// The path of `name` below the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    /// Writes `bytes` to `relative` below the folder, creating its parent folders; returns its
    /// path.
    std::string write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace lwtest
