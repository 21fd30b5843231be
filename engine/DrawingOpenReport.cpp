/*
 * Builds the job log's report on the latest drawing open from three sources: the toolkit's last
 * error, the drawing's count of skipped entities and the DWG converter's last message. It also
 * words the log line for skipped entities.
 */
#include "engine/DrawingOpenReport.h"

#include <cstdint>
#include <fstream>
#include <string>

#include "dwgkit/DwgConvert.h"
#include "dwgkit/DwgKit.h"
#include "engine/Dwg.h"

DrawingOpenReport LastDrawingOpenReport(const std::string& path, const CDwg* drawing) {
    DrawingOpenReport report;
    report.damaged = DwgKitGetLastError() == kDwgKitErrDamaged;
    report.skipped = drawing ? DwgKitSkippedEntities(drawing->Handle) : 0;
    // A drawing over the regeneration limits gets its message from the limits themselves, and the
    // file is not read at all.
    if (DwgKitGetLastError() == kDwgKitErrTooComplex) {
        const dwgkit::RegenLimits limits = DwgKitGetRegenLimits();
        report.message =
            "The drawing " + path + " is too complex to draw: it makes more than " +
            std::to_string(limits.maxPrimitives) + " primitives, nests blocks more than " +
            std::to_string(limits.maxDepth) + " deep or repeats a block in more than " +
            std::to_string(limits.maxInsertCells) + " cells ([Limits] of the INI file)";
        return report;
    }
    // Only a file whose first bytes pass the DWG signature check can take the converter's text. A
    // file that is missing, unreadable or too short keeps just the damaged flag and the skipped
    // count.
    std::uint8_t head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return report;
    }
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!dwgkit::ReadDwgSignature(head, got).isDwg) {
        return report;
    }
    // The converter's text names the file it was about; an older text stays unsaid.
    const std::string& message = dwgkit::LastDwgMessage();
    if (!message.empty() && message.find(path) != std::string::npos) {
        report.message = message;
    }
    return report;
}

std::string SkippedEntitiesText(const std::string& path, int skipped) {
    if (skipped <= 0) {
        return {};
    }
    // For example, skipped 1 gives "1 entity ... was left out" and skipped 3 gives "3 entities ...
    // were left out".
    return "> > > > > " + std::to_string(skipped) + (skipped == 1 ? " entity" : " entities") +
           " of the drawing file " + path + " could not be read and " +
           (skipped == 1 ? "was" : "were") + " left out";
}
