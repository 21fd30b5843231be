#include "server/ScaleRules.h"

#include <cmath>

#include "server/JobSettings.h"
#include "server/RasterJob.h"

double GetDwgVariable(const IRasterJob& drawing, int index) {
    if (index >= 1 && index <= 5) {
        return static_cast<double>(drawing.GetUserIntVar(index - 1));
    }
    if (index >= 6 && index <= 10) {
        return drawing.GetUserRealVar(index - 6);
    }
    if (index == 11) {
        return drawing.GetLtScale();
    }
    return 1.0;
}

bool TestDwgCondition(double value, int op, int n) {
    const double v = static_cast<double>(n);
    switch (op) {
        case 0:
            return value == v;
        case 1:
            return value > v;
        case 2:
            return value < v;
        case 3:
            return value >= v;
        case 4:
            return value <= v;
        case 5:
            return value != v;
        default:
            return false;
    }
}

double ApplyScaleOffset(double value, int op, int n) {
    if (op == 0) {
        return value + n;
    }
    if (op == 1) {
        return value - n;
    }
    return 1.0;
}

double ScaleFromDwgRules(const IRasterJob& drawing, const CJobSettings& settings) {
    for (const ScaleRule& rule : settings.ScaleRules) {
        const double a = GetDwgVariable(drawing, rule.CondVar);
        const double b = GetDwgVariable(drawing, rule.CondVarb);
        if (TestDwgCondition(a, rule.CondExp, rule.CondVal) &&
            TestDwgCondition(b, rule.CondExpb, rule.CondValb)) {
            return ApplyScaleOffset(GetDwgVariable(drawing, rule.ScaleVar), rule.ScaleExp,
                                    rule.ScaleVal);
        }
    }
    return settings.Scale2 / settings.Scale1;
}

std::string PenFileFromDwgRules(const IRasterJob& drawing, const CJobSettings& settings) {
    for (const PenRule& rule : settings.PenRules) {
        const double a = GetDwgVariable(drawing, rule.PCondVar);
        const double b = GetDwgVariable(drawing, rule.PCondVarb);
        if (TestDwgCondition(a, rule.PCondExp, rule.PCondVal) &&
            TestDwgCondition(b, rule.PCondExpb, rule.PCondValb)) {
            return rule.PenFile;
        }
    }
    return settings.PenFile;
}

bool IsUsableScale(double s) {
    return std::isfinite(s) && s > 0.0;
}
