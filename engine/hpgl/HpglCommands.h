// The HPGL command handlers and the coordinate and drawing operations they share.
#pragma once

#include "engine/hpgl/HpglState.h"

// ---- coordinate system and set-up commands ----
void HpglDefaultPage(HpglState& s);
void HpglDefaultState(HpglState& s);
void HpglSetP1P2(HpglState& s, HpglPoint p1, HpglPoint p2);
void HpglScalingOff(HpglState& s);
void HpglRotationOn(HpglState& s);
void HpglRotationOff(HpglState& s);

// ---- drawing operations ----
void HpglPenUp(HpglState& s);
void HpglPenDown(HpglState& s);
void HpglPlotTo(HpglState& s, HpglPoint p);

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
