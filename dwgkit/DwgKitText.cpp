// Toolkit operations about text: where a TEXT starts with its justification.
#include "dwgkit/DwgKit.h"
#include "dwgkit/RegenText.h"

using namespace dwgkit;

int DwgKitTextAlignPoint(DwgKitDrawing* d, const DwgKitEntity* text, double* x, double* y) {
    if (!d || !text || !x || !y || !text->get<TextGeom>())
        return 0;
    double sx = 0, sy = 0;
    bool ok = false;
    if (RegenTextSession* s = RegenTextSession::Current(); s && &s->drawing() == d) {
        ok = s->StartPoint(*text, sx, sy);
    } else {
        // Outside a regeneration: the fonts as the drawing names them.
        text::TextFontCache fonts;
        RegenTextSession once(*d, nullptr, fonts);
        ok = once.StartPoint(*text, sx, sy);
    }
    if (!ok)
        return 0;
    *x = sx;
    *y = sy;
    return 1;
}
