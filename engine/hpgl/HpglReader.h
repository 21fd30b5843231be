// The HPGL reader: start-of-file detection, the character reader that drops device-control
// escape sequences and reports progress, number parsers and the end-of-command rules. The
// commands themselves are read by the command table (HpglCommandTable.h).
#pragma once

#include "engine/hpgl/HpglState.h"

// Detection on an attached input: positions the stream behind the first ";" or "IN".
// Returns 0 (also when no HPGL was found: the whole file is then interpreted).
int HpglDetectStream(HpglState& s);

int HpglGetc(HpglState& s);
int HpglNextChar(HpglState& s);
void HpglSkipSeparators(HpglState& s);
void HpglSkipTerminators(HpglState& s);
bool HpglDigitAhead(HpglState& s);
// A digit, "+", "-" or "." ahead.
bool HpglNumberAhead(HpglState& s);
int HpglParseNumber(HpglState& s, HpglFixed* out);
int HpglParseWhole(HpglState& s, HpglFixed* out);
int HpglParseCoordPair(HpglState& s, HpglPoint* out);
void HpglEndCommand(HpglState& s);

// Warnings are kept in the state only; errors also go to the standard error stream.
void HpglWarning(HpglState& s, const char* text);
void HpglError(HpglState& s, const char* text);

inline bool HpglIsLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool HpglIsDigit(int c) {
    return c >= '0' && c <= '9';
}
