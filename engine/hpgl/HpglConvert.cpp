#include "engine/hpgl/HpglConvert.h"

#include "engine/hpgl/HpglBackend.h"
#include "engine/hpgl/HpglCommandTable.h"
#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglReader.h"

HpglState& HpglGlobalState() {
    static HpglState state;
    return state;
}

int HpglConvertStream(HpglState& s, std::FILE* f, std::int64_t size, HpglOutput& out,
                      platform::IReportSink* progress) {
    s.out = &out;
    s.progress = progress;
    s.Reset();
    s.input.Attach(f, size);
    HpglDetectStream(s);
    HpglDefaultPage(s);
    HpglDefaultState(s);
    HpglNewPage(s, true);
    HpglCommandLoop(s);
    out.PenUp();
    s.input.Detach();
    s.out = nullptr;
    // Nothing drawn from input that held no HPGL command (or mostly garbage) is not a
    // blank plot but a file of another kind.
    if (s.entities == 0 && (s.legalCommands == 0 || s.illegalCommands > s.legalCommands)) {
        return kHpglErrorNotHpgl;
    }
    return 0;
}
