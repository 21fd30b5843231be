#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dwgkit/Drawing.h"

namespace dwgkit_test {

// A blank entity of a kind with a new handle, on the named layer (made when missing).
dwgkit::Entity NewEntity(dwgkit::Drawing& d, int type, std::string_view layer);

// Runs a program with arguments (no shell); returns its exit status, -1 when it did not run.
int RunProgram(const std::vector<std::string>& argv);
// A new empty folder under $TMPDIR (or /tmp).
std::string MakeTempDir();
void RemoveTree(const std::string& path);
std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Whether Debian's Python with ezdxf can be run.
bool HaveEzdxf();

}  // namespace dwgkit_test
