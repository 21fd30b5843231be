// The limits the settings are checked against, where the settings sheet and the start of
// polling both check them.
#pragma once

#include <string>
#include <vector>

struct IntRange {
    int low;
    int high;
};

inline constexpr IntRange kIntervalRange{1, 3600};
inline constexpr IntRange kMaxPagesRange{1, 1500};
inline constexpr IntRange kDpiRange{20, 9999};
inline constexpr IntRange kMaxWidthRange{100, 32767};
inline constexpr IntRange kMaxHeightRange{100, 65535};

constexpr bool InRange(int value, IntRange range) {
    return value >= range.low && value <= range.high;
}

// Whether two of the non-empty texts are equal (ignoreCase: ASCII letters in any case).
bool HasDuplicateEntry(const std::vector<std::string>& texts, bool ignoreCase);
