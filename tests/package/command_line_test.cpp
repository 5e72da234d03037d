// zarviko started as a shell or a script starts it: the first argument is the usage, the version or the
// file's name; what it prints goes where scripts look for it, and its status says whether it failed.

#include "pty_session.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zarviko {
namespace {

using test::PtySession;

struct Outcome {
    std::string out;
    std::string err;
    std::string status; // "exit N" or "signal N"
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own, removed with everything in it.
class Folder {
public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zarviko-command-line-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    void add(const std::string& name, std::string_view bytes) const {
        std::ofstream(m_path / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_path;
};

// Runs the program in `folder`, in a session of its own (so with no terminal at all), standard input from
// /dev/null, standard output into `out` (a file of the folder's unless given), standard error into a file,
// in a UTF-8 locale.
Outcome run(const std::vector<std::string>& args, const Folder& folder, std::string out = {}) {
    const std::string err = (folder.path() / ".stderr").string();
    if (out.empty()) out = (folder.path() / ".stdout").string();
    std::vector<std::string> argv_text = {ZARVIKO_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0) env_text.emplace_back(entry);
    }
    env_text.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(failed));
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status));
    if (out.rfind(folder.path().string(), 0) == 0) outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
}

// Runs the program in a pseudo-terminal from `folder` (its working folder) and tells whether it showed
// `title` on row 0, as it does once the file is open, and ended with status 0 on Esc.
::testing::AssertionResult opens_with_title(const std::vector<std::string>& args, const Folder& folder,
                                            const std::string& title) {
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    PtySession p(ZARVIKO_BINARY, args);
    std::filesystem::current_path(kept);
    if (!p.wait_for_row(0, title)) return ::testing::AssertionFailure() << "the screen:\n" << p.screen_text();
    p.send("\x1b");
    const auto status = p.wait_exit();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return ::testing::AssertionFailure() << "it did not end with status 0 on Esc";
    return ::testing::AssertionSuccess();
}

enum class Answer { usage, version, no_name, not_found, opens };

TEST(CommandLine, TheFirstArgumentIsTheUsageTheVersionOrTheFileTakenAsTyped) {
    Folder folder;
    // Files named like options, each a row of bytes; "-h", "-V" and "--he" are not among them.
    for (const char* name : {"-x", "--help", "--version", "--", "-", "f.bin"})
        folder.add(name, "0123456789abcdef");
    const struct {
        std::vector<std::string> args;
        Answer answer;
        std::string file = {}; // the name the title shows, for Answer::opens; the name refused, for not_found
    } cases[] = {
        {{}, Answer::no_name},
        {{"--"}, Answer::no_name},
        {{"--help"}, Answer::usage},
        {{"--help", "f.bin"}, Answer::usage},
        {{"--version"}, Answer::version},
        {{"--version", "--help"}, Answer::version},
        {{"/no/such/file.bin"}, Answer::not_found, "/no/such/file.bin"},
        {{"--", "no-such-file"}, Answer::not_found, "no-such-file"},
        // Only the two long options: no short forms, no abbreviations.
        {{"-h"}, Answer::not_found, "-h"},
        {{"-V"}, Answer::not_found, "-V"},
        {{"--he"}, Answer::not_found, "--he"},
        {{"-x"}, Answer::opens, "-x"},
        {{"-"}, Answer::opens, "-"},
        {{"--", "--help"}, Answer::opens, "--help"},
        {{"--", "--version"}, Answer::opens, "--version"},
        {{"--", "--"}, Answer::opens, "--"},
        {{"--", "-x", "--help"}, Answer::opens, "-x"},
        {{"f.bin", "--help"}, Answer::opens, "f.bin"},
    };
    for (const auto& c : cases) {
        std::string typed;
        for (const auto& a : c.args) typed += " '" + a + "'";
        SCOPED_TRACE("zarviko" + typed);
        if (c.answer == Answer::opens) {
            EXPECT_TRUE(opens_with_title(c.args, folder, "Arquivo.: " + c.file));
            continue;
        }
        const Outcome got = run(c.args, folder);
        switch (c.answer) {
        case Answer::usage:
            EXPECT_EQ(got.out.rfind("Usage: zarviko [--] FILE\n", 0), 0u) << got.out;
            EXPECT_NE(got.out.find("Esc"), std::string::npos) << got.out;
            EXPECT_NE(got.out.find("man zarviko"), std::string::npos) << got.out;
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(got.status, "exit 0");
            break;
        case Answer::version:
            EXPECT_EQ(got.out, "zarviko " ZARVIKO_VERSION "\n");
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(got.status, "exit 0");
            break;
        case Answer::no_name:
            EXPECT_EQ(got.out, "");
            EXPECT_EQ(got.err, "\nNecessita nome do arquivo\a\n");
            EXPECT_EQ(got.status, "exit 1");
            break;
        case Answer::not_found:
            EXPECT_EQ(got.out, "");
            EXPECT_EQ(got.err, "\nArquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado\a\n"
                               "zarviko: " + c.file + ": No such file or directory\n");
            EXPECT_EQ(got.status, "exit 1");
            break;
        case Answer::opens:
            break;
        }
    }
}

// After the refusal's own line, a second names the file and the reason, as the program's other errors do.
TEST(CommandLine, ARefusedFileIsNamedWithTheReason) {
    Folder folder;
    folder.add("read-only.bin", "0123456789abcdef");
    ::chmod((folder.path() / "read-only.bin").c_str(), 0444);
    folder.add("plain", "0123456789abcdef");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder");
    folder.add("odd\x1b]0;x\a.bin", "0123456789abcdef");
    ::chmod((folder.path() / "odd\x1b]0;x\a.bin").c_str(), 0444);
    const struct {
        std::string name;
        std::string shown; // the name as the message writes it
        std::string reason;
    } cases[] = {
        {"missing.bin", "missing.bin", "No such file or directory"},
        {"plain/inside", "plain/inside", "Not a directory"},
        // Marked read-only: refused even to root, whom the system would let write it.
        {"read-only.bin", "read-only.bin", "Permission denied (it is opened for reading and writing)"},
        {"folder", "folder", "Is a directory"},
        {"fifo", "fifo", "not a regular file or block device"},
        {"/dev/null", "/dev/null", "not a regular file or block device"},
        {"odd\x1b]0;x\a.bin", "odd\\x1B]0;x\\x07.bin", "Permission denied (it is opened for reading and writing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = run({c.name}, folder);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "\nArquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado\a\n"
                           "zarviko: " + c.shown + ": " + c.reason + "\n");
        EXPECT_EQ(got.status, "exit 1");
    }
}

// A user whom the system refuses the file for writing (a program of /usr/bin, say) is told so, not that
// the file is missing.
TEST(CommandLine, AFileTheUserMayOnlyReadIsRefusedForItsPermission) {
    if (::geteuid() != 0) {
        Folder folder;
        const Outcome got = run({"/bin/sh"}, folder);
        EXPECT_EQ(got.err, "\nArquivo n\xC3\xA3o existente ou n\xC3\xA3o encontrado\a\n"
                           "zarviko: /bin/sh: Permission denied (it is opened for reading and writing)\n");
        EXPECT_EQ(got.status, "exit 1");
        return;
    }
    GTEST_SKIP() << "run as root, whom the system lets write /bin/sh";
}

TEST(CommandLine, UsageOrVersionThatCannotBeWrittenIsAFailure) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    Folder folder;
    for (const char* option : {"--help", "--version"}) {
        const Outcome got = run({option}, folder, "/dev/full");
        EXPECT_EQ(got.status, "exit 1") << option;
        EXPECT_EQ(got.err.rfind("zarviko: standard output: ", 0), 0u) << option << ": " << got.err;
    }
}

} // namespace
} // namespace zarviko
