// Small file helpers of the whole system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The folder of the program followed by name (the folder ends with its separator).
std::string GetProgramFilePath(std::string_view name);

// A new empty file in the temp folder with the prefix "PLM"; its full name, or an empty
// text when it cannot be created. The caller deletes it.
std::string MakeTempFileName();

// Whether the volume of a path takes file names longer than 32 characters.
bool HasLongFileNames(std::string_view path);

// Whether a path lies on a network file system or an optical disc (the nearest existing
// folder of the path is asked).
bool IsRemoteOrCdDrive(std::string_view path);

// The value as "%f" re-written in the number format of the user's locale: digit grouping
// and decimal point of the locale, two decimals. "1234.5" reads "1,234.50" in English.
std::string FormatLocaleNumber(double value);
// The same in a named locale ("" the user's; an unknown name falls back to C).
std::string FormatLocaleNumberIn(const char* localeName, double value);

// Reads one line without its line feed, keeping at most keep characters (the rest of the
// line is read and dropped); false at the end of the file when nothing was read.
bool ReadLineBounded(std::FILE* f, std::string& line, std::size_t keep);
