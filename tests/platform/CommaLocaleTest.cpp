// Reals written to and read from profile files do not follow the process locale: a GUI
// toolkit may install a locale with a decimal comma, and the files must still hold "1.5".
#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <locale>

#include "GeneratedLocale.h"
#include "TestFolder.h"
#include "platform/Profile.h"

using namespace platform;

namespace {

struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

void RoundTrip(const std::filesystem::path& file) {
    const double values[] = {1.0, 0.5, -2.25, 1234.125, 25.4, 0.000001, 1e7};
    int n = 0;
    for (double v : values) {
        std::string key = "Real" + std::to_string(++n);
        ASSERT_TRUE(WriteProfileString(file, "Defaults", key, FormatIniReal(v)));
        std::string text = GetProfileString(file, "Defaults", key, "");
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        EXPECT_NE(text.find('.'), std::string::npos) << text;
        EXPECT_NEAR(ParseIniReal(text), v, 1e-6) << text;
    }
    // A file written elsewhere with "." reads the same.
    ASSERT_TRUE(WriteProfileString(file, "Defaults", "Scale1", " 2.500000 "));
    EXPECT_DOUBLE_EQ(ParseIniReal(GetProfileString(file, "Defaults", "Scale1", "")), 2.5);
}

TEST(CommaLocale, RealsRoundTripUnderCxxGlobalLocale) {
    TestFolder dir;
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    RoundTrip(dir / "cxx.ini");
    std::locale::global(old);
}

TEST(CommaLocale, RealsRoundTripUnderCLocale) {
    GeneratedLocales locales;
    std::string name = locales.Make("plm_COMMA", ',', '.');
    if (name.empty()) {
        GTEST_SKIP() << "localedef cannot make a locale with a decimal comma";
    }
    // In force for this thread: what printf and strtod consult.
    locale_t loc = GeneratedLocales::New(LC_ALL_MASK, name);
    ASSERT_NE(loc, static_cast<locale_t>(0));
    uselocale(loc);
    char buf[32];
    snprintf(buf, sizeof buf, "%f", 1.5);
    EXPECT_STREQ(buf, "1,500000");
    EXPECT_DOUBLE_EQ(strtod("1.5", nullptr), 1.0);

    TestFolder dir;
    RoundTrip(dir / "c.ini");
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(loc);
}

}  // namespace
