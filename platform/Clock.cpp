#include "platform/Clock.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cstring>
#include <string_view>

namespace platform {
namespace {

// A time locale of our own, from the environment or by name; the process locale stays.
class TimeLocale {
public:
    explicit TimeLocale(const char* name) {
        loc_ = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (loc_ == static_cast<locale_t>(0)) {
            loc_ = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        }
    }
    ~TimeLocale() {
        if (loc_ != static_cast<locale_t>(0)) {
            ::freelocale(loc_);
        }
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    locale_t get() const { return loc_; }

private:
    locale_t loc_;
};

std::string Format(const char* fmt, const std::tm& tm, locale_t loc) {
    char buf[256];
    std::size_t n = ::strftime_l(buf, sizeof buf, fmt, &tm, loc);
    return std::string(buf, n);
}

// The long date: the locale's short date order, spelled out with the weekday and the month
// name, the way a long date reads in that order.
std::string LongDateFormat(locale_t loc) {
    std::string_view shortFmt = ::nl_langinfo_l(D_FMT, loc);
    std::size_t d = shortFmt.find_first_of("de");
    std::size_t m = shortFmt.find('m');
    std::size_t y = shortFmt.find_first_of("yY");
    if (shortFmt == "%m/%d/%y" || d == std::string_view::npos || m == std::string_view::npos ||
        y == std::string_view::npos) {
        return "%A, %B %-d, %Y";  // the C locale, and any order we cannot tell
    }
    if (y < m && m < d) {
        return "%Y %B %-d, %A";
    }
    if (d < m) {
        // "14.12.2026" reads "Montag, 14. Dezember 2026".
        bool dot = shortFmt.find('.') != std::string_view::npos;
        return dot ? "%A, %-d. %B %Y" : "%A %-d %B %Y";
    }
    return "%A, %B %-d, %Y";
}

// Inside the program text is UTF-8; a locale in another code set is converted.
std::string ToUtf8(const std::string& text, locale_t loc) {
    std::string_view codeset = ::nl_langinfo_l(CODESET, loc);
    bool ascii = true;
    for (unsigned char c : text) {
        ascii = ascii && c < 0x80;
    }
    if (ascii || codeset == "UTF-8") {
        return text;
    }
    iconv_t cd = ::iconv_open("UTF-8", std::string(codeset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    std::string in = text;
    std::string out(in.size() * 4, '\0');
    char* inp = in.data();
    std::size_t inLeft = in.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) {
        return text;
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string TimeStampIn(const char* localeName, std::time_t when) {
    TimeLocale loc(localeName);
    std::tm tm{};
    ::localtime_r(&when, &tm);
    std::string time = Format(::nl_langinfo_l(T_FMT, loc.get()), tm, loc.get());
    std::string date = Format(LongDateFormat(loc.get()).c_str(), tm, loc.get());
    return ToUtf8(time + " " + date, loc.get());
}

std::string TimeStamp(std::time_t when) {
    return TimeStampIn("", when);
}

std::string TimeStamp() {
    return TimeStamp(std::time(nullptr));
}

std::uint32_t TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
