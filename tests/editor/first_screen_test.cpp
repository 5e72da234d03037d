// The first screen of the README's sample file, compared with the screen written out here as a user sees
// it: the title, 23 rows of offsets, hexadecimal cells and code page 850 glyphs, and the bar.

#include "pty_session.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace zarviko {
namespace {

using test::PtySession;
using testing::TempFile;

// Runs the program from the folder of the file, so that the title shows the name as typed.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : m_before(getcwd(nullptr, 0)) {
        if (chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder;
    }
    ~InFolder() {
        if (m_before == nullptr || chdir(m_before) != 0)
            ADD_FAILURE() << "cannot go back to the test's folder";
        std::free(m_before);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char* m_before;
};

// What a terminal shows on opening demo.bin, as make demo writes it; blanks at the ends of rows dropped.
// Two glyphs cannot be seen here: 0xF0 is the soft hyphen (U+00AD), 0xFF the no-break space (U+00A0).
const std::string first_screen[] = {
    R"(Arquivo.: demo.bin)",
    R"(00000000: 5A 41 52 56  49 4B 4F 20  65 64 69 74  61 20 62 79 │ ZARVIKO edita by)",
    R"(00000010: 74 65 73 20  64 65 20 75  6D 20 61 72  71 75 69 76 │ tes de um arquiv)",
    R"(00000020: 6F 20 65 6D  20 68 65 78  61 64 65 63  69 6D 61 6C │ o em hexadecimal)",
    R"(00000030: 1B 5B 32 4A  07 41 87 C6  6F 20 A1 6E  64 69 63 65 │ ←[2J•Ação índice)",
    R"(00000040: 00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F │  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼)",
    R"(00000050: 10 11 12 13  14 15 16 17  18 19 1A 1B  1C 1D 1E 1F │ ►◄↕‼¶§▬↨↑↓→←∟↔▲▼)",
    R"(00000060: 20 21 22 23  24 25 26 27  28 29 2A 2B  2C 2D 2E 2F │  !"#$%&'()*+,-./)",
    R"(00000070: 30 31 32 33  34 35 36 37  38 39 3A 3B  3C 3D 3E 3F │ 0123456789:;<=>?)",
    R"(00000080: 40 41 42 43  44 45 46 47  48 49 4A 4B  4C 4D 4E 4F │ @ABCDEFGHIJKLMNO)",
    R"(00000090: 50 51 52 53  54 55 56 57  58 59 5A 5B  5C 5D 5E 5F │ PQRSTUVWXYZ[\]^_)",
    R"(000000A0: 60 61 62 63  64 65 66 67  68 69 6A 6B  6C 6D 6E 6F │ `abcdefghijklmno)",
    R"(000000B0: 70 71 72 73  74 75 76 77  78 79 7A 7B  7C 7D 7E 7F │ pqrstuvwxyz{|}~⌂)",
    R"(000000C0: 80 81 82 83  84 85 86 87  88 89 8A 8B  8C 8D 8E 8F │ ÇüéâäàåçêëèïîìÄÅ)",
    R"(000000D0: 90 91 92 93  94 95 96 97  98 99 9A 9B  9C 9D 9E 9F │ ÉæÆôöòûùÿÖÜø£Ø×ƒ)",
    R"(000000E0: A0 A1 A2 A3  A4 A5 A6 A7  A8 A9 AA AB  AC AD AE AF │ áíóúñÑªº¿®¬½¼¡«»)",
    R"(000000F0: B0 B1 B2 B3  B4 B5 B6 B7  B8 B9 BA BB  BC BD BE BF │ ░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐)",
    R"(00000100: C0 C1 C2 C3  C4 C5 C6 C7  C8 C9 CA CB  CC CD CE CF │ └┴┬├─┼ãÃ╚╔╩╦╠═╬¤)",
    R"(00000110: D0 D1 D2 D3  D4 D5 D6 D7  D8 D9 DA DB  DC DD DE DF │ ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀)",
    R"(00000120: E0 E1 E2 E3  E4 E5 E6 E7  E8 E9 EA EB  EC ED EE EF │ ÓßÔÒõÕµþÞÚÛÙýÝ¯´)",
    R"(00000130: F0 F1 F2 F3  F4 F5 F6 F7  F8 F9 FA FB  FC FD FE FF │ ­±‗¾¶§÷¸°¨·¹³²■)"
    "\u00A0", // 0xFF, the no-break space, ends the row
    R"(00000140: 3C 5E 81 B4  0C 5E C6 8E  04 A3 40 6C  97 D6 3C FB │ <^ü┤♀^ãÄ♦ú@lùÍ<¹)",
    R"(00000150: DC 53 AE 88  37 1A 12 51  21 B5 95 61  43 C0 EE 2D │ ▄S«ê7→↕Q!ÁòaC└¯-)",
    R"(00000160: 55 FB 63 8C  77 FE E0 B6  F5 F9 27 5F  AF 29 7E 2C │ U¹cîw■ÓÂ§¨'_»)~,)",
    R"(████████████████████████████████████████████████████████████████████████████████)",
};

TEST(FirstScreen, TheDemoFileShowsExactlyThisScreen) {
    const TempFile file("", "demo.bin");
    const std::string generate = "sh " ZARVIKO_SOURCE_DIR "/tools/make-demo.sh " + file.path();
    ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
    ASSERT_EQ(file.contents().size(), 1024u);

    const std::string folder = file.path().substr(0, file.path().rfind('/'));
    std::unique_ptr<PtySession> p;
    {
        const InFolder in(folder);
        p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{"demo.bin"});
    }
    // The program sends the frame in one write, row by row from the top, and ends it by moving the cursor to
    // the first byte; the pseudo-terminal may hand it on in pieces. Once the last data row is in, the cursor
    // is on the first byte only after that last move: the bar below is in too.
    ASSERT_TRUE(p->wait_for([&] {
        return p->row_text(23) == first_screen[23] && p->cursor().row == 1 && p->cursor().col == 10 &&
               p->background(1, 10).index == 7;
    })) << p->screen_text();
    std::string expected;
    for (const std::string& row : first_screen) expected += row + "\n";
    EXPECT_EQ(p->screen_text(), expected);
    EXPECT_EQ(p->cursor().row, 1);
    EXPECT_EQ(p->cursor().col, 10);
}

} // namespace
} // namespace zarviko
