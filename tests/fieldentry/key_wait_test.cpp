#include "read_fixture.hpp"

#include "extension/terminal_mouse_driver.hpp"
#include "scripted_mouse_driver.hpp"

namespace zarviko::testing {
namespace {

constexpr int end_key = 'Z';

// A scripted mouse for the key wait. Each moment is three identical samples, one for each query of
// MOUSEEVEN. Once the samples are used up it types end_key on the terminal, which ends a wait that
// would otherwise go on for ever.
class MouseScript final : public MouseDriver {
public:
    explicit MouseScript(MemoryTerminal* term, int end = end_key) : m_term(term), m_end(end) {}

    void moment(int buttons, int row, int col, int dx = 0, int dy = 0) {
        for (int i = 0; i < 3; ++i) m_driver.add_cell_sample(buttons, row, col, dx, dy);
    }
    int status_calls() const {
        int n = 0;
        for (const MouseCall& call : m_driver.calls()) n += call.function == 3;
        return n;
    }

    bool reset() override { return m_driver.reset(); }
    void show() override { m_driver.show(); }
    void hide() override { m_driver.hide(); }
    MouseStatus status() override {
        if (m_driver.samples_left() == 0 && !m_ended) {
            m_ended = true;
            m_term->push_key(m_end);
        }
        return m_driver.status();
    }
    void set_position(int horizontal, int vertical) override { m_driver.set_position(horizontal, vertical); }
    void set_horizontal_limits(int minimum, int maximum) override {
        m_driver.set_horizontal_limits(minimum, maximum);
    }
    void set_vertical_limits(int minimum, int maximum) override {
        m_driver.set_vertical_limits(minimum, maximum);
    }

private:
    MemoryTerminal* m_term;
    int m_end;
    bool m_ended = false;
    ScriptedMouseDriver m_driver;
};

class KeyWait : public ReadTest {
protected:
    MouseScript& mouse_on(int end = end_key) {
        m_mouse = std::make_unique<MouseScript>(term, end);
        install_mouse_driver(m_mouse.get());
        EXPECT_TRUE(call_extension(MOUSEINIT).logical());
        return *m_mouse;
    }
    std::unique_ptr<MouseScript> m_mouse;
};

TEST_F(KeyWait, WithoutTheMouseTheKeysComeInOrderAndTheWaitBlocks) {
    MouseScript mouse(term);
    install_mouse_driver(&mouse); // installed, but MOUSESTAT answers false: never asked
    keys({'a', key::enter, 0xE4, key::shift_tab});
    for (int expected : std::initializer_list<int>{'a', key::enter, 0xE4, key::shift_tab})
        EXPECT_EQ(GETINKEY(), expected);
    EXPECT_THROW(GETINKEY(), ProgramEnd) << "waits on the terminal, which has nothing more";
    EXPECT_EQ(mouse.status_calls(), 0);
}

// What a press and release gives, sample by sample (buttons, row, column, and units within the cell).
TEST_F(KeyWait, ClicksBecomeKeys) {
    struct Moment {
        int buttons, row, col, dx = 0, dy = 0;
    };
    const struct {
        const char* what;
        std::vector<Moment> moments;
        int key;
    } cases[] = {
        {"left, same cell", {{1, 3, 10}, {0, 3, 10}}, key::enter},
        {"left, moving within the cell", {{1, 3, 10, 1, 1}, {1, 3, 10, 7, 7}, {0, 3, 10, 4, 0}}, key::enter},
        {"left, released in another cell", {{1, 3, 10}, {1, 3, 11}, {0, 3, 11}}, end_key},
        {"left, out and back", {{1, 3, 10}, {1, 4, 10}, {1, 3, 10}, {0, 3, 10}}, key::enter},
        {"left, then right as well", {{1, 3, 10}, {3, 3, 10}, {1, 3, 10}, {0, 3, 10}}, key::esc},
        {"right, then left as well", {{2, 3, 10}, {3, 3, 10}, {0, 3, 10}}, key::esc},
        {"both seen only outside the cell", {{1, 3, 10}, {3, 4, 10}, {1, 3, 10}, {0, 3, 10}}, key::enter},
        {"right", {{2, 3, 10}, {0, 3, 10}}, key::enter},
        {"middle", {{4, 3, 10}, {0, 3, 10}}, end_key},
        {"left and middle", {{1, 3, 10}, {5, 3, 10}, {0, 3, 10}}, end_key},
        {"no button", {{0, 3, 10}}, end_key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        MouseScript& mouse = mouse_on();
        for (const Moment& m : c.moments) mouse.moment(m.buttons, m.row, m.col, m.dx, m.dy);
        EXPECT_EQ(GETINKEY(), c.key);
        mouse_off();
    }
}

TEST_F(KeyWait, AKeyTypedWhileNoButtonIsHeldComesBeforeTheMouse) {
    MouseScript& mouse = mouse_on();
    mouse.moment(1, 3, 10);
    mouse.moment(0, 3, 10);
    keys({'a', 'b'});
    EXPECT_EQ(GETINKEY(), 'a');
    EXPECT_EQ(GETINKEY(), 'b');
    EXPECT_EQ(mouse.status_calls(), 0);
    EXPECT_EQ(GETINKEY(), key::enter);
}

// A left click moves the read to the field clicked; a right click, or a click on no field, acts as Enter.
TEST_F(KeyWait, ALeftClickMovesTheReadToTheFieldClicked) {
    const struct {
        const char* what;
        int buttons, row, col;
        std::vector<std::string> entries;
    } cases[] = {
        {"left on C", 1, 7, 12, {"A:2", "C:5"}},
        {"left on the first cell of B", 1, 5, 10, {"A:2", "B:5"}},
        {"left on the last cell of C", 1, 7, 13, {"A:2", "C:5"}},
        {"left behind C", 1, 7, 14, {"A:2", "A:5"}},
        {"left on A itself", 1, 3, 11, {"A:2", "A:5"}},
        {"right on C", 2, 7, 12, {"A:2", "B:5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        MouseScript& mouse = mouse_on(key::esc);
        mouse.moment(c.buttons, c.row, c.col);
        mouse.moment(0, c.row, c.col);
        std::vector<std::string> entries;
        const Value fields = list({field("A", Value("abcd"), 3, 10, "", {}, recorder(entries)),
                                   field("B", Value("abcd"), 5, 10, "", {}, recorder(entries)),
                                   field("C", Value("abcd"), 7, 10, "", {}, recorder(entries))});
        ASSERT_TRUE(read(fields));
        EXPECT_EQ(entries, c.entries);
        mouse_off();
    }
}

TEST_F(KeyWait, AClickOnlyCountsForTheEnterItMade) {
    MouseScript& mouse = mouse_on(key::esc);
    mouse.moment(1, 7, 12); // a left click on C ends A
    mouse.moment(0, 7, 12);
    std::vector<std::string> entries;
    const Value fields = list({field("A", Value("abcd"), 3, 10, "", {}, recorder(entries)),
                               field("B", Value("abcd"), 5, 10, "", {}, recorder(entries)),
                               field("C", Value("abcd"), 7, 10, "", {}, recorder(entries))});
    keys({key::up, key::enter}); // typed: taken first, before the mouse is looked at
    ASSERT_TRUE(read(fields));
    EXPECT_EQ(entries, (std::vector<std::string>{"A:2", "A:2", "B:5", "C:5"}))
        << "Up bounced back to A, the typed Enter went on to B, the click on C went there";
}

// On a terminal the driver sees the mouse as the console last took it in; a press and its release that
// are in the terminal together (a tap) must both reach it, so the click is not lost.
TEST_F(KeyWait, APressAndReleaseTakenInTogetherAreAClickOnTheTerminal) {
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    ASSERT_TRUE(call_extension(MOUSEINIT).logical());
    term->push_mouse({1, 7, 12});
    term->push_mouse({0, 7, 12});
    term->push_key(key::esc); // typed after the click: it ends the read on C
    std::vector<std::string> entries;
    const Value fields = list({field("A", Value("abcd"), 3, 10, "", {}, recorder(entries)),
                               field("B", Value("abcd"), 5, 10, "", {}, recorder(entries)),
                               field("C", Value("abcd"), 7, 10, "", {}, recorder(entries))});
    ASSERT_TRUE(read(fields));
    EXPECT_EQ(entries, (std::vector<std::string>{"A:2", "C:5"}));
    mouse_off();
}

// A press dragged to another cell and released there, all in the terminal at once, is no click.
TEST_F(KeyWait, ADragTakenInAtOnceIsNoClickOnTheTerminal) {
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    ASSERT_TRUE(call_extension(MOUSEINIT).logical());
    term->push_mouse({1, 7, 11});
    term->push_mouse({1, 7, 12});
    term->push_mouse({0, 7, 12});
    term->push_key('x');
    EXPECT_EQ(GETINKEY(), 'x');
    mouse_off();
}

// With the reporting on but the pointer hidden, the key wait never looks at the mouse: its reports do not
// hold back the keys typed after them.
TEST_F(KeyWait, ReportsTheDriverNeverLooksAtDoNotHoldBackKeys) {
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    ASSERT_TRUE(call_extension(MOUSEINIT).logical());
    call_extension(MOUSEHIDE);
    for (int i = 0; i < 5; ++i) term->push_mouse({i % 2, 7, 12});
    term->push_key('a');
    term->push_mouse({1, 3, 3});
    term->push_key('b');
    EXPECT_EQ(GETINKEY(), 'a');
    EXPECT_EQ(GETINKEY(), 'b');
    EXPECT_THROW(GETINKEY(), ProgramEnd) << "nothing more";
    mouse_off();
}

TEST_F(KeyWait, InsCurSwitchesInsertModeWithTheCursorShape) {
    INS_CUR();
    EXPECT_TRUE(READINSERT().logical());
    EXPECT_EQ(SETCURSOR(), cursor_underline);
    INS_CUR();
    EXPECT_FALSE(READINSERT().logical());
    EXPECT_EQ(SETCURSOR(), cursor_block);
}

} // namespace
} // namespace zarviko::testing
