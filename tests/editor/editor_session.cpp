/*
 * Holds the helpers that run the editor inside the test process and work out what its screen
 * should show. A session sets up the console and GETLIST first; run then calls the editor, catches
 * the exception that ends it and gathers its end report. The reader wrapper counts reads while
 * passing them on to the real one.
 */
#include "editor_session.hpp"

#include "editor/zarviko.hpp"
#include "extension/handle_reader.hpp"
#include "memory_console.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/runtime_reset.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zarviko::testing {

EditorSession::EditorSession(int rows, int cols) {
    m_term = fresh_memory_console(rows, cols);
    declare_public("GETLIST") = Value::empty_array();
    console().set_line_writer([this](std::string_view codes) { m_lines += codes; });
}

bool EditorSession::run(std::optional<std::string> file) {
    take_end_report(); // nothing left from an earlier run
    try {
        ZARVIKO(std::move(file));
    } catch (const ProgramEnd&) {
        // Esc leaves the screen cleared white on black; a script that ran out leaves the browse screen.
    }
    // Reports are appended, so a second run on the same session keeps those of the first.
    for (const FileProblem& problem : take_end_report())
        m_end_report.push_back(problem.file + ": " + problem.what);
    return console().screen().at(24, 0).code == ' ';
}

std::string EditorSession::screen_row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(console().screen().at(row, c).code);
    return s;
}

std::string expected_row(std::uint64_t offset, std::string_view bytes16, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(offset));
    std::string row = text;
    row += ": ";
    for (std::size_t i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(bytes16[i]));
        row += text;
        // A double blank follows bytes 3, 7 and 11; none follows byte 15.
        if (i < 15) row += i % 4 == 3 ? "  " : " ";
    }
    row += " \xB3 ";
    row += bytes16;
    // With 8 offset digits the row takes 10 + 50 + 3 + 16 = 79 columns, so one blank is added. The
    // max keeps a longer row from being cut.
    row.resize(std::max<std::size_t>(row.size(), 80), ' ');
    return row;
}

int screen_row_of(const MemoryTerminal& term, std::string_view offset_text) {
    // Searching backwards from position 0 matches only at the start of the row.
    for (int row = 1; row <= 23; ++row)
        if (term.row_text(row).rfind(offset_text, 0) == 0) return row;
    return -1;
}

struct CountingReader::Reader : HandleReader {
    explicit Reader(CountingReader& counts) : counts(counts) {}
    HandleReadResult read(int handle, std::span<std::uint8_t> buffer) override {
        const HandleReadResult result = posix.read(handle, buffer);
        ++counts.reads;
        // A count of 0 is the end of the file; such a read is in both counters.
        if (result.count == 0) ++counts.reads_at_end;
        return result;
    }
    CountingReader& counts;
    FileHandleReader posix;
};

CountingReader::CountingReader() : m_reader(std::make_unique<Reader>(*this)) {
    install_handle_reader(m_reader.get());
}

// Uninstalls the reader before m_reader destroys it, so no dangling pointer stays installed.
CountingReader::~CountingReader() { install_handle_reader(nullptr); }

} // namespace zarviko::testing
