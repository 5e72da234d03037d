/*
 * Gives each fixture a folder of its own, so equal file names never collide, and removes the
 * folder with the object.
 */
#include "temp_file.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace zarviko::testing {

TempFile::TempFile(std::string_view bytes, std::string_view name) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarviko-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    m_path = (m_folder / std::string(name)).string();
    // The stream closes at the end of the constructor, so the bytes are in the file before a test
    // opens it.
    std::ofstream out(m_path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
    std::error_code ignored;
    // A test may have taken permissions off the folder, which would block the removal.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_folder, ignored);
}

std::string TempFile::contents() const { return contents_of(m_path); }

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string counting_bytes(std::size_t n) {
    std::string s(n, '\0');
    // The mask wraps the count: index 255 gives 0xFF, 256 gives 0 again.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xFF);
    return s;
}

} // namespace zarviko::testing
