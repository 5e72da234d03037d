#pragma once
// What a running program keeps resident, read from /proc/PID/smaps: its own pages (the mappings of its
// executable file: its code, read-only data and data) apart from everything it shares with other
// programs, and the pages only it has written. Proportional set size alone moves with what else on the
// machine maps the same C library; these two do not.

#include <string>

namespace zarviko::bench {

struct MemoryPages {
    long own_resident_kib = 0;  // resident pages of the mappings of the program's own file
    long own_text_kib = 0;      // of those, the executable ones: the code run so far, in the kernel's blocks
    long private_dirty_kib = 0; // every mapping's pages written by this process alone (heap, stack, data)
};

// The pages of process `pid`, whose executable is `program` (a path, resolved to the file it names).
// All zero when smaps cannot be read.
MemoryPages read_memory_pages(int pid, const std::string& program);

// Reads the whole file, so that all its pages are in the page cache: the kernel maps around a page a
// program faults in only the pages already cached there, so a program's own resident pages otherwise
// depend on how much of its file the linker or an earlier run left in the cache.
void cache_whole_file(const std::string& path);

// The same from the text of a smaps file, for the mappings whose path is `program_file` exactly.
MemoryPages memory_pages_of(const std::string& smaps, const std::string& program_file);

} // namespace zarviko::bench
