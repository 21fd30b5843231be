// Helpers of the imaging tests: scratch folders, test images, pixel comparison and
// running the independent tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/imgkit.h"

namespace imgtest {

// A fresh folder under the test temp folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// An image of the bit count with a pattern that exercises every pixel position (lines,
// a diagonal, blocks of each palette entry); 4 and 8 bits get a colour palette.
int MakePattern(int width, int height, int bits, int dpi = 300);
// The colour (0xRRGGBB) of a pixel of an image.
uint32_t PixelColour(int image, int x, int y);
// Largest channel difference between two images of the same size (-1: sizes differ).
int MaxDifference(int a, int b);

// Runs a program with arguments (no shell); returns its exit status, output in out.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);
bool HaveTool(const std::string& name);

// Writes rgb pixels of an image as a binary PPM (for the tools to read).
bool WritePpm(int image, const std::string& path);
// Reads raw 8-bit RGB triples of width x height.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace imgtest
