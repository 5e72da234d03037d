// Numbers keep '.' for the point under a locale whose numbers use ',': the terminal set-up may take the
// user's locale, and a Portuguese user's numbers must read and show as everyone else's.

#include "memory_console.hpp"
#include "runtime/get/get.hpp"
#include "runtime/get/transform.hpp"
#include "runtime/memvars.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/text_ops.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdlib.h> // setenv, mkdtemp
#include <string>

namespace zarviko {
namespace {

namespace fs = std::filesystem;

// A pt_BR locale built for these tests in a folder of their own, so that the machine's installed
// locales do not matter; empty when localedef cannot build one here.
class CommaDecimalLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string folder = (fs::temp_directory_path() / "zarviko-locale-XXXXXX").string();
        if (!::mkdtemp(folder.data())) return;
        s_folder = folder;
        const fs::path locale = s_folder / "pt_BR.UTF-8";
        const std::string command = "localedef -i pt_BR -f UTF-8 '" + locale.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0 && fs::exists(locale / "LC_NUMERIC")) s_locale = locale;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (!s_folder.empty()) fs::remove_all(s_folder, ignored);
    }

    void SetUp() override {
        if (s_locale.empty()) GTEST_SKIP() << "localedef could not build a pt_BR.UTF-8 locale here";
        m_kept = std::setlocale(LC_ALL, nullptr);
        if (const char* path = std::getenv("LOCPATH")) m_kept_path = path;
        // The C library looks for locales in LOCPATH before its own folder.
        ::setenv("LOCPATH", s_folder.c_str(), 1);
        m_path_set = true;
        m_set = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
        if (!m_set) GTEST_SKIP() << "the C library does not load the locale built in " << s_folder;
        if (std::string(std::localeconv()->decimal_point) != ",")
            GTEST_SKIP() << "the locale built here has no decimal comma";
        testing::fresh_memory_console();
    }
    void TearDown() override {
        if (m_set) std::setlocale(LC_ALL, m_kept.c_str());
        if (!m_path_set) return;
        if (m_kept_path)
            ::setenv("LOCPATH", m_kept_path->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }

    static inline fs::path s_folder, s_locale;
    std::string m_kept;
    std::optional<std::string> m_kept_path;
    bool m_set = false, m_path_set = false;
};

TEST_F(CommaDecimalLocale, StrAndTransformShowAPoint) {
    EXPECT_EQ(STR(1.5), "      1.50");
    EXPECT_EQ(STR(-3.25, 8, 3), "  -3.250");
    EXPECT_EQ(TRANSFORM(Value(1234.5), "9,999.99"), "1,234.50");
    EXPECT_EQ(TRANSFORM(Value(0.25), ""), "      0.25");
}

TEST_F(CommaDecimalLocale, ValReadsAPointAndStopsAtAComma) {
    EXPECT_EQ(VAL("2.5"), 2.5);
    EXPECT_EQ(VAL("  -0.125"), -0.125);
    EXPECT_EQ(VAL("2,5"), 2);
}

TEST_F(CommaDecimalLocale, ANumericFieldShowsAndAssignsWithAPoint) {
    declare_private("N", Value(1.5));
    SETPOS(5, 10);
    const auto field = internal::GET(Value(), "n", Value("999.99")).as<Get>();
    field->Display();
    EXPECT_EQ(field->Buffer(), "  1.50");
    field->SetFocus();
    EXPECT_EQ(field->Buffer(), "  1.50");
    for (char c : {'1', '2'}) field->Overstrike(c);
    field->ToDecPos();
    field->Overstrike('7');
    EXPECT_EQ(field->Buffer(), " 12.7 ");
    field->Assign();
    EXPECT_DOUBLE_EQ(find_variable("N")->number(), 12.7);

    declare_private("M", Value(2.25));
    const auto plain = internal::GET(Value(), "m").as<Get>();
    plain->SetFocus();
    EXPECT_EQ(plain->Buffer(), "      2.25") << "no picture: the form STR gives";
    plain->Assign();
    EXPECT_DOUBLE_EQ(find_variable("M")->number(), 2.25);
}

} // namespace
} // namespace zarviko
