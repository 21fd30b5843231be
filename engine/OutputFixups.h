// Fields of result files that the imaging library writes differently from what this system
// delivers, patched after writing, and the identification texts written into results.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "imaging/imgkit.h"

// Length of the creator field of a JEDMICS C4 header.
constexpr std::size_t kJedmicsCreatorChars = 43;

// The identification texts of the deploying organisation.
struct RenderTexts {
    // Given to the imaging library as the image's name text (TIFF: Artist).
    std::string CreatorText;
    // Written into JEDMICS C4 headers, at most kJedmicsCreatorChars characters.
    std::string JedmicsCreatorText;
};

// The product name and version of this build ("Plotmill 1.0.0").
std::string DefaultCreatorText();
// Keys "CreatorText" and "JedmicsCreatorText" of section [Defaults] of the given INI file,
// each defaulting to DefaultCreatorText(); the JEDMICS text is cut to its field.
RenderTexts ReadRenderTexts(const std::filesystem::path& iniFile);

// Writes "rdensty: %04d" and eight blanks over the density record of a CALS header.
// Returns false (file untouched) when the file is missing, shorter than a header or not a
// CALS file.
bool PatchCalsDensity(const std::string& path, int dpi);
// Sets the resolution field of a JEDMICS C4 header to dpi (when it differs) and writes the
// creator text into its field, zero-padded. Returns false (file untouched) when the file is
// missing or not a JEDMICS C4 file.
bool PatchJedmicsHeader(const std::string& path, int dpi, const std::string& creatorText);
// Logs what a save in type changes of an image with this header, before the save: a format
// with a fixed sheet keeps the image's top-left part (or fills the rest of the sheet with
// white), a format with a fixed set of resolutions records another resolution, so the
// result prints larger or smaller. Nothing for a save that records the image as it is.
void LogSaveAdjustments(int type, const ImgKitHeader& header);
// Mirrors the image of the file top to bottom and saves it back in the same type. Returns
// the library's result (0 on success).
int FlipRasterFile(const std::string& path, int type);
