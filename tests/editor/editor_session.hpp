#pragma once
// Runs the editor on an in-memory terminal with scripted keys, as the tests of the editor need it.

#include "editor/end_report.hpp"
#include "memory_terminal.hpp"
#include "runtime/key_codes.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko::testing {

class EditorSession {
public:
    // A fresh run-time with GETLIST, as main sets it up, on a terminal of that size.
    explicit EditorSession(int rows = 25, int cols = 80);

    MemoryTerminal& term() { return *m_term; }
    void keys(std::initializer_list<int> codes) { m_term->push_keys(codes); }

    // Runs ZARVIKO until the program ends: by Esc or a refusal, or when the scripted input has run out and
    // it would wait. False when it was still browsing (the bottom bar still on the screen).
    bool run(std::optional<std::string> file);

    // Console lines written before the screen was in use.
    const std::string& lines() const { return m_lines; }
    // What the program would tell on standard error at its end, as "FILE: what".
    const std::vector<std::string>& end_report() const { return m_end_report; }

    // What the virtual screen holds (the terminal shows it as of the last present).
    static std::string screen_row(int row);

private:
    MemoryTerminal* m_term;
    std::string m_lines;
    std::vector<std::string> m_end_report;
};

// A data row as the screen must show it: the offset in `digits` hexadecimal digits, ": ", the 16 bytes in
// groups of four, " \xB3 " and the 16 codes, padded to 80 columns. Formatted with the C library, not the
// editor.
std::string expected_row(std::uint64_t offset, std::string_view bytes16, int digits = 8);

// Screen row (1 to 23) of the first data row whose offset text is `offset_text`; -1 when none shows it.
int screen_row_of(const MemoryTerminal& term, std::string_view offset_text);

// Counts the one-byte reads of BYTEREAD while it lives, those that found the end of the file apart.
class CountingReader {
public:
    CountingReader();
    ~CountingReader();
    int reads = 0;
    int reads_at_end = 0;

private:
    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace zarviko::testing
