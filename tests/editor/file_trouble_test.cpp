// What the editor does when the file system lets it down: a write that fails, a file another program
// changes while it is open, and files that cannot be edited in place. The file system is the fake of
// tests/support, failing on demand.

#include "editor_session.hpp"
#include "fake_file_system.hpp"
#include "memory_console.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace zarviko {
namespace {

using namespace zarviko::testing;

constexpr const char* not_found_line = "\nArquivo n\xC6o existente ou n\xC6o encontrado\a";

using test::byte_column;
int char_column(int b) { return 63 + b; }

double variable(const char* name) { return find_variable(name)->number(); }

// The row as expected_row shows it, with the bytes from `first_missing` on blank in both columns.
std::string row_with_blanks(std::uint64_t offset, std::string_view bytes16, int first_missing) {
    std::string row = expected_row(offset, bytes16);
    for (int b = first_missing; b < 16; ++b) {
        row.replace(static_cast<std::size_t>(byte_column(b)), 2, "  ");
        row[static_cast<std::size_t>(char_column(b))] = ' ';
    }
    return row;
}

std::string reason(int error) { return std::strerror(error); }

// An editor on the fake file "f" of 48 counting bytes, the cursor put on byte 3 of row 2 (offset 0x23)
// before the keys a test adds.
class Editing {
public:
    explicit Editing(std::string bytes = counting_bytes(48)) {
        fs.add("f", std::move(bytes));
        session.keys({key::down, key::down, key::right, key::right, key::right});
    }
    void type(std::string_view text) { session.term().push_text(text); }
    void keys(std::initializer_list<int> codes) { session.keys(codes); }
    bool run() { return session.run("f"); }
    const MemoryTerminal& term() { return session.term(); }

    // The action runs once, at the first call of that kind made after every scripted key was taken.
    void once_all_keys_are_taken(FileOp op, std::function<std::optional<Fault>()> action) {
        fs.set_fault_rule([this, op, action, done = false](FileOp call) mutable -> std::optional<Fault> {
            if (done || call != op || session.term().pending_input() != 0) return std::nullopt;
            done = true;
            return action();
        });
    }
    // The action runs once, at the first call of that kind.
    void at_first(FileOp op, std::function<void()> action) {
        fs.set_fault_rule([op, action, done = false](FileOp call) mutable -> std::optional<Fault> {
            if (!done && call == op) {
                done = true;
                action();
            }
            return std::nullopt;
        });
    }

    FakeFileSystem fs;
    FileSystemScope scope{fs};
    EditorSession session;
};

TEST(WriteFailure, IsNeverShownAsDone) {
    const struct {
        const char* name;
        std::function<void(Editing&)> fault;
        std::string reason;
    } cases[] = {
        {"an I/O error", [](Editing& e) { e.fs.fail_next(FileOp::write, EIO); }, reason(EIO)},
        {"a full disk", [](Editing& e) { e.fs.fail_next(FileOp::write, ENOSPC); }, reason(ENOSPC)},
        {"nothing taken", [](Editing& e) { e.fs.shorten_next(FileOp::write, 0); }, "nothing was written"},
        {"no size to check the end against",
         [](Editing& e) { e.once_all_keys_are_taken(FileOp::status, [] { return Fault{EIO}; }); },
         reason(EIO)},
    };
    for (const auto& c : cases) {
        Editing e;
        e.type("41");
        c.fault(e);
        e.run();
        EXPECT_EQ(e.fs.contents("f"), counting_bytes(48)) << c.name;
        EXPECT_EQ(e.term().bells, 1) << c.name;
        EXPECT_EQ(e.term().cursor_row, 3) << c.name;
        EXPECT_EQ(e.term().cursor_col, byte_column(3)) << c.name << ": the cursor stays on the byte";
        EXPECT_EQ(e.term().row_text(3), expected_row(0x20, counting_bytes(48).substr(0x20))) << c.name;
        EXPECT_EQ(e.session.end_report(),
                  std::vector<std::string>{"f: 1 edit could not be written (" + c.reason + ")"})
            << c.name;
    }
}

TEST(WriteFailure, TheProgramGoesOnAndCountsEveryEditLost) {
    Editing e;
    e.fs.fail_next(FileOp::write, ENOSPC, 2);
    e.type("414243"); // two fail on the same byte, the third is written and the cursor moves on
    e.keys({key::esc});
    e.run();
    std::string expected = counting_bytes(48);
    expected[0x23] = 'C';
    EXPECT_EQ(e.fs.contents("f"), expected);
    EXPECT_EQ(e.term().bells, 2);
    EXPECT_EQ(e.session.end_report(),
              std::vector<std::string>{"f: 2 edits could not be written (" + reason(ENOSPC) + ")"});
    EXPECT_EQ(e.fs.open_descriptors(), 0u);
}

TEST(WriteFailure, AFailedSyncOrCloseAtTheEndIsReported) {
    const struct {
        const char* name;
        FileOp op;
        bool edit;
        int error;
        std::vector<std::string> report;
        bool by_esc = true;
    } cases[] = {
        {"sync after an edit", FileOp::sync, true, EIO, {"f: not saved to disk (" + reason(EIO) + ")"}},
        // A file system gone read-only after a disk error, and one that cannot sync at all.
        {"sync: read-only", FileOp::sync, true, EROFS, {"f: not saved to disk (" + reason(EROFS) + ")"}},
        {"sync: invalid", FileOp::sync, true, EINVAL, {"f: not saved to disk (" + reason(EINVAL) + ")"}},
        {"close after an edit", FileOp::close, true, EIO, {"f: not saved to disk (" + reason(EIO) + ")"}},
        {"close without an edit", FileOp::close, false, EIO, {"f: not saved to disk (" + reason(EIO) + ")"}},
        {"sync without an edit: nothing to sync", FileOp::sync, false, EIO, {}},
        // No Esc: the script runs out and the program ends as on SIGTERM, SIGHUP or a lost terminal.
        {"sync: read-only, ended by a signal",
         FileOp::sync,
         true,
         EROFS,
         {"f: not saved to disk (" + reason(EROFS) + ")"},
         false},
    };
    for (const auto& c : cases) {
        Editing e;
        if (c.edit) e.type("41");
        if (c.by_esc) e.keys({key::esc});
        e.fs.fail_next(c.op, c.error);
        e.run();
        EXPECT_EQ(e.session.end_report(), c.report) << c.name;
        EXPECT_EQ(e.fs.open_descriptors(), 0u) << c.name;
    }
}

TEST(WriteFailure, EveryOtherWayOutReportsNothing) {
    Editing e;
    e.type("41");
    e.keys({key::enter, key::esc}); // an edit left with Esc writes nothing and is no failure
    e.run();                        // the script runs out: the program ends as on SIGTERM
    EXPECT_TRUE(e.session.end_report().empty());
    EXPECT_EQ(e.term().bells, 0);
}

TEST(ReadFailure, AnEditWhoseByteCannotBeReadIsAFailedEditAndIsTold) {
    const struct {
        const char* name;
        int error;
        std::vector<std::string> report;
    } cases[] = {
        // Each digit starts an edit that is refused before its field opens.
        {"an I/O error (a file system shut down)",
         EIO,
         {"f: 2 edits could not be written (" + reason(EIO) + ")"}},
        {"a stale file handle", ESTALE, {"f: 2 edits could not be written (" + reason(ESTALE) + ")"}},
    };
    for (const auto& c : cases) {
        Editing e;
        e.type("22"); // no Esc: the screen stays as the end found it
        // From the moment the keys are taken in, every read fails, the edits' own reads among them.
        e.fs.set_fault_rule([&e, &c](FileOp op) -> std::optional<Fault> {
            if (op != FileOp::read || e.session.term().pending_input() != 0) return std::nullopt;
            return Fault{c.error};
        });
        e.run();
        EXPECT_EQ(e.fs.contents("f"), counting_bytes(48)) << c.name;
        EXPECT_EQ(e.term().bells, 2) << c.name;
        EXPECT_EQ(e.term().cursor_col, byte_column(3)) << c.name << ": the cursor stays on the byte";
        EXPECT_EQ(e.session.end_report(), c.report) << c.name;
        EXPECT_EQ(e.fs.open_descriptors(), 0u) << c.name;
    }
}

TEST(ChangedFile, BytesAReadDidNotDeliverAreShownBlank) {
    // Shortened to 0x24 bytes after start-up read the size of 48, before the first row is filled.
    Editing e;
    e.at_first(FileOp::read, [&e] { e.fs.resize("f", 0x24); });
    e.run();
    const std::string bytes = counting_bytes(48);
    EXPECT_EQ(e.term().row_text(2), expected_row(0x10, bytes.substr(0x10, 16)));
    EXPECT_EQ(e.term().row_text(3), row_with_blanks(0x20, bytes.substr(0x20, 16), 4));
    EXPECT_EQ(variable("FINAL"), 2) << "the rows of start-up stay";
    EXPECT_EQ(e.fs.contents("f").size(), 0x24u);
}

TEST(ChangedFile, AnEditAtOrPastTheCurrentEndIsRefusedAndWritesNothing) {
    const struct {
        const char* name;
        std::function<void(Editing&)> change;
        int bells; // each refused start of an edit rings
    } cases[] = {
        {"shortened before the edit",
         [](Editing& e) { e.at_first(FileOp::read, [&e] { e.fs.resize("f", 0x23); }); }, 2},
        {"shortened while the field is open",
         [](Editing& e) {
             e.once_all_keys_are_taken(FileOp::status, [&e] {
                 e.fs.resize("f", 0x23);
                 return std::nullopt;
             });
         },
         1},
    };
    for (const auto& c : cases) {
        Editing e;
        e.type("41");
        c.change(e);
        e.run();
        EXPECT_EQ(e.fs.contents("f"), counting_bytes(0x23)) << c.name << ": the file is never made longer";
        EXPECT_EQ(e.term().bells, c.bells) << c.name;
        EXPECT_EQ(e.term().cursor_col, byte_column(3)) << c.name;
        EXPECT_EQ(e.term().row_text(3), row_with_blanks(0x20, counting_bytes(48).substr(0x20), 3)) << c.name;
        EXPECT_TRUE(e.session.end_report().empty()) << c.name;
    }
}

TEST(ChangedFile, AFileThatGrowsKeepsTheRowsItHadAtStartUp) {
    Editing e;
    e.at_first(FileOp::read, [&e] { e.fs.resize("f", 16 * 40); });
    e.keys({key::ctrl_page_down, key::down, key::down});
    e.run();
    EXPECT_EQ(variable("RECNO"), 2);
    EXPECT_EQ(e.term().row_text(3), expected_row(0x20, counting_bytes(48).substr(0x20)));
    EXPECT_EQ(e.term().row_text(4).substr(0, 20), std::string(20, ' '));
}

TEST(OpenRefusal, OnlyARegularFileOrABlockDeviceIsOpened) {
    const struct {
        FileKind kind;
        bool opened;
    } cases[] = {
        {FileKind::regular, true},           {FileKind::block_device, true}, {FileKind::fifo, false},
        {FileKind::character_device, false}, {FileKind::other, false},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        FileSystemScope scope(fs);
        fs.add("f", counting_bytes(48), c.kind);
        EditorSession session;
        session.run("f");
        const int kind = static_cast<int>(c.kind);
        EXPECT_EQ(session.lines(), c.opened ? "" : not_found_line) << "kind " << kind;
        EXPECT_EQ(console().screen_in_use(), c.opened) << "kind " << kind;
        EXPECT_EQ(fs.calls(FileOp::read) > 0, c.opened) << "kind " << kind << ": nothing is read before";
        EXPECT_EQ(fs.openings("f"), c.opened ? 1 : 0) << "kind " << kind << ": refused without being opened";
        EXPECT_EQ(fs.open_descriptors(), 0u) << "kind " << kind;
        if (c.opened) {
            EXPECT_EQ(session.term().row_text(1), expected_row(0, counting_bytes(16)));
        }
    }
}

TEST(OpenRefusal, ARealFifoAndDevZeroAreRefusedWithoutWaiting) {
    TempFile folder_of("");
    const std::string fifo = std::filesystem::path(folder_of.path()).parent_path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        EditorSession session;
        session.run(name); // a FIFO with no writer: opening it must not wait
        EXPECT_EQ(session.lines(), not_found_line) << name;
        EXPECT_FALSE(console().screen_in_use()) << name;
    }
}

} // namespace
} // namespace zarviko
