#include "editor/zarviko.hpp"

#include "editor/display_name.hpp"
#include "editor/edited_file.hpp"
#include "editor/end_report.hpp"
#include "editor/file_grid.hpp"
#include "editor/key_loop.hpp"
#include "editor/open_refusal.hpp"
#include "editor/row_model.hpp"
#include "runtime/colour.hpp"
#include "runtime/files.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/settings.hpp"
#include "runtime/text_ops.hpp"

#include <csignal>

namespace zarviko {

namespace {

constexpr char block_code = '\xDB'; // full block, the bottom bar
constexpr int screen_cols = 80;
constexpr const char* not_found = "Arquivo n\xC6o existente ou n\xC6o encontrado";

// A refusal is a failure, for the shell and scripts as for the user: status 1.
[[noreturn]] void refuse(const std::string& message) {
    QOUT(Value(message + CHR(7)));
    throw ProgramEnd{1};
}

} // namespace

void ZARVIKO(std::optional<std::string> file) {
    Routine routine("ZARVIKO");
    // With the scoreboard off no edit writes its indicator over the title line.
    SET(SET_SCOREBOARD, Value("off"));
    declare_public("HANDLE");
    declare_public("RECNO") = Value(0);
    declare_public("FINAL");
    if (!file) refuse("Necessita nome do arquivo");

    // Only what can be edited in place at an offset: a FIFO or a socket would hand over someone else's
    // data, a character device (/dev/zero) has no bytes of its own to show, and opening one can act (a
    // serial port's lines, a tape's rewind). Such a file is refused without being opened.
    const int handle = open_in_place(*file, FO_READWRITE);
    assign_variable("HANDLE", Value(handle));
    if (handle == -1) {
        // The system's own words on their line, then, as the other errors are told, the name and why.
        report_at_end({*file, open_refusal_reason(*file, file_error())});
        refuse(not_found);
    }
    // A write past the file-size limit (ulimit -f) must fail as a write (EFBIG, told at the end), not end
    // the program with the terminal left raw.
    std::signal(SIGXFSZ, SIG_IGN);
    EditedFile edited(handle, *file);

    const std::int64_t size = FSEEK(handle, 0, FS_END);
    // The last complete row: a size that is not a multiple of 16 leaves its last bytes in no row.
    const std::int64_t final_row = size / bytes_per_row - 1;
    assign_variable("FINAL", Value(final_row));
    FSEEK(handle, 0, FS_SET);

    SETCOLOR("w+/b");
    DEVPOS(0, 0);
    DEVOUT(Value(PADR(Value("Arquivo.: " + ALLTRIM(display_name(*file))), screen_cols)), "n/w");
    DEVPOS(24, 0);
    DEVOUT(Value(REPLICATE(std::string(1, block_code), screen_cols)));

    const auto otab = build_file_grid(offset_digits(final_row));
    browse_file(*otab, edited);
}

} // namespace zarviko
