#include "engine/hpgl/HpglCommandTable.h"

#include <array>

#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglReader.h"

namespace {

constexpr HpglCommand kCommands[] = {
    {"", HpglSkipCommand},  // illegal commands
    {"AA", HpglCmdAA},
    {"AR", HpglCmdAR},
    {"CI", HpglCmdCI},
    {"DF", HpglCmdDF},
    {"DI", HpglCmdDI},
    {"DT", HpglCmdDT},
    {"EA", HpglCmdEA},
    {"EP", HpglCmdEP},
    {"ER", HpglCmdER},
    {"EW", HpglCmdEW},
    {"FP", HpglCmdFP},
    {"FT", HpglCmdFT},
    {"IN", HpglCmdIN},
    {"IP", HpglCmdIP},
    {"IR", HpglCmdIR},
    {"IW", HpglCmdIW},
    {"LB", HpglCmdLB},
    {"LT", HpglCmdLT},
    {"PA", HpglCmdPA},
    {"PD", HpglCmdPD},
    {"PE", HpglCmdPE},
    {"PG", HpglCmdPG},
    {"PM", HpglCmdPM},
    {"PR", HpglCmdPR},
    {"PS", HpglCmdPS},
    {"PU", HpglCmdPU},
    {"PW", HpglCmdPW},
    {"RA", HpglCmdRA},
    {"RO", HpglCmdRO},
    {"RR", HpglCmdRR},
    {"SC", HpglCmdSC},
    {"SI", HpglCmdSI},
    {"SM", HpglCmdSM},
    {"SP", HpglCmdSP},
    {"TL", HpglCmdTL},
    {"WG", HpglCmdWG},
    {"XT", HpglCmdXT},
    {"YT", HpglCmdYT},
    // Skipped: no effect on a drawing.
    {"BP", HpglSkipCommand},
    {"CA", HpglSkipCommand},
    {"CP", HpglSkipCommand},
    {"CS", HpglSkipCommand},
    {"DC", HpglSkipCommand},
    {"DP", HpglSkipCommand},
    {"DR", HpglSkipCommand},
    {"IM", HpglSkipCommand},
    {"SA", HpglSkipCommand},
    {"SL", HpglSkipCommand},
    {"SR", HpglSkipCommand},
    {"SS", HpglSkipCommand},
    {"UC", HpglSkipCommand},
    {"VS", HpglSkipCommand},
    // Refused: they need an answer from the plotter.
    {"OA", HpglRefuseCommand},
    {"OC", HpglRefuseCommand},
    {"OD", HpglRefuseCommand},
    {"OE", HpglRefuseCommand},
    {"OF", HpglRefuseCommand},
    {"OH", HpglRefuseCommand},
    {"OI", HpglRefuseCommand},
    {"OO", HpglRefuseCommand},
    {"OP", HpglRefuseCommand},
    {"OS", HpglRefuseCommand},
    {"OW", HpglRefuseCommand},
};

// The slots by first and second letter, and whether a first letter starts any mnemonic.
struct SlotTable {
    std::array<std::array<signed char, 26>, 26> slot{};
    std::array<bool, 26> hasList{};
};

constexpr SlotTable MakeSlots() {
    SlotTable t;
    for (auto& row : t.slot) {
        row.fill(-1);
    }
    for (std::size_t i = 1; i < std::size(kCommands); ++i) {
        const char* name = kCommands[i].mnemonic;
        t.slot[name[0] - 'A'][name[1] - 'A'] = static_cast<signed char>(i);
        t.hasList[name[0] - 'A'] = true;
    }
    return t;
}

static_assert(std::size(kCommands) <= 127, "slots are kept in a signed char");
constexpr SlotTable kSlots = MakeSlots();

}  // namespace

std::span<const HpglCommand> HpglCommands() {
    return kCommands;
}

int HpglMnemonicSlot(char first, char second) {
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z') {
        return -1;
    }
    return kSlots.slot[first - 'A'][second - 'A'];
}

int HpglReadMnemonic(HpglState& s) {
    s.mnemonicIllegal = true;
    const int c = HpglNextChar(s);
    s.mnemonic[0] = c;
    s.mnemonicLength = 1;
    if (c >= 'A' && c <= 'Z' && kSlots.hasList[c - 'A']) {
        HpglSkipSeparators(s);
        const int c2 = HpglNextChar(s);
        s.mnemonic[1] = c2;
        s.mnemonicLength = 2;
        if (HpglIsLetter(c2)) {
            const int upper = (c2 >= 'a') ? c2 - 'a' + 'A' : c2;
            const int slot = kSlots.slot[c - 'A'][upper - 'A'];
            if (slot >= 0) {
                s.mnemonicIllegal = false;
                ++s.legalCommands;
                HpglSkipSeparators(s);
                return slot;
            }
        }
    }
    if (c != 0) {
        ++s.illegalCommands;  // (not the character 0 the reader starts with)
    }
    HpglError(s, "Illegal HPGL command.");
    return 0;
}

void HpglCommandLoop(HpglState& s) {
    HpglSkipSeparators(s);
    while (s.lookahead != -1) {
        kCommands[HpglReadMnemonic(s)].handler(s);
    }
}

void HpglSkipCommand(HpglState& s) {
    HpglWarning(s, "Useless command skipped.");
    if (s.mnemonicIllegal && s.mnemonicLength == 2 && s.mnemonic[1] >= 0) {
        // The second character may start the next command: read it again.
        if (s.lookahead >= 0) {
            s.input.Unread(s.lookahead);
        }
        s.lookahead = s.mnemonic[1];
    }
    HpglEndCommand(s);
}

void HpglRefuseCommand(HpglState& s) {
    HpglError(s, "Cannot handle commands requiring Plotter-Computer interaction.");
    HpglEndCommand(s);
}
