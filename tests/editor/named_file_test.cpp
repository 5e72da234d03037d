// The file the user named: the watch that looks at it after every wait, and the edits refused once the
// name gives another file. The file system is the fake of tests/support.

#include "editor/change_watch.hpp"
#include "editor/edited_file.hpp"
#include "editor_session.hpp"
#include "fake_file_system.hpp"
#include "runtime/files.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace zarviko {
namespace {

using namespace zarviko::testing;

class Watching : public ::testing::Test {
protected:
    FakeFileSystem fs;
    FileSystemScope scope{fs};
    void SetUp() override {
        reset_file_handles();
        fs.add("f", counting_bytes(4096));
    }
};

TEST_F(Watching, AnyChangeByAnotherProgramIsSeenOnceAtTheNextLook) {
    const struct {
        const char* name;
        std::function<void(FakeFileSystem&)> change;
        bool replaced;
    } cases[] = {
        {"the same size, other bytes", [](FakeFileSystem& fs) { fs.overwrite("f", "xyz"); }, false},
        {"shortened to 16 and grown back",
         [](FakeFileSystem& fs) {
             fs.resize("f", 16);
             fs.resize("f", 4096);
         },
         false},
        {"one more name", [](FakeFileSystem& fs) { fs.link("f", "g"); }, false},
        {"renamed over",
         [](FakeFileSystem& fs) {
             fs.add("new", counting_bytes(4096));
             fs.rename("new", "f");
         },
         true},
        {"removed", [](FakeFileSystem& fs) { fs.remove("f"); }, true},
        {"renamed away", [](FakeFileSystem& fs) { fs.rename("f", "elsewhere"); }, true},
    };
    for (const auto& c : cases) {
        fs.add("f", counting_bytes(4096));
        const int handle = FOPEN("f", FO_READWRITE);
        ASSERT_GE(handle, 0) << c.name;
        EditedFile file(handle, "f");
        ChangeWatch watch(file);
        EXPECT_FALSE(watch.changed()) << c.name << ": before the change";
        c.change(fs);
        EXPECT_TRUE(watch.changed()) << c.name;
        EXPECT_FALSE(watch.changed()) << c.name << ": seen once";
        EXPECT_EQ(file.replaced(), c.replaced) << c.name;
        file.close();
        EXPECT_EQ(take_end_report().size(), c.replaced ? 1u : 0u) << c.name;
    }
}

TEST_F(Watching, ANameThatCannotBeFollowedNoLongerGivesTheFileUnlessTheMachineFailedTheLook) {
    const struct {
        int error; // of the look at the name
        bool replaced;
    } cases[] = {
        {ENOENT, true},       {ENOTDIR, true}, {ELOOP, true},      {EACCES, true},
        {ENAMETOOLONG, true}, {ESTALE, true},  {EINTR, false},     {EAGAIN, false},
        {ENOMEM, false},      {EIO, false},    {ETIMEDOUT, false},
    };
    for (const auto& c : cases) {
        const int handle = FOPEN("f", FO_READWRITE);
        ASSERT_GE(handle, 0) << c.error;
        EditedFile file(handle, "f");
        ChangeWatch watch(file);
        fs.fail_next(FileOp::status, c.error); // the name's status, the first look of the watch
        watch.changed();
        EXPECT_EQ(file.replaced(), c.replaced) << std::strerror(c.error);
        // The next look finds the name as it was: a failure that told nothing left nothing behind, and a
        // name once lost stays lost.
        watch.changed();
        EXPECT_EQ(file.replaced(), c.replaced) << std::strerror(c.error) << ", looked at again";
        file.close();
        EXPECT_EQ(take_end_report().size(), c.replaced ? 1u : 0u) << std::strerror(c.error);
    }
}

TEST_F(Watching, ALookCostsOneCallWhileTheNameGivesTheFileWhateverTheScreenShows) {
    const int handle = FOPEN("f", FO_READWRITE);
    EditedFile file(handle, "f");
    ChangeWatch watch(file);
    int before = fs.calls(FileOp::status);
    watch.changed();
    EXPECT_EQ(fs.calls(FileOp::status) - before, 1) << "the name's status, which is the open file's";
    EXPECT_EQ(fs.calls(FileOp::read), 0);
    // A change through the name is seen in that one call.
    fs.overwrite("f", "xyz");
    before = fs.calls(FileOp::status);
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(fs.calls(FileOp::status) - before, 1);
    // Once the name gives another file, the open file's own status is taken, and from then on only that.
    fs.add("new", counting_bytes(4096));
    fs.rename("new", "f");
    before = fs.calls(FileOp::status);
    watch.changed();
    EXPECT_EQ(fs.calls(FileOp::status) - before, 2) << "the name's, then the handle's";
    EXPECT_TRUE(file.replaced());
    before = fs.calls(FileOp::status);
    watch.changed();
    EXPECT_EQ(fs.calls(FileOp::status) - before, 1) << "the handle's";
    file.close();
    take_end_report();
}

// An editor on the fake file "f" of 48 counting bytes that another program replaces, removes or renames
// away once the editor has written its first byte; "kept" is a second name of the file first opened.
class Replaced {
public:
    explicit Replaced(std::function<void(FakeFileSystem&)> change) {
        fs.add("f", counting_bytes(48));
        fs.link("f", "kept");
        fs.set_fault_rule(
            [this, change, written = false, done = false](FileOp op) mutable -> std::optional<Fault> {
                if (written && !done) {
                    done = true;
                    change(fs);
                }
                written = written || op == FileOp::write;
                return std::nullopt;
            });
        // The cursor on byte 3 of row 2 (offset 0x23).
        session.keys({key::down, key::down, key::right, key::right, key::right});
    }
    FakeFileSystem fs;
    FileSystemScope scope{fs};
    EditorSession session;
};

TEST(ReplacedFile, EveryEditAfterTheNameGivesAnotherFileIsRefusedAndToldAtTheEnd) {
    const struct {
        const char* name;
        std::function<void(FakeFileSystem&)> change;
        std::string now_named; // what the name gives afterwards
    } cases[] = {
        {"renamed over",
         [](FakeFileSystem& fs) {
             fs.add("new", std::string(48, 'n'));
             fs.rename("new", "f");
         },
         std::string(48, 'n')},
        {"removed", [](FakeFileSystem& fs) { fs.remove("f"); }, ""},
        {"renamed away", [](FakeFileSystem& fs) { fs.rename("f", "elsewhere"); }, ""},
    };
    for (const auto& c : cases) {
        Replaced r(c.change);
        r.session.term().push_text("41"); // written: the name still gave the file
        r.session.term().push_text("42"); // refused
        r.session.term().push_text("4");  // refused before the field opens
        r.session.run("f");               // no Esc: the screen stays as the end found it
        std::string first = counting_bytes(48);
        first[0x23] = 'A';
        EXPECT_EQ(r.fs.contents("kept"), first) << c.name;
        EXPECT_EQ(r.fs.contents("f"), c.now_named) << c.name << ": nothing goes to the new file";
        EXPECT_EQ(r.session.term().bells, 2) << c.name;
        EXPECT_EQ(r.session.term().row_text(3), expected_row(0x20, first.substr(0x20))) << c.name;
        EXPECT_EQ(
            r.session.end_report(),
            std::vector<std::string>{"f: replaced or removed by another program; 2 edits were not written"})
            << c.name;
    }
}

TEST(ReplacedFile, IsToldEvenWhenNoEditWasRefused) {
    Replaced r([](FakeFileSystem& fs) { fs.remove("f"); });
    r.session.term().push_text("41");
    r.session.keys({key::esc});
    r.session.run("f");
    EXPECT_EQ(
        r.session.end_report(),
        std::vector<std::string>{"f: replaced or removed by another program; 0 edits were not written"});
}

} // namespace
} // namespace zarviko
