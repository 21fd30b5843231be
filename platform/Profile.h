// Profile (INI) files under the Windows profile-file rules: section and key names
// match case-insensitively, the first match wins, a missing key gives the caller's
// default, values are trimmed and one pair of surrounding quotes is stripped,
// integers are a leading signed decimal. Writes keep every other line as it was.
// Reads go through ProfileCache (a file read key by key is parsed once, and any change to
// it is seen by the next read); writes go to the file at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view def);
// The leading signed decimal of the value; the default when the key is missing or its
// value is empty; 0 when the value does not start with a number.
int GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  int def);
// True when the key is present in the section (even with an empty value).
bool HasProfileKey(const std::filesystem::path& file, std::string_view section,
                   std::string_view key);
// Sets key = value, creating the file and the section when missing. Line breaks in the
// value are written as blanks; a section name holding "]" or a line break, or a key name
// holding "=" or a line break or starting with "[", ";" or "#", is refused (false).
bool WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);
bool DeleteProfileKey(const std::filesystem::path& file, std::string_view section,
                      std::string_view key);
bool DeleteProfileSection(const std::filesystem::path& file, std::string_view section);
// Key names of a section in file order (first spelling of each), empty when none.
std::vector<std::string> GetProfileKeys(const std::filesystem::path& file,
                                        std::string_view section);
std::vector<std::string> GetProfileSections(const std::filesystem::path& file);

// The application profile: $XDG_CONFIG_HOME/plotmill/plotmill.ini, else
// ~/.config/plotmill/plotmill.ini.
std::filesystem::path ApplicationProfilePath();

// Number texts of profile files, always in the C locale whatever the process locale.
// The integer rule: blanks skipped, an optional sign, decimal digits; def when the text
// is empty, 0 when no digit follows; saturates at the int range.
int ParseProfileInt(std::string_view text, int def);
// "%d".
std::string FormatIniInt(int value);
// "%f" with "." as the decimal point (six decimals: 1.0 is "1.000000").
std::string FormatIniReal(double value);
// The text-to-number rule: leading blanks skipped, the conversion stops at the first
// character that does not fit, no number gives 0.0; "." is the decimal point.
double ParseIniReal(std::string_view text);

}  // namespace platform
