// Helpers of the codec tests: test images through the library's public interface,
// pixel comparison by colour, temporary files and running the independent tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/imgkit.h"

namespace codectest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A test image of the given size and bit count with a pattern of long runs, single
// pixels and every palette colour; the palette of 4- and 8-bit images is coloured.
int MakePatternImage(int width, int height, int bits, int dpi = 300);
// The colour of pixel (x, y) of an image.
Rgb PixelColor(int image, int x, int y);
ImgKitHeader HeaderOf(int image);
// Largest channel difference over all pixels (images of different size: 1000).
int MaxColorDifference(int a, int b);
// Mean channel difference over all pixels (images of different size: 1000).
double MeanColorDifference(int a, int b);

// A fresh temporary folder per test program run, removed at exit.
std::filesystem::path TempDir();
std::filesystem::path TempFile(const std::string& name);

std::vector<uint8_t> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Whether an independent tool is on the machine.
bool HaveTool(const std::string& path);
// Runs a program with arguments (no shell), stdout to outPath when given; returns the
// exit status (-1 when it could not run).
int RunTool(const std::vector<std::string>& argv, const std::string& outPath = "");

// Writes RGB pixels as a binary netpbm file (P6).
void WritePpm(const std::filesystem::path& path, int width, int height, const std::vector<Rgb>& px);
// The pixels of an image as RGB.
std::vector<Rgb> PixelsOf(int image);
// Largest channel difference between two pixel lists of equal length (1000 otherwise).
int MaxDifference(const std::vector<Rgb>& a, const std::vector<Rgb>& b);

// Reads a netpbm file (P1 to P6) into RGB pixels.
bool ReadPnm(const std::filesystem::path& path, int& width, int& height, std::vector<Rgb>& px);
// Expects the netpbm file that a tool wrote to hold the image's size and colours.
void ExpectSamePicture(const std::filesystem::path& pnm, int image);

// A 1-bit image in the library's palette (set bit white) with ink (black) where ink says.
int MakeBilevelImage(int width, int height, int dpi, const std::function<bool(int x, int y)>& ink);

}  // namespace codectest
