/*
 * Turns the text of a smaps file into three totals in KiB. memory_pages_of takes it line by line:
 * a heading sets whether the mapping is the program's own and whether it is executable, and the
 * field lines after it are added up under those two flags until the next heading.
 * read_memory_pages fetches the text of a live process and resolves the program's path first,
 * because paths are compared as exact strings.
 */
#include "memory_pages.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zarviko::bench {
namespace {

// A mapping's heading line: "start-end perms offset dev inode [path]"; a field line is "Name: value kB".
bool is_heading(const std::string& line) {
    const auto space = line.find(' ');
    return space != std::string::npos && line.find('-') < space && line[space - 1] != ':';
}

} // namespace

MemoryPages memory_pages_of(const std::string& smaps, const std::string& program_file) {
    MemoryPages pages;
    std::istringstream in(smaps);
    std::string line;
    bool own = false, executable = false;
    while (std::getline(in, line)) {
        if (is_heading(line)) {
            std::istringstream heading(line);
            std::string range, perms, offset, device, inode, path;
            heading >> range >> perms >> offset >> device >> inode;
            // Read to the end of the line, so a path with spaces stays whole; an anonymous mapping
            // leaves it empty.
            std::getline(heading >> std::ws, path);
            own = path == program_file;
            executable = perms.size() > 2 && perms[2] == 'x';
            continue;
        }
        std::istringstream field(line);
        std::string name;
        long kib = 0;
        if (!(field >> name >> kib)) continue;
        if (name == "Rss:" && own) {
            pages.own_resident_kib += kib;
            if (executable) pages.own_text_kib += kib;
        } else if (name == "Private_Dirty:") {
            pages.private_dirty_kib += kib;
        }
    }
    return pages;
}

void cache_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char block[65536];
    // A short last block makes read fail with gcount above zero; the next read then gets nothing
    // and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
    }
}

MemoryPages read_memory_pages(int pid, const std::string& program) {
    std::error_code error;
    const auto file = std::filesystem::canonical(program, error);
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    if (error || !in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return memory_pages_of(text.str(), file.string());
}

} // namespace zarviko::bench
