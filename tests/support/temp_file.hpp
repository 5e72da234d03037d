#pragma once
// Small fixture files for tests: made in a fresh temporary folder and removed with it.

#include <filesystem>
#include <string>
#include <string_view>

namespace zarviko::testing {

class TempFile {
public:
    explicit TempFile(std::string_view bytes, std::string_view name = "fixture.bin");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return m_path; }
    std::string contents() const;

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

// The bytes of the file at `path`; "" when there is none.
std::string contents_of(const std::string& path);

// Bytes 0, 1, 2, ... n-1 (modulo 256).
std::string counting_bytes(std::size_t n);

} // namespace zarviko::testing
