// The HPGL commands: one table of mnemonic and handler, the reading of a command's
// mnemonic and the command loop. A command is added with one row and its handler.
#pragma once

#include <span>

#include "engine/hpgl/HpglState.h"

using HpglHandler = void (*)(HpglState& s);

struct HpglCommand {
    char mnemonic[3];  // two upper-case letters; empty in the row of the illegal commands
    HpglHandler handler;
};

// The table; a row's index is its handler slot. Slot 0 serves every illegal command.
std::span<const HpglCommand> HpglCommands();

// The slot of a mnemonic ("PA"), -1 when it is not in the table.
int HpglMnemonicSlot(char first, char second);
// Reads a mnemonic; its slot, 0 for an illegal command.
int HpglReadMnemonic(HpglState& s);
// Runs every command to the end of the input.
void HpglCommandLoop(HpglState& s);

// The handler of commands that change nothing in a drawing, and of illegal commands.
void HpglSkipCommand(HpglState& s);
// The handler of commands that ask the plotter for an answer.
void HpglRefuseCommand(HpglState& s);
