// Locales of the C library made for a test: a number format of our choosing, compiled by
// localedef into a private folder that LOCPATH names while the object lives. The test then
// never depends on which locales the machine has installed.
#pragma once

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFolder.h"
#include "platform/ChildProcess.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

class GeneratedLocales {
public:
    GeneratedLocales() = default;
    ~GeneratedLocales() {
        if (locpathSet_) {
            unsetenv("LOCPATH");
        }
    }
    GeneratedLocales(const GeneratedLocales&) = delete;
    GeneratedLocales& operator=(const GeneratedLocales&) = delete;

    // A locale named name whose numbers use the given decimal point and thousands separator,
    // grouped by three, with the dates and times of the system's locale source timeFrom.
    // Returns the name, or empty when localedef is missing or fails.
    std::string Make(const std::string& name, char decimalPoint, char thousandsSep,
                     const std::string& timeFrom = "POSIX") {
        if (platform::FindProgram("localedef").empty()) {
            return {};
        }
        std::filesystem::path source = dir_ / (name + ".src");
        {
            std::ofstream out(source);
            out << "comment_char %\nescape_char /\n";
            out << "LC_TIME\ncopy \"" << timeFrom << "\"\nEND LC_TIME\n";
            for (const char* category :
                 {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
                out << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
            }
            char point[16];
            char sep[16];
            snprintf(point, sizeof point, "<U%04X>", static_cast<unsigned>(decimalPoint));
            snprintf(sep, sizeof sep, "<U%04X>", static_cast<unsigned>(thousandsSep));
            out << "LC_NUMERIC\ndecimal_point \"" << point << "\"\nthousands_sep \"" << sep
                << "\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        }
        // localedef must not look for its inputs in our folder.
        unsetenv("LOCPATH");
        platform::ChildResult r =
            platform::RunChild({"localedef", "-c", "-i", source.string(), "-f", "ANSI_X3.4-1968",
                                (dir_ / name).string()});
        setenv("LOCPATH", dir_.path().c_str(), 1);
        locpathSet_ = true;
        if (!r.started) {
            return {};
        }
        locale_t loc = New(LC_ALL_MASK, name);
        if (loc == static_cast<locale_t>(0)) {
            return {};
        }
        freelocale(loc);
        return name;
    }

    // Runs f with leak checking off: while LOCPATH is set, the C library's newlocale keeps
    // the list of locale folders it builds for good, which is not our leak.
    template <class F>
    static auto Quiet(F f) {
#if defined(__SANITIZE_ADDRESS__)
        struct Off {
            Off() { __lsan_disable(); }
            ~Off() { __lsan_enable(); }
        } off;
#endif
        return f();
    }

    static locale_t New(int mask, const std::string& name) {
        return Quiet([&] { return newlocale(mask, name.c_str(), static_cast<locale_t>(0)); });
    }

private:
    TestFolder dir_;
    bool locpathSet_ = false;
};
