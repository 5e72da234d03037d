// A soak of the whole program in a pseudo-terminal: ten thousand random keys, as the terminals of the
// reference table send them, on a 1 MiB file, mixed with resizes and storms of SIGWINCH. The test keeps its
// own model of the highlighted byte and of every confirmed edit; at checkpoints it waits (with a deadline)
// for the screen to show the cursor on the byte the model says, in a row that shows the model's bytes, and
// at the end the file must hold the model's bytes and the terminal must be given back.
//
// Everything comes from one fixed seed, printed with every failure, so a failing run can be replayed.

#include "browse_cursor.hpp"
#include "pty_session.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <random>
#include <sys/wait.h>

namespace zarviko {
namespace {

using test::byte_column;
using test::PtySession;
using test::shown_row;
using testing::TempFile;

constexpr std::uint32_t soak_seed = 20261224;
constexpr int soak_keys = 10000;
constexpr std::size_t file_size = 1 << 20;

// A key as one of the reference terminals sends it: the bytes, and the code the program reads.
struct TerminalKey {
    std::string bytes;
    int code;
    std::string name; // "xterm-256color Up", for failure messages
};

std::vector<TerminalKey> terminal_keys() {
    const auto vectors = test::load_key_vectors(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv");
    std::vector<TerminalKey> keys;
    for (const auto& key : vectors.keys) {
        // Backspace is left out: ^H and ^? mean other keys on other terminals.
        if (!key.code || key.key == "Backspace") continue;
        for (const auto& [terminal, bytes] : key.sequences)
            keys.push_back({test::unescape_terminfo(bytes), *key.code, terminal + " " + key.key});
    }
    return keys;
}

// The program's cursor and file as the keys must leave them.
class Model {
public:
    explicit Model(std::string bytes)
        : m_bytes(std::move(bytes)), m_cursor(static_cast<std::int64_t>(m_bytes.size() / 16) - 1) {}

    void key(int code) { m_cursor.key(code); }
    // A confirmed edit: the byte written, the cursor on to the next.
    void write(std::uint8_t value) {
        m_bytes[static_cast<std::size_t>(offset())] = static_cast<char>(value);
        m_cursor.key(key::right);
    }

    // On the file's last byte: a Right, or the one an edit makes, rings the bell and drops the keys typed
    // ahead.
    bool at_end() const { return m_cursor.at_end(); }
    std::int64_t row() const { return m_cursor.row(); }
    int byte() const { return m_cursor.byte(); }
    std::int64_t offset() const { return m_cursor.offset(); }
    const std::string& bytes() const { return m_bytes; }
    std::string row_bytes() const { return m_bytes.substr(static_cast<std::size_t>(row() * 16), 16); }

private:
    std::string m_bytes;
    testing::BrowseCursor m_cursor;
};

std::string describe_exit(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

TEST(Soak, TenThousandKeysResizesAndSigwinchStormsOnAOneMebibyteFile) {
    SCOPED_TRACE("seed " + std::to_string(soak_seed));
    std::mt19937 random(soak_seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    std::string bytes(file_size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    TempFile file(bytes, "soak.bin");
    Model model(bytes);
    const std::vector<TerminalKey> keys = terminal_keys();
    ASSERT_FALSE(keys.empty());

    PtySession p(ZARVIKO_BINARY, {file.path()});
    // The screen shows the model's cursor in a row that shows the model's bytes.
    const auto at_model = [&] {
        const auto c = p.cursor();
        return p.rows() == 25 && p.cols() == 80 && c.col == byte_column(model.byte()) && c.row >= 1 &&
               c.row <= 23 &&
               p.row_text(c.row) ==
                   shown_row(static_cast<std::uint64_t>(model.row()) * 16, model.row_bytes());
    };
    ASSERT_TRUE(p.wait_for(at_model)) << p.screen_text();

    std::string recent; // the last keys sent, for failure messages
    const auto send = [&](std::string_view bytes_sent, const std::string& name) {
        p.send(bytes_sent);
        recent += name + " ";
        if (recent.size() > 400) recent.erase(0, recent.size() - 400);
    };
    const auto hex_digit = [&] { return "0123456789abcdefABCDEF"[pick(22)]; };

    int sent = 0;
    while (sent < soak_keys) {
        const int in_burst = 1 + pick(40);
        // Bells before a key that rings at the file's end: the burst ends there, and the next waits for the
        // bell, since whatever was typed ahead of it is dropped.
        std::optional<int> bells_before_end;
        const auto ends_at_end = [&](bool rings) {
            if (rings) bells_before_end = p.bells();
            return rings;
        };
        for (int i = 0; i < in_burst && sent < soak_keys; ++i, ++sent) {
            const int what = pick(100);
            if (what < 75) {
                const TerminalKey& key = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
                const bool rings = key.code == key::right && model.at_end();
                send(key.bytes, key.name);
                model.key(key.code);
                if (ends_at_end(rings)) {
                    ++sent;
                    break;
                }
            } else if (what < 95) {
                // Two hexadecimal digits: the first opens the field, the second fills it and confirms.
                const char hi = hex_digit(), lo = hex_digit();
                const bool rings = model.at_end();
                send(std::string{hi, lo}, std::string{hi, lo});
                model.write(static_cast<std::uint8_t>(std::stoi(std::string{hi, lo}, nullptr, 16)));
                if (ends_at_end(rings)) {
                    ++sent;
                    break;
                }
            } else if (what < 99) {
                const bool rings = model.at_end();
                send("\r\r",
                     "Enter Enter"); // opened and confirmed unchanged: written back, the cursor moves on
                model.write(
                    static_cast<std::uint8_t>(model.bytes()[static_cast<std::size_t>(model.offset())]));
                if (ends_at_end(rings)) {
                    ++sent;
                    break;
                }
            } else if (pick(2) == 0) {
                // Refused ("zz" is no byte), then abandoned: nothing written, the cursor stays. Esc goes
                // alone, after the screen shows the field, so that it cannot run into the next key's bytes.
                send("zz", "z z");
                ASSERT_TRUE(p.wait_for([&] {
                    const std::string row = p.row_text(p.cursor().row) + std::string(80, ' ');
                    return row.substr(static_cast<std::size_t>(byte_column(model.byte())), 2) == "ZZ";
                })) << "keys: "
                    << recent << "\n"
                    << p.screen_text();
                send("\x1b", "Esc");
                break; // a checkpoint before the next key
            } else {
                send("\r", "Enter");
                const char hi = hex_digit();
                send(std::string{hi}, std::string{hi});
                ASSERT_TRUE(p.wait_for([&] { return p.cursor().col == byte_column(model.byte()) + 1; }))
                    << "keys: " << recent << "\n"
                    << p.screen_text();
                send("\x1b", "Esc"); // one digit typed, then abandoned
                break;
            }
        }
        const int weather = pick(10);
        if (weather == 0) {
            p.resize(5 + pick(40), 20 + pick(120));
            p.resize(25, 80);
        } else if (weather == 1) {
            for (int i = 0, storm = 10 + pick(50); i < storm; ++i) p.signal(SIGWINCH);
        } else if (weather == 2) {
            for (int i = 0, storm = 5 + pick(20); i < storm; ++i) p.resize(10 + pick(30), 40 + pick(80));
            p.resize(25, 80);
        }
        ASSERT_TRUE(p.wait_for([&] {
            return at_model() && (!bells_before_end || p.bells() > *bells_before_end);
        })) << "after "
            << sent << " keys, the model's cursor on row " << model.row() << " byte " << model.byte()
            << "; last keys: " << recent << "\n"
            << p.screen_text();
        ASSERT_TRUE(p.running());
    }

    send("\x1b", "Esc");
    EXPECT_EQ(describe_exit(p.wait_exit()), "exit 0");
    EXPECT_FALSE(p.alternate_screen());
    EXPECT_EQ(p.tty_modes().c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_TRUE(p.cursor().visible);
    EXPECT_TRUE(p.pen_is_plain());
    const std::string now = file.contents();
    ASSERT_EQ(now.size(), file_size);
    for (std::size_t i = 0; i < now.size(); ++i)
        ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(now[i])),
                  static_cast<int>(static_cast<unsigned char>(model.bytes()[i])))
            << "byte " << i;
}

} // namespace
} // namespace zarviko
