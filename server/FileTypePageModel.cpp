#include "server/FileTypePageModel.h"

void FileTypePageModel::DoDataExchange(DataExchange& dx) {
    dx.Check(kDwgSpecial, DwgSpecial);
    dx.Text(kDwgPenFile, DwgPenFile, kMaxPathChars);
    dx.Check(kNoAttr, NoAttr);
    dx.Check(kIgnoreConstantWidth, IgnoreConstantWidth);
    dx.Check(kHpglSpecial, HpglSpecial);
    dx.Text(kHpglPenFile, HpglPenFile, kMaxPathChars);
    dx.Check(kCalcompSpecial, CalcompSpecial);
    dx.Text(kCalcompPenFile, CalcompPenFile, kMaxPathChars);
    dx.Real(kDwgScale1, DwgScale1);
    dx.Real(kDwgScale2, DwgScale2);
    dx.Real(kHpglScale1, HpglScale1);
    dx.Real(kHpglScale2, HpglScale2);
    dx.Real(kCalcompScale1, CalcompScale1);
    dx.Real(kCalcompScale2, CalcompScale2);
}
