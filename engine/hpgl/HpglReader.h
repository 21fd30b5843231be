// The HPGL reader: start-of-file detection, the character reader that drops device-control
// escape sequences and reports progress, number parsers, mnemonic lookup, the command loop
// and the end-of-command rules.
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
int HpglReadMnemonic(HpglState& s);
void HpglEndCommand(HpglState& s);
void HpglCommandLoop(HpglState& s);

// Warnings are kept in the state only; errors also go to the standard error stream.
void HpglWarning(HpglState& s, const char* text);
void HpglError(HpglState& s, const char* text);

inline bool HpglIsLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool HpglIsDigit(int c) {
    return c >= '0' && c <= '9';
}

// Handler slots of the mnemonic table.
enum HpglSlot {
    kHpglSkip = 0,
    kHpglRefuse,
    kHpglAA,
    kHpglAR,
    kHpglCI,
    kHpglDF,
    kHpglDI,
    kHpglDT,
    kHpglEA,
    kHpglEP,
    kHpglER,
    kHpglEW,
    kHpglFP,
    kHpglFT,
    kHpglIN,
    kHpglIP,
    kHpglIR,
    kHpglIW,
    kHpglLB,
    kHpglLT,
    kHpglPA,
    kHpglPD,
    kHpglPE,
    kHpglPG,
    kHpglPM,
    kHpglPR,
    kHpglPS,
    kHpglPU,
    kHpglPW,
    kHpglRA,
    kHpglRO,
    kHpglRR,
    kHpglSC,
    kHpglSI,
    kHpglSM,
    kHpglSP,
    kHpglTL,
    kHpglWG,
    kHpglXT,
    kHpglYT,
    kHpglSlotCount
};

// The slot of a mnemonic ("PA"), -1 when it is not in the table.
int HpglMnemonicSlot(char first, char second);
