/*
 * Checks the page counts read from smaps twice: first on a made-up text with known sums, then on
 * the running test process, where only bounds can be asserted.
 */
#include "memory_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace zarviko::bench {
namespace {

// A mapping of smaps: its heading and the fields the reader takes, among others it leaves.
std::string mapping(const std::string& perms, const std::string& path, long rss, long private_dirty) {
    // Shared_Dirty is a fixed 8 kB, so a reader that took it for private dirty would miss the
    // expected sums.
    return "5600a0000000-5600a0010000 " + perms + " 00000000 08:01 1234" + (path.empty() ? "" : "  " + path) +
           "\nSize:                 64 kB\nRss:                " + std::to_string(rss) +
           " kB\nPss:                  4 kB\nShared_Dirty:         8 kB\nPrivate_Dirty:      " +
           std::to_string(private_dirty) + " kB\nVmFlags: rd ex mr mw me dw\n";
}

TEST(MemoryPages, OnlyTheProgramsOwnMappingsCountAsItsOwnAndEveryMappingsPrivateDirtyCounts) {
    // The blank in the path catches a reader that ends the path at the first blank.
    const std::string program = "/usr/bin/some program";
    const std::string smaps = mapping("r--p", program, 8, 0) + mapping("r-xp", program, 128, 0) +
                              mapping("rw-p", program, 4, 4) + mapping("r-xp", program + "-other", 64, 0) +
                              mapping("r-xp", "/usr/lib/libc.so.6", 740, 0) +
                              mapping("rw-p", "[heap]", 88, 88) + mapping("rw-p", "", 24, 20);
    const MemoryPages pages = memory_pages_of(smaps, program);
    // 8 + 128 + 4; the 64 of "-other" stays out, though its path begins with the program's.
    EXPECT_EQ(pages.own_resident_kib, 140);
    EXPECT_EQ(pages.own_text_kib, 128);
    // 4 + 88 + 20, heap and unnamed mapping included.
    EXPECT_EQ(pages.private_dirty_kib, 112);
}

TEST(MemoryPages, ARunningProcessShowsItsOwnFileResident) {
    char self[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer, one byte held back, supplies it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const MemoryPages pages = read_memory_pages(::getpid(), self);
    EXPECT_GT(pages.own_text_kib, 0);
    EXPECT_GE(pages.own_resident_kib, pages.own_text_kib);
    EXPECT_GT(pages.private_dirty_kib, 0);
    EXPECT_EQ(read_memory_pages(::getpid(), "/nonexistent/program").own_resident_kib, 0);
}

} // namespace
} // namespace zarviko::bench
