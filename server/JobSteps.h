// Small helpers shared by the conversion jobs.
#pragma once

#include <string>

// A folder setting as a prefix: empty stays empty, otherwise it ends with "/".
std::string OutFolder(const std::string& dir);

// A scale denominator as the log shows it ("%f").
std::string FormatScale(double s);
