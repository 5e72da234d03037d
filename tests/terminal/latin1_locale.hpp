#pragma once
// A locale of the Latin-1 encoding for the pseudo-terminal tests.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace zarviko::test {

// A locale of the Latin-1 encoding (pt_BR, ISO 8859-1) built for a test in a temporary folder, to be
// found through LOCPATH, and removed with it; no folder where this machine cannot build one.
struct Latin1Locale {
    std::optional<std::string> folder;
    Latin1Locale() {
        char dir[] = "/tmp/zarviko-locale-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        folder = dir;
        const std::string command =
            std::string("localedef -i pt_BR -f ISO-8859-1 ") + dir + "/pt_BR.ISO-8859-1 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::filesystem::remove_all(*folder);
            folder.reset();
        }
    }
    ~Latin1Locale() {
        if (folder) std::filesystem::remove_all(*folder);
    }
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;
};

} // namespace zarviko::test
