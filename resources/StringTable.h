// The system's user-facing texts by string id, verbatim.
#pragma once

#include <string>
#include <string_view>

// The text of a string id; empty when the id is unknown.
std::string LoadResString(unsigned id);
// The text of a string id with "%1" and "%2" replaced by the arguments.
std::string FormatResString(unsigned id, std::string_view arg1 = {}, std::string_view arg2 = {});
// A message text with "%1" and "%2" replaced by the arguments, in one pass from left to
// right: an argument that itself holds "%2" stays as it is.
std::string FormatText(std::string_view text, std::string_view arg1 = {},
                       std::string_view arg2 = {});
