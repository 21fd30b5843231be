// The HPGL command handlers and the coordinate and drawing operations they share.
#pragma once

#include "engine/hpgl/HpglState.h"

// ---- coordinate system and set-up commands ----
struct HpglPlotterPoint {
    double x = 0, y = 0;  // plotter units x1000
};

void HpglDefaultPage(HpglState& s);
void HpglDefaultState(HpglState& s);
void HpglSetP1P2(HpglState& s, HpglPoint p1, HpglPoint p2);
// User (or plotter) units of the current position to plotter units, unrounded.
HpglPlotterPoint HpglToPlotter(const HpglState& s, HpglPoint p);
// Plotter units (rounded, 32-bit) of a position.
HpglPoint HpglToPlotterRounded(const HpglState& s, HpglPoint p);
// Plotter units back to current units; the identity while scaling is off.
HpglPoint HpglFromPlotter(const HpglState& s, HpglPoint plotter);
void HpglScalingOff(HpglState& s);
void HpglRotationOn(HpglState& s);
void HpglRotationOff(HpglState& s);

// ---- drawing operations ----
void HpglPenUp(HpglState& s);
void HpglPenDown(HpglState& s);
void HpglPlotTo(HpglState& s, HpglPoint p);
// The colour table index of a pen number: 0..255 as given; above 255 the pens repeat
// 1..255; negative numbers give 0.
int HpglPenIndex(HpglFixed pen);

// ---- handlers (each ends with HpglEndCommand) ----
void HpglCmdDF(HpglState& s);
void HpglCmdIN(HpglState& s);
void HpglCmdIP(HpglState& s);
void HpglCmdIR(HpglState& s);
void HpglCmdIW(HpglState& s);
void HpglCmdPS(HpglState& s);
void HpglCmdRO(HpglState& s);
void HpglCmdSC(HpglState& s);

void HpglCmdAA(HpglState& s);
void HpglCmdAR(HpglState& s);
void HpglCmdCI(HpglState& s);
void HpglCmdDI(HpglState& s);
void HpglCmdDT(HpglState& s);
void HpglCmdEA(HpglState& s);
void HpglCmdEP(HpglState& s);
void HpglCmdER(HpglState& s);
void HpglCmdEW(HpglState& s);
void HpglCmdFP(HpglState& s);
void HpglCmdFT(HpglState& s);
void HpglCmdLB(HpglState& s);
void HpglCmdLT(HpglState& s);
void HpglCmdPA(HpglState& s);
void HpglCmdPD(HpglState& s);
void HpglCmdPE(HpglState& s);
void HpglCmdPG(HpglState& s);
void HpglCmdPM(HpglState& s);
void HpglCmdPR(HpglState& s);
void HpglCmdPU(HpglState& s);
void HpglCmdPW(HpglState& s);
void HpglCmdRA(HpglState& s);
void HpglCmdRR(HpglState& s);
void HpglCmdSI(HpglState& s);
void HpglCmdSM(HpglState& s);
void HpglCmdSP(HpglState& s);
void HpglCmdTL(HpglState& s);
void HpglCmdWG(HpglState& s);
void HpglCmdXT(HpglState& s);
void HpglCmdYT(HpglState& s);
