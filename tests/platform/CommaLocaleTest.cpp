// Reals written to and read from profile files do not follow the process locale: a GUI
// toolkit may install a locale with a decimal comma, and the files must still hold "1.5".
#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <clocale>
#include <locale>

#include "TestFolder.h"
#include "platform/ChildProcess.h"
#include "platform/Profile.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define PLM_LSAN_DISABLE() __lsan_disable()
#define PLM_LSAN_ENABLE() __lsan_enable()
#else
#define PLM_LSAN_DISABLE()
#define PLM_LSAN_ENABLE()
#endif

using namespace platform;

namespace {

struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Puts in force a C locale whose decimal point is a comma: an installed one, else one generated
// from the system's locale sources into a private folder. Empty when neither is possible.
class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (Try(name)) {
                return;
            }
        }
        if (FindProgram("localedef").empty() ||
            !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
            return;
        }
        ChildResult r = RunChild(
            {"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", (dir_ / "de_DE.UTF-8").string()});
        if (!r.started) {
            return;
        }
        setenv("LOCPATH", dir_.path().c_str(), 1);
        locpathSet_ = true;
        Try("de_DE.UTF-8");
    }
    ~CommaLocale() {
        if (locale_ != static_cast<locale_t>(0)) {
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(locale_);
        }
        if (locpathSet_) {
            unsetenv("LOCPATH");
        }
    }
    const std::string& name() const { return name_; }

private:
    // The locale goes in force for this thread only (what printf and strtod consult).
    bool Try(const char* name) {
        // The C library keeps the LOCPATH list it builds here for good; not our leak.
        PLM_LSAN_DISABLE();
        locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        PLM_LSAN_ENABLE();
        if (loc == static_cast<locale_t>(0)) {
            return false;
        }
        uselocale(loc);
        if (localeconv()->decimal_point[0] != ',') {
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(loc);
            return false;
        }
        locale_ = loc;
        name_ = name;
        return true;
    }
    TestFolder dir_;
    std::string name_;
    locale_t locale_ = static_cast<locale_t>(0);
    bool locpathSet_ = false;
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
    CommaLocale comma;
    if (comma.name().empty()) {
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be generated";
    }
    // The locale is really in force for the C library.
    char buf[32];
    snprintf(buf, sizeof buf, "%f", 1.5);
    ASSERT_STREQ(buf, "1,500000");
    ASSERT_DOUBLE_EQ(strtod("1.5", nullptr), 1.0);

    TestFolder dir;
    RoundTrip(dir / "c.ini");
}

}  // namespace
