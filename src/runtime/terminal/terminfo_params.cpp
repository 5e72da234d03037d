/*
 * Expands a capability by running its pattern as a small stack program. The main loop copies plain
 * bytes to the result and hands each %-sequence to a dispatcher, which moves numbers between the
 * parameters, the variables and the stack, or prints one. Conditions keep no record between
 * sequences: a branch not taken is passed over by moving the reading position forward. An
 * Expansion serves one run, since nothing resets its position, stack or output.
 */
#include "runtime/terminal/terminfo_params.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace zarviko::terminfo {
namespace {

constexpr std::size_t stack_depth = 20;
constexpr std::size_t longest_result = 8192; // far beyond any real sequence
// Caps both width and precision, which is what lets format() use a fixed buffer.
constexpr int widest_field = 256;

class Expansion {
public:
    Expansion(std::string_view pattern, std::initializer_list<int> params, StaticVariables& statics)
        : p_(pattern), statics_(statics) {
        std::size_t i = 0;
        for (const int v : params)
            if (i < params_.size()) params_[i++] = v;
        // A pattern that names no parameter (as termcap's did) finds the first two on the stack, the first
        // on top, as libtinfo gives them.
        if (pattern.find("%p") == std::string_view::npos) {
            // Pushed second parameter first, so that with 5 and 7 the pattern "%d;%d" pops 5, then
            // 7, and gives "5;7".
            push(params_[1]);
            push(params_[0]);
        }
    }

    std::string run() {
        while (at_ < p_.size() && out_.size() < longest_result) {
            const char c = p_[at_++];
            if (c != '%') {
                out_ += c;
                continue;
            }
            if (at_ >= p_.size()) break;
            step();
        }
        // The loop checks the length only between steps, and one formatted number can add many
        // bytes, so the result may have run past the limit.
        if (out_.size() > longest_result) out_.resize(longest_result);
        return out_;
    }

private:
    std::string_view p_;
    std::size_t at_ = 0;
    std::string out_;
    std::array<int, 9> params_{};
    std::array<int, 26> dynamic_{};
    StaticVariables& statics_;
    std::array<int, stack_depth> stack_{};
    std::size_t depth_ = 0;
    bool incremented_ = false;

    void push(int v) {
        // A push onto a full stack is dropped and the values already there stay.
        if (depth_ < stack_depth) stack_[depth_++] = v;
    }
    // An empty stack gives 0, so an operator or a %d with too few values still works on defined
    // numbers.
    int pop() { return depth_ == 0 ? 0 : stack_[--depth_]; }

    bool more() const { return at_ < p_.size(); }
    // At the pattern's end this gives '\0' and does not move; %p, %P and %g match it against no
    // digit or letter, so a cut-off sequence does nothing.
    char next() { return more() ? p_[at_++] : '\0'; }

    // One %-sequence, the '%' already taken.
    void step() {
        const char c = next();
        switch (c) {
        case '%':
            out_ += '%';
            return;
        case 'c': {
            const int v = pop();
            out_ += v == 0 ? '\x80' : static_cast<char>(v); // a NUL would end the string
            return;
        }
        case 's':
        case 'l':
            pop(); // only numbers are given: no string to show or measure
            if (c == 'l') push(0);
            return;
        case 'p': {
            const char d = next();
            if (d >= '1' && d <= '9') push(params_[static_cast<std::size_t>(d - '1')]);
            return;
        }
        case 'P': {
            const char v = next();
            if (v >= 'a' && v <= 'z')
                dynamic_[static_cast<std::size_t>(v - 'a')] = pop();
            else if (v >= 'A' && v <= 'Z')
                statics_[static_cast<std::size_t>(v - 'A')] = pop();
            return;
        }
        case 'g': {
            const char v = next();
            if (v >= 'a' && v <= 'z')
                push(dynamic_[static_cast<std::size_t>(v - 'a')]);
            else if (v >= 'A' && v <= 'Z')
                push(statics_[static_cast<std::size_t>(v - 'A')]);
            return;
        }
        case '\'': {
            const char ch = next();
            push(static_cast<unsigned char>(ch));
            // The closing quote is taken only if it is there; any other character is left to be
            // read as the pattern's next one.
            if (more() && p_[at_] == '\'') ++at_;
            return;
        }
        case '{': {
            unsigned v = 0; // wraps as an int would, defined
            while (more() && p_[at_] >= '0' && p_[at_] <= '9')
                v = v * 10 + static_cast<unsigned>(p_[at_++] - '0');
            if (more()) ++at_; // the closing brace
            push(static_cast<int>(v));
            return;
        }
        case 'i':
            // Turns places counted from 0 into places counted from 1: row 4, column 9 are sent as
            // 5 and 10. Later uses of %i change nothing, and only parameters pushed after it show
            // the change.
            if (!incremented_) {
                ++params_[0];
                ++params_[1];
                incremented_ = true;
            }
            return;
        case '+':
        case '-':
        case '*':
        case '/':
        case 'm':
        case '&':
        case '|':
        case '^':
        case '=':
        case '>':
        case '<':
        case 'A':
        case 'O':
            binary(c);
            return;
        case '!':
            push(pop() == 0 ? 1 : 0);
            return;
        case '~':
            push(~pop());
            return;
        case '?':
        case ';':
            return;
        case 't':
            // A true condition just runs on into its part. A false one resumes after %e, where a
            // further condition with its own %t may follow, which is how else-if chains work.
            if (pop() == 0) skip(true);
            return;
        case 'e':
            // Running into %e means the part before it was taken, so everything up to %; is passed
            // over, further %e parts included.
            skip(false); // the part taken ends here
            return;
        default:
            // The character belongs to the format, as the 5 of %5d, and is put back for format()
            // to read. step() runs only with a character left, so there is one to give back.
            --at_;
            format();
            return;
        }
    }

    void binary(char op) {
        // The right operand was pushed last and comes off first: %{7}%{2}%- gives 7 - 2 = 5.
        const int b = pop();
        const int a = pop();
        // Sums, differences and products are made unsigned so that overflow wraps; in signed
        // arithmetic it would be undefined.
        const auto ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
        int r = 0;
        switch (op) {
        case '+':
            r = static_cast<int>(ua + ub);
            break;
        case '-':
            r = static_cast<int>(ua - ub);
            break;
        case '*':
            r = static_cast<int>(ua * ub);
            break;
        case '/':
            // Besides division by zero, the lowest int divided by -1 has no int result and can
            // trap, so both give 0; the remainder has the same guard.
            r = b == 0 || (a == -2147483647 - 1 && b == -1) ? 0 : a / b;
            break;
        case 'm':
            r = b == 0 || (a == -2147483647 - 1 && b == -1) ? 0 : a % b;
            break;
        case '&':
            r = a & b;
            break;
        case '|':
            r = a | b;
            break;
        case '^':
            r = a ^ b;
            break;
        case '=':
            r = a == b;
            break;
        case '>':
            r = a > b;
            break;
        case '<':
            r = a < b;
            break;
        case 'A':
            r = a != 0 && b != 0;
            break;
        case 'O':
            r = a != 0 || b != 0;
            break;
        default:
            break;
        }
        push(r);
    }

    // Passes over the part of a condition not taken: to just after this level's %e (when a condition
    // failed) or its %;.
    void skip(bool to_else) {
        // Counts the conditions opened inside the passed-over part, so that their %e and %; are
        // not taken for this level's. In "a%?%p1%tb%ec%;%ed%;" a failed condition resumes at d,
        // not at c. With no match, reading ends with the pattern.
        int level = 0;
        while (more()) {
            if (p_[at_++] != '%' || !more()) continue;
            const char c = p_[at_++];
            if (c == '\'') { // a character constant may be any character, '%' too
                if (more()) ++at_;
                if (more() && p_[at_] == '\'') ++at_;
            } else if (c == '?') {
                ++level;
            } else if (c == ';') {
                if (level == 0) return;
                --level;
            } else if (c == 'e' && level == 0 && to_else) {
                return;
            }
        }
    }

    // %[[:]flags][width[.precision]][doxXs], as printf's; anything else is passed over.
    void format() {
        std::string printf_format = "%";
        // The colon lets - and + be flags, as in %:-5d; without it step() takes them for
        // arithmetic.
        if (more() && p_[at_] == ':') ++at_;
        while (more() && std::strchr("-+# ", p_[at_]) != nullptr) printf_format += p_[at_++];
        const auto digits = [&] {
            int v = 0;
            while (more() && p_[at_] >= '0' && p_[at_] <= '9') {
                // Capped at each digit, so a long run of digits cannot overflow, yet all of them
                // are consumed: 99999 goes 9, 99, 256, 256, 256.
                v = std::min(v * 10 + (p_[at_] - '0'), widest_field);
                ++at_;
            }
            return v;
        };
        // digits() loses a leading zero, so the zero-padding flag is added first: %02d gives "%0",
        // then the width 2.
        if (more() && p_[at_] == '0') printf_format += '0';
        const int width = digits();
        if (width > 0) printf_format += std::to_string(width);
        if (more() && p_[at_] == '.') {
            ++at_;
            printf_format += '.';
            printf_format += std::to_string(digits());
        }
        const char conv = next();
        if (conv == 's') {
            pop();
            return;
        }
        // An unknown conversion leaves the stack as it was, since nothing has been popped yet.
        if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X') return;
        if (conv == 'd' && printf_format.size() == 1) {
            // A plain %d, nearly every one a terminal's sequences have: the number as it is.
            char number[12];
            // The longest 32-bit number, -2147483648, has 11 characters, so the conversion cannot
            // run out of room.
            out_.append(number, std::to_chars(number, number + sizeof number, pop()).ptr);
            return;
        }
        printf_format += conv;
        char buf[widest_field * 2 + 32];
        const int n = std::snprintf(buf, sizeof buf, printf_format.c_str(), pop());
        // snprintf returns the length it wanted, not what it stored, so the count is held to the
        // buffer less its closing NUL.
        if (n > 0) out_.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
    }
};

} // namespace

std::string expand(std::string_view pattern, std::initializer_list<int> params, StaticVariables* statics) {
    // Zeroed for each call, so without a caller's set %PA to %PZ last for this expansion only.
    // Declared before the Expansion, which keeps a reference to it.
    StaticVariables own{};
    Expansion e(pattern, params, statics != nullptr ? *statics : own);
    return e.run();
}

} // namespace zarviko::terminfo
