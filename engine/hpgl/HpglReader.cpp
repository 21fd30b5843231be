#include "engine/hpgl/HpglReader.h"

#include <cstdio>

#include "platform/ReportSink.h"

namespace {

constexpr int kEsc = 27;

void ReportProgress(HpglState& s) {
    const std::int64_t p = s.input.Position();
    if (s.progress != nullptr) {
        s.progress->SetRawProgress(static_cast<int>(p * 100 / s.input.Size()));
    }
    s.progressNext = (p / s.progressStep + 1) * s.progressStep;
}

inline int ReadByte(HpglState& s) {
    int c = s.input.Read();
    if (s.progressStep > 0 && s.input.Position() >= s.progressNext) {
        ReportProgress(s);
    }
    return c;
}

bool IsTerminator(int c) {
    return c == ';' || c == '\n' || c == '\r';
}

}  // namespace

void HpglWarning(HpglState& s, const char* text) {
    ++s.warningCount;
    if (s.warnings.size() < HpglState::kMaxWarnings) {
        s.warnings.emplace_back(text);
    }
}

void HpglError(HpglState& s, const char* text) {
    ++s.errors;
    if (s.echoErrors) {
        std::fprintf(stderr, "ZIDO ERROR: %s\n", text);
    }
}

int HpglDetectStream(HpglState& s) {
    s.lookahead = 0;
    s.nothingFound = false;
    const std::int64_t size = s.input.Size();
    s.progressStep = (s.progress != nullptr && size > 100) ? size / 100 : 0;
    s.progressNext = s.progressStep;

    int c = s.input.Read();
    if (c == kEsc) {
        int prev = c, last = c;
        for (;;) {
            c = s.input.Read();
            if (c < 0) {
                break;
            }
            if (prev == 'I' && c == 'N') {
                return 0;
            }
            prev = last = c;
        }
        s.input.Rewind();
        if (last == ';') {
            s.nothingFound = true;
            HpglWarning(s, "Nothing found, not an HPGL file");
            return 0;
        }
        c = s.input.Read();
    } else if (c == ';') {
        return 0;
    }
    int prev = -1;
    while (c >= 0) {
        if (c == ';' || (prev == 'I' && c == 'N')) {
            return 0;
        }
        prev = c;
        c = s.input.Read();
    }
    s.nothingFound = true;
    HpglWarning(s, "Nothing found, not an HPGL file");
    s.input.Rewind();
    return 0;
}

int HpglGetc(HpglState& s) {
    int c = ReadByte(s);
    if (c != kEsc) {
        return c;
    }
    for (;;) {
        // ESC: the byte after it, the command byte and the command's parameters.
        if (ReadByte(s) < 0) {
            return -1;
        }
        int cmd = ReadByte(s);
        switch (cmd) {
            case -1:
                return -1;
            case '(':
            case ')':
            case 'B':
            case 'E':
            case 'J':
            case 'K':
            case 'L':
            case 'O':
            case 'R':
            case 'Y':
            case 'Z':
                break;
            case '-':
                ReadByte(s);
                ReadByte(s);
                break;
            case '@':
            case 'H':
            case 'I':
            case 'M':
            case 'N':
                // Up to and including ":", or the end of the file.
                for (int b = ReadByte(s); b >= 0 && b != ':'; b = ReadByte(s)) {
                }
                break;
            default:
                HpglWarning(s, "Illegal escape sequence.");
                break;
        }
        do {
            c = ReadByte(s);
        } while (IsTerminator(c));
        if (c != kEsc) {
            return c;
        }
    }
}

int HpglNextChar(HpglState& s) {
    if (s.lookahead == -1) {
        s.lookahead = HpglGetc(s);
    }
    const int c = s.lookahead;
    if (c != -1) {
        s.lookahead = HpglGetc(s);
    }
    return c;
}

void HpglSkipSeparators(HpglState& s) {
    for (;;) {
        const int c = s.lookahead;
        if (c == '\r' || c == '\n' || c == ' ' || c == '!' || c == ',') {
            HpglNextChar(s);
        } else {
            return;
        }
    }
}

void HpglSkipTerminators(HpglState& s) {
    while (IsTerminator(s.lookahead)) {
        HpglNextChar(s);
        HpglSkipSeparators(s);
    }
}

bool HpglDigitAhead(HpglState& s) {
    while (s.lookahead == '\r' || s.lookahead == '\n' || s.lookahead == '!') {
        HpglNextChar(s);
    }
    return HpglIsDigit(s.lookahead);
}

bool HpglNumberAhead(HpglState& s) {
    if (HpglDigitAhead(s)) {
        return true;
    }
    const int c = s.lookahead;
    return c == '+' || c == '-' || c == '.';
}

int HpglParseNumber(HpglState& s, HpglFixed* out) {
    bool negative = false;
    if (s.lookahead == '+' || s.lookahead == '-') {
        negative = s.lookahead == '-';
        HpglNextChar(s);
    }
    if (!HpglDigitAhead(s) && s.lookahead != '.') {
        HpglWarning(s, "Number expected.");
        return 0;
    }
    HpglFixed value = 0;
    int digits = 0;
    while (digits < 6 && HpglDigitAhead(s)) {
        const int d = HpglNextChar(s) - '0';
        value = value * 10 + d;
        ++digits;
        if (digits == 1 && d == 0 && s.lookahead == '\r') {
            s.lookahead = '.';  // "0<CR>5" is 0.5
        }
    }
    if (digits == 6 && HpglDigitAhead(s)) {
        HpglWarning(s, "Number out of range.");
        return 0;
    }
    int decimals = 0;
    if (s.lookahead == '.') {
        while (s.lookahead == '.') {
            HpglNextChar(s);
        }
        while (decimals < 3 && HpglDigitAhead(s)) {
            value = value * 10 + (HpglNextChar(s) - '0');
            ++decimals;
        }
        if (HpglDigitAhead(s)) {
            HpglWarning(s, "Extra decimal places skipped.");
            while (HpglDigitAhead(s)) {
                HpglNextChar(s);
            }
        }
    }
    HpglSkipSeparators(s);
    if (negative) {
        value = -value;
    }
    static constexpr HpglFixed kScale[4] = {1000, 100, 10, 1};
    *out = value * kScale[decimals];
    return 1;
}

int HpglParseWhole(HpglState& s, HpglFixed* out) {
    HpglFixed v = 0;
    if (!HpglParseNumber(s, &v)) {
        return 0;
    }
    if (v % 1000 != 0) {
        v = v / 1000 * 1000;
        if (v < 0) {
            v -= 1000;
        }
    }
    *out = v;
    return 1;
}

int HpglParseCoordPair(HpglState& s, HpglPoint* out) {
    HpglPoint p;
    if (!HpglParseNumber(s, &p.x)) {
        return 0;
    }
    HpglSkipSeparators(s);
    if (!HpglNumberAhead(s)) {
        HpglWarning(s, "Uneven number of coordinates.");
        return 0;
    }
    if (!HpglParseNumber(s, &p.y)) {
        return 0;
    }
    *out = p;
    return 1;
}

void HpglEndCommand(HpglState& s) {
    if (IsTerminator(s.lookahead)) {
        HpglSkipTerminators(s);
        return;
    }
    if (!HpglIsLetter(s.lookahead) && s.lookahead != -1) {
        HpglWarning(s, "Extra parameters ignored");
        while (!IsTerminator(s.lookahead) && !HpglIsLetter(s.lookahead) && s.lookahead != -1) {
            HpglNextChar(s);
        }
        HpglSkipTerminators(s);
    }
}
