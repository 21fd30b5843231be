// The scale and pen-file rules that pick a job's scale and pen file from variables of the
// loaded drawing.
#pragma once

#include <string>

class CJobSettings;
class IRasterJob;

// The value of rule variable index of the drawing: 0 the constant 1, 1..5 USERI1..5,
// 6..10 USERR1..5, 11 LTSCALE, any other index 1.
double GetDwgVariable(const IRasterJob& drawing, int index);
// value op n for op 0 "=", 1 ">", 2 "<", 3 ">=", 4 "<=", 5 "!="; any other op is false.
bool TestDwgCondition(double value, int op, int n);
// value + n (op 0), value - n (op 1), else 1.
double ApplyScaleOffset(double value, int op, int n);
// The scale denominator s (scale 1 : s) of the first rule that holds, else Scale2 / Scale1.
double ScaleFromDwgRules(const IRasterJob& drawing, const CJobSettings& settings);
// The pen file of the first pen rule that holds (may be empty), else the settings' PenFile.
std::string PenFileFromDwgRules(const IRasterJob& drawing, const CJobSettings& settings);
// A usable denominator: finite and above 0.
bool IsUsableScale(double s);
