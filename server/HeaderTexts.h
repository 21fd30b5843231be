// Texts a parameter file places into the header of its result: CALS header records and the
// TIFF description.
#pragma once

#include <string>

class CJobSettings;

// The TIFF output type codes.
bool IsTiffFormat(int type);
// The output type codes that hold several pages: the TIFF codes, DCX, MO:DCA IOCA and PDF.
bool IsMultiPageFormat(int type);

// Places SrcDoc, DstDoc and Notes texts into the 2048-byte CALS header of file. A file that
// is missing, shorter than a header or cannot be written is left as it is.
void WriteCalsHeaderTexts(const std::string& file, const CJobSettings& settings);
// The description line made of the Tiff270 texts (blanks between them, at most 128
// characters); empty when there are none.
std::string MakeTiffDescription(const CJobSettings& settings);
// Sets the ImageDescription of the first directory of a TIFF file to the description line.
// The directory is rewritten at the end of the file when it grows, so the file stays valid.
// A file that is not a TIFF file is left as it is.
void WriteTiffDescription(const std::string& file, const CJobSettings& settings);
