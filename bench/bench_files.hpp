#pragma once
// The two files the figures are taken on, made in a fresh temporary folder and removed with it:
// 1 MiB of random bytes, and a 64 GiB file that holds nothing but a hole.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string>

namespace zarviko::bench {

struct BenchFiles {
    std::filesystem::path folder;
    std::string small;
    std::string huge;

    explicit BenchFiles(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        small = (folder / "one-mebibyte.bin").string();
        huge = (folder / "sparse-64-gibibytes.img").string();
        std::mt19937 random(42);
        std::string bytes(1 << 20, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        std::ofstream(small, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(huge, std::ios::binary).close();
        std::filesystem::resize_file(huge, std::uint64_t{64} << 30);
    }
    ~BenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;
};

} // namespace zarviko::bench
