// The program folder and the path conventions: "/" is ours, "\" is accepted wherever a
// setting or an input names a path, and directory settings end with a separator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The folder of the running program (where Plotmill.ini, PLOTMILL.LOG and the fallback
// fonts live), or the folder PLOTMILL_HOME names when that variable is set and not empty.
std::filesystem::path ProgramFolder();

// The folder of the program file itself, whatever PLOTMILL_HOME says (where the program's
// modules are); empty when it can not be found out.
std::filesystem::path ExecutableFolder();

// True for "/" and "\".
constexpr bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A path named in a setting or an input, with every "\" turned into "/".
std::string NormalizeSeparators(std::string_view path);
std::filesystem::path PathFromSetting(std::string_view path);

// A directory setting as it is kept: a "/" is appended when the value does not end in "\" or
// "/", an empty value included (which becomes "/").
std::string EnsureTrailingSeparator(std::string_view dir);

// Index of the last separator ("/" or "\"), npos when none.
std::size_t FindLastSeparator(std::string_view path);
// The name after the last separator.
std::string_view FileNamePart(std::string_view path);
// Everything up to and including the last separator ("" when none).
std::string_view FolderPart(std::string_view path);
// The same for a path the program built from a folder and a listed file name: only "/"
// separates there, a "\" is part of the name.
std::string_view FolderOfBuiltPath(std::string_view path);

// Whether a listed file name is one that the folder search "*." + ext finds on a volume that
// keeps short 8.3 names beside the long ones: letter case does not count, and a name is found
// by its long name (it ends in "." + ext) or by its short name, whose extension is the first
// three characters of the long name's last extension. So "TIF" finds "a.tif", "b.TIFF" and
// "c.tif2" but neither "d.ti" nor "e.tif.bak"; "PL" finds "f.pl" but not "g.plt". Every scan
// of a folder by an extension setting goes through this test.
bool FoundByExtensionSearch(std::string_view name, std::string_view ext);

// The longest name (in bytes) a file in folder may have: what the file system says for the
// folder, or for the nearest folder above it that exists; NAME_MAX when none says.
std::size_t NameLimit(const std::filesystem::path& folder);
// stem + tail within limit bytes: the stem is cut at the end, never inside a UTF-8
// character, and the tail is kept whole (it holds what makes the name unique or its type).
std::string FitName(std::string_view stem, std::string_view tail, std::size_t limit);
// head + tail for a path whose name starts in head (after its last "/") and ends with tail:
// the name is cut as by FitName to stay within the NameLimit of its folder.
std::string FitPath(std::string_view head, std::string_view tail);

}  // namespace platform
