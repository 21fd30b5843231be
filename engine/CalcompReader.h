// CCalcompReader: turns a Calcomp pen-plotter stream (optionally behind a text header) into a
// temporary drawing of LINE entities, one line per pen-down move, coloured by pen number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The header line that opens a Calcomp file with a text header, and the line that ends it.
constexpr const char* kCalcompHeaderFirst = "&&&&CALCOMP DEVICE CONTROL";
constexpr const char* kCalcompHeaderEnd = "^^^^END OF FILE";

// One move of the move table: digits of dx and dy and their signs (-1, 0, +1).
struct CalcompMove {
    int dxDigits;
    int dyDigits;
    int dxSign;
    int dySign;
};

// The move opcodes 16..63; false for any other opcode.
bool CalcompMoveTable(int opcode, CalcompMove& move);

// Why a Calcomp plot could not be converted.
enum class CalcompFault {
    None,
    CannotOpen,     // the file cannot be opened
    HeaderUnended,  // a text header without its "^^^^END OF FILE" line
    NoLeadIn,       // no sync, bias and initialisation bytes 1, 0, 0, 1: not a Calcomp plot
    Cut,            // the file ends inside a command
    NotWritten,     // the temporary drawing could not be made or written
};

class CCalcompReader {
public:
    // Receives each pen-down move: from (x1, y1) to (x2, y2) in plotter steps, with the pen.
    // Returning false stops the conversion as a failure.
    using LineSink = std::function<bool(double x1, double y1, double x2, double y2, int pen)>;

    explicit CCalcompReader(std::string inputPath);
    virtual ~CCalcompReader() = default;
    CCalcompReader(const CCalcompReader&) = delete;
    CCalcompReader& operator=(const CCalcompReader&) = delete;

    // Reads InputPath and writes the drawing to OutputPath (a DXF file, whatever its name).
    // True when the drawing was written.
    bool Convert();
    // Reads InputPath and hands every pen-down move to sink. False for a missing file, a
    // wrong initialisation sequence or a truncated opcode.
    bool ReadPlot(const LineSink& sink);

    // Offset of the first data byte: after the "^^^^END OF FILE" line of a complete header,
    // else 0.
    static long FindData(const std::string& path);
    // Stores n data bytes (bias removed, line ends and record lead-ins dropped); false at the
    // end of the file or on a read error. recordMode: a byte of 64 or more followed by a
    // carriage return ends a record and is dropped.
    bool ReadBytes(std::FILE* file, std::uint8_t* buffer, int n, bool recordMode);
    // Reads the digits of a move opcode (16..63) in base Radix; false for another opcode or
    // when the digits cannot be read.
    bool DecodeMove(int opcode, std::FILE* file, double& dx, double& dy);

    std::string InputPath;
    std::string OutputPath;
    int Radix = 64;
    std::uint8_t Bias = 0;
    std::uint8_t Sync = 0;
    // The first opcode that was skipped as unsupported (6, 11, 12, 13), -1 when none.
    int UnsupportedOpcode = -1;
    // Why the last ReadPlot or Convert failed, and the byte offset where reading stopped
    // (-1: none).
    CalcompFault Fault = CalcompFault::None;
    long FaultOffset = -1;

private:
    // Skips blanks, takes Sync and Bias and checks the initialisation bytes 1, 0, 0, 1.
    bool ReadLeadIn(std::FILE* file);
    // The opcodes that only carry operands to skip; false when they are cut short.
    bool SkipOperands(int op, std::FILE* file);
    // Reads n data bytes and forgets them.
    bool SkipData(std::FILE* file, int n);
    // Records why reading stopped at the file's position; false.
    bool Fail(CalcompFault fault, std::FILE* file);

    bool afterCr_ = false;
};
