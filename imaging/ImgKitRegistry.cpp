#include "imaging/ImgKitRegistry.h"

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "imaging/ImgKitSignatures.h"

namespace imgkit {

namespace {

// The detection order. Vendor formats have no test until their codec registers one.
const std::array<DetectEntry, 42> kOrder = {{
    {"tif", IMGTYPE_TIF, true, sig::Tif, false}, {"gif", IMGTYPE_GIF, true, sig::Gif, false},
    {"bmp", IMGTYPE_BMP, true, sig::Bmp, false}, {"eps", IMGTYPE_EPS, true, sig::Eps, false},
    {"pdf", IMGTYPE_PDF, true, sig::Pdf, false}, {"dcx", IMGTYPE_DCX, true, sig::Dcx, false},
    {"jpg", IMGTYPE_JPG, true, sig::Jpg, false}, {"wpg", IMGTYPE_WPG, true, sig::Wpg, false},
    {"cal", IMGTYPE_CAL, true, sig::Cal, false}, {"png", IMGTYPE_PNG, true, sig::Png, false},
    {"ncr", IMGTYPE_NCR, false, nullptr, false}, {"kfx", IMGTYPE_KFX, true, nullptr, false},
    {"iff", IMGTYPE_IFF, true, sig::Iff, false}, {"fpx", IMGTYPE_FPX, true, sig::Fpx, false},
    {"gx2", IMGTYPE_GX2, true, nullptr, false},  {"lsd", IMGTYPE_LSD, true, nullptr, false},
    {"pcx", IMGTYPE_PCX, true, sig::Pcx, false}, {"ico", IMGTYPE_ICO, true, sig::Ico, false},
    {"tga", IMGTYPE_TGA, true, sig::Tga, false}, {"wmf", IMGTYPE_WMF, true, sig::Wmf, false},
    {"ica", IMGTYPE_ICA, true, sig::Ica, false}, {"mca", IMGTYPE_MCA, true, sig::Mca, false},
    {"pcd", IMGTYPE_PCD, true, nullptr, false},  {"clp", IMGTYPE_CLP, true, nullptr, false},
    {"img", IMGTYPE_IMG, true, nullptr, false},  {"btr", IMGTYPE_BTR, true, nullptr, false},
    {"msp", IMGTYPE_MSP, true, nullptr, false},  {"xbm", IMGTYPE_XBM, true, sig::Xbm, true},
    {"xpm", IMGTYPE_XPM, true, sig::Xpm, false}, {"xwd", IMGTYPE_XWD, true, sig::Xwd, false},
    {"ras", IMGTYPE_RAS, true, sig::Ras, false}, {"jed", IMGTYPE_JED, true, nullptr, false},
    {"fxs", IMGTYPE_FXS, true, nullptr, false},  {"cut", IMGTYPE_CUT, true, nullptr, false},
    {"mag", IMGTYPE_MAG, false, nullptr, false}, {"txt", IMGTYPE_TXT, true, sig::Txt, false},
    {"psd", IMGTYPE_PSD, true, sig::Psd, false}, {"imt", IMGTYPE_IMT, false, nullptr, false},
    {"pct", IMGTYPE_PCT, true, sig::Pct, true},  {"mac", IMGTYPE_MAC, true, sig::Mac, true},
    {"sct", IMGTYPE_SCT, false, nullptr, true},  {"dcm", IMGTYPE_DCM, true, sig::Dcm, true},
}};

// Registered codecs. Function-local so that registrars of any file may run first.
std::map<std::string, ImgKitFormat>& Formats() {
    static std::map<std::string, ImgKitFormat> formats;
    return formats;
}

std::map<int, ImgKitWriter>& Writers() {
    static std::map<int, ImgKitWriter> writers;
    return writers;
}

}  // namespace

std::span<const DetectEntry> DetectionOrder() {
    return kOrder;
}

const DetectEntry* FindDetectEntry(const char* ext) {
    if (!ext) {
        return nullptr;
    }
    for (const DetectEntry& e : kOrder) {
        if (std::strcmp(e.ext, ext) == 0) {
            return &e;
        }
    }
    return nullptr;
}

const ImgKitFormat* FindFormat(const char* ext) {
    if (!ext) {
        return nullptr;
    }
    auto it = Formats().find(ext);
    return it == Formats().end() ? nullptr : &it->second;
}

const ImgKitWriter* FindWriter(int type) {
    auto it = Writers().find(type);
    return it == Writers().end() || !it->second.write ? nullptr : &it->second;
}

ImgKitTestFn TestOf(const DetectEntry& entry) {
    const ImgKitFormat* f = FindFormat(entry.ext);
    if (f && f->test) {
        return f->test;
    }
    return entry.defaultTest;
}

}  // namespace imgkit

ImgKitRegisterFormat::ImgKitRegisterFormat(const ImgKitFormat& format) {
    // Only extensions of the detection order can be reached; others are ignored.
    if (format.ext && imgkit::FindDetectEntry(format.ext)) {
        imgkit::Formats()[format.ext] = format;
    }
}

ImgKitRegisterWriter::ImgKitRegisterWriter(const ImgKitWriter& writer) {
    if (writer.type >= 0 && writer.type < IMGTYPE_COUNT) {
        imgkit::Writers()[writer.type] = writer;
    }
}
