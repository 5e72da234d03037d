#pragma once
// The files the figures are taken on, made in a fresh temporary folder and removed with it: 1 MiB of
// random bytes; 1 GiB with a random mebibyte at each end and a hole between, so that both ends read real
// data and the disk holds little; and a 64 GiB file that holds nothing but a hole (zeros throughout).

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
    std::string large;
    std::string huge;

    explicit BenchFiles(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        small = (folder / "one-mebibyte.bin").string();
        large = (folder / "one-gibibyte-data-at-both-ends.img").string();
        huge = (folder / "sparse-64-gibibytes.img").string();
        std::mt19937 random(42);
        const auto random_mebibyte = [&] {
            std::string bytes(1 << 20, '\0');
            for (auto& b : bytes) b = static_cast<char>(random());
            return bytes;
        };
        const std::string first = random_mebibyte();
        std::ofstream(small, std::ios::binary)
            .write(first.data(), static_cast<std::streamsize>(first.size()));
        {
            const std::string last = random_mebibyte();
            std::ofstream out(large, std::ios::binary);
            out.write(first.data(), static_cast<std::streamsize>(first.size()));
            out.seekp((std::streamoff{1} << 30) - static_cast<std::streamoff>(last.size()));
            out.write(last.data(), static_cast<std::streamsize>(last.size()));
        }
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
