// Forwarding the [Printer] section of a finished parameter job as a new parameter file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

enum class ForwardOutcome {
    Nothing,    // no [Printer] keys, or no usable ParDirectory
    Forwarded,  // the new parameter file is in place
    Failed,     // it could not be written; the reason was logged
};

struct ForwardResult {
    ForwardOutcome outcome = ForwardOutcome::Nothing;
    std::filesystem::path file;  // the forwarded file when Forwarded
};

// Candidate names ("PLM" + hex number + ".PAR") by attempt, nullopt when there are no more.
using ForwardNameSource = std::function<std::optional<std::string>(unsigned attempt)>;

// Turns [Printer] of the parameter file into section [Work] of a new parameter file
// "PLM<hex>.PAR" in the folder its key ParDirectory names (that key left out). The file is
// written under a temporary name in that folder and then renamed, never over an existing
// file; a file that cannot be written is logged through the report sink.
ForwardResult ForwardPrinterSection(const std::string& parameterFile,
                                    const ForwardNameSource& names = {});
// Whether the parameter file's [Printer] section names a folder to forward it to (what
// ForwardPrinterSection needs before it writes anything).
bool HasPrinterForward(const std::string& parameterFile);
