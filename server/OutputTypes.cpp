#include "server/OutputTypes.h"

#include "imaging/imgkit.h"
#include "resources/OutputFormatTable.h"

std::string TypeName(int type) {
    const OutputFormat* format = FindOutputFormat(type);
    std::string name = "output type " + std::to_string(type);
    if (format != nullptr) {
        name += " (" + std::string(format->listText) + ")";
    }
    return name;
}

bool IsReadOnlyFormat(int type) {
    return type == IMGTYPE_LSD || type == IMGTYPE_KFX || type == IMGTYPE_MSP;
}

std::string ReadOnlyFormatReason(int type) {
    if (!IsReadOnlyFormat(type)) {
        return {};
    }
    return "The " + TypeName(type) + " can be read but not written; choose another output type";
}

std::string ReadOnlyFormatWarning(int type) {
    if (!IsReadOnlyFormat(type)) {
        return {};
    }
    return "> > > > > Warning: the default " + TypeName(type) +
           " can be read but not written; every conversion to it fails until another output "
           "type is chosen";
}

int JoinPageFormat(int type) {
    return type == IMGTYPE_MCA ? IMGTYPE_TIF_PACKBITS : type;
}
