/*
 * Creates a uniquely named directory, writes files below it and deletes the whole tree on
 * destruction.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace lwtest {

TempDir::TempDir(const std::string& tag) : TempDir(tag, std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::string& tag, const std::filesystem::path& base) {
    std::string pattern = (base / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the real name is
    // known only afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that could not be opened also tests false here.
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

}  // namespace lwtest
