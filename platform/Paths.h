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

}  // namespace platform
