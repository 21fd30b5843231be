/*
 * Converts a Calcomp plot file into a drawing of lines. FindData finds where the data starts,
 * after any text header. ReadLeadIn then takes the Sync and Bias bytes, which every later
 * ReadBytes call depends on, so it must run first. ReadPlot reads opcode bytes through ReadBytes,
 * which drops line ends and record lead-ins and removes the bias. It decodes move opcodes through
 * CalcompMoveTable into relative steps in base Radix and hands each pen-down move to a sink.
 * Convert supplies a sink that adds each move to a new drawing, then saves it.
 */
#include "engine/CalcompReader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/Dwg.h"
#include "platform/FileIo.h"
#include "platform/ReportSink.h"
#include "resources/StringTable.h"

namespace {

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kBlank = 0x20;
constexpr int kUnsupportedFormat = 217;
// Drawing version written for the temporary drawing (R14).
constexpr int kDrawingVersion = 6;

// Reads one line without its line end (a carriage return before the line feed dropped too).
// Only the first bytes are kept: a line longer than any header line never matches one.
// False at the end of the file when nothing was read.
bool ReadHeaderLine(std::FILE* f, std::string& line) {
    // Up to 65 bytes are kept, since the check is done before the push; a longer line is cut to
    // that length and still cannot equal either header text, which are both shorter.
    constexpr std::size_t kKeep = 64;
    line.clear();
    bool any = false;
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        any = true;
        if (c == kLineFeed) {
            break;
        }
        if (line.size() <= kKeep) {
            line.push_back(static_cast<char>(c));
        }
    }
    // Only a carriage return that is the last kept byte is removed.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A bare line feed returns true with an empty line, so a blank line does not end FindData's
    // search for the header's end.
    return any;
}

// The sign patterns of four consecutive opcodes.
constexpr std::array<std::pair<int, int>, 4> kPatternP = {{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
constexpr std::array<std::pair<int, int>, 4> kPatternQ = {{{0, 1}, {-1, 0}, {1, 0}, {0, -1}}};

}  // namespace

// Opcodes 16..63 form 12 groups of four: the group gives the digit counts, and the position within
// the group picks the signs. Example: 45 gives group 7 {1,3,P} and pattern P[1] {-1,1}, so one
// negative x digit and three positive y digits. 29 gives group 3 {3,3,Q} and Q[1] {-1,0}, so three
// x digits and no y digits.
bool CalcompMoveTable(int opcode, CalcompMove& move) {
    // This range check keeps the group index within the 12 rows of kGroups.
    if (opcode < 16 || opcode > 63) {
        return false;
    }
    struct Group {
        int dxDigits;
        int dyDigits;
        bool q;
    };
    // One row per group of four opcodes, from 16 on.
    static constexpr Group kGroups[] = {
        {3, 3, false}, {2, 2, false}, {1, 1, false}, {3, 3, true},  {2, 2, true},  {1, 1, true},
        {2, 3, false}, {1, 3, false}, {3, 2, false}, {3, 1, false}, {1, 2, false}, {2, 1, false},
    };
    const Group& g = kGroups[(opcode - 16) / 4];
    const auto& signs = (g.q ? kPatternQ : kPatternP)[static_cast<std::size_t>((opcode - 16) % 4)];
    move.dxSign = signs.first;
    move.dySign = signs.second;
    if (g.q) {
        // One value of k digits moves along one axis only.
        move.dxDigits = signs.first != 0 ? g.dxDigits : 0;
        move.dyDigits = signs.second != 0 ? g.dyDigits : 0;
    } else {
        move.dxDigits = g.dxDigits;
        move.dyDigits = g.dyDigits;
    }
    return true;
}

CCalcompReader::CCalcompReader(std::string inputPath) : InputPath(std::move(inputPath)) {}

long CCalcompReader::FindData(const std::string& path) {
    platform::FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return 0;
    }
    std::string line;
    if (!ReadHeaderLine(f.get(), line) || line != kCalcompHeaderFirst) {
        return 0;
    }
    while (ReadHeaderLine(f.get(), line)) {
        if (line == kCalcompHeaderEnd) {
            // The data starts right after this line; ftell returns -1 on error, which is mapped to
            // 0.
            const long pos = std::ftell(f.get());
            return pos > 0 ? pos : 0;
        }
    }
    return 0;
}

// Bias is subtracted with uint8 wrap-around. Example: with Bias 0x20, byte 0x21 is stored as 1.
bool CCalcompReader::ReadBytes(std::FILE* file, std::uint8_t* buffer, int n, bool recordMode) {
    int stored = 0;
    while (stored < n) {
        const int c = std::getc(file);
        if (c == EOF) {
            return false;
        }
        // A byte of 64 or more that is followed by a carriage return is dropped with it; any other
        // following byte is pushed back and read on the next pass.
        if (recordMode && c >= 64) {
            const int next = std::getc(file);
            if (next == kCarriageReturn) {
                afterCr_ = true;
                continue;
            }
            if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        if (c == kCarriageReturn) {
            afterCr_ = true;
            continue;
        }
        if (c == kLineFeed) {
            continue;
        }
        // After a carriage return, Sync and Bias bytes are skipped as a record lead-in until a
        // data byte is stored, which clears afterCr_.
        if (afterCr_ && (c == Sync || c == Bias)) {
            continue;
        }
        buffer[stored++] = static_cast<std::uint8_t>(c - Bias);
        afterCr_ = false;
    }
    return true;
}

bool CCalcompReader::DecodeMove(int opcode, std::FILE* file, double& dx, double& dy) {
    CalcompMove move{};
    if (!CalcompMoveTable(opcode, move)) {
        return false;
    }
    // Digits come most significant first. Example: with Radix 64, the digits 2 and 5 give 2*64+5 =
    // 133. A count of zero digits gives 0.
    const auto value = [&](int digits, long long& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            std::uint8_t d = 0;
            // Operand digits are read with recordMode off, so a digit of 64 or more is never taken
            // as a record end.
            if (!ReadBytes(file, &d, 1, false)) {
                return false;
            }
            // At most three digits of a radix up to 256: far inside 64 bits.
            out = out * Radix + d;
        }
        return true;
    };
    long long x = 0;
    long long y = 0;
    if (!value(move.dxDigits, x) || !value(move.dyDigits, y)) {
        return false;
    }
    dx = static_cast<double>(move.dxSign < 0 ? -x : x);
    dy = static_cast<double>(move.dySign < 0 ? -y : y);
    return true;
}

bool CCalcompReader::SkipData(std::FILE* file, int n) {
    std::uint8_t b = 0;
    for (int i = 0; i < n; ++i) {
        if (!ReadBytes(file, &b, 1, false)) {
            return false;
        }
    }
    return true;
}

// Sync and Bias are raw bytes. The four initialisation bytes are read after them with the bias
// removed, so the check sees the bytes as values.
bool CCalcompReader::ReadLeadIn(std::FILE* file) {
    int c = std::getc(file);
    while (c == kBlank) {
        c = std::getc(file);
    }
    if (c == EOF) {
        return false;
    }
    Sync = static_cast<std::uint8_t>(c);
    do {
        c = std::getc(file);
    } while (c == Sync);
    if (c == EOF) {
        return false;
    }
    Bias = static_cast<std::uint8_t>(c);
    std::uint8_t init[4] = {};
    return ReadBytes(file, init, 4, false) && init[0] == 1 && init[1] == 0 && init[2] == 0 &&
           init[3] == 1;
}

// Opcodes not listed here are taken to have no operands, and nothing is read for them. Some
// subcodes read a count first. Example: for op 14 with subcode 13, three bytes are read, and then
// twice the third of them are skipped.
bool CCalcompReader::SkipOperands(int op, std::FILE* file) {
    std::uint8_t b[3] = {};
    switch (op) {
        case 1:
            return SkipData(file, 3);
        case 8: {
            if (!ReadBytes(file, b, 1, true)) {
                return false;
            }
            const int s = b[0];
            if (s == 2 || s == 3 || s == 7) {
                return SkipData(file, 1);
            }
            if (s == 4 || s == 5 || s == 6 || s == 8) {
                return ReadBytes(file, b, 1, false) && SkipData(file, 2 * b[0]);
            }
            return true;
        }
        case 9:
            return SkipData(file, 1);
        case 14: {
            if (!ReadBytes(file, b, 1, true)) {
                return false;
            }
            switch (b[0]) {
                case 6:
                case 7:
                    return ReadBytes(file, b, 1, false) && SkipData(file, b[0]);
                case 13:
                    return ReadBytes(file, b, 3, false) && SkipData(file, 2 * b[2]);
                case 15:
                case 20:
                    return SkipData(file, 2);
                case 17:
                case 19:
                case 21:
                case 26:
                case 27:
                case 29:
                case 31:
                    return SkipData(file, 1);
                case 18:
                case 22:
                    return SkipData(file, 3);
                case 28:
                    return SkipData(file, 4);
                case 30:
                    return SkipData(file, 12);
                default:
                    return true;
            }
        }
        default:
            return true;
    }
}

bool CCalcompReader::ReadPlot(const LineSink& sink) {
    Fault = CalcompFault::None;
    FaultOffset = -1;
    // FindData opens the file on its own and returns 0 when there is no complete header, so the
    // seek then starts at the file's beginning.
    const long data = FindData(InputPath);
    platform::FilePtr f(std::fopen(InputPath.c_str(), "rb"));
    if (!f || std::fseek(f.get(), data, SEEK_SET) != 0) {
        return Fail(CalcompFault::CannotOpen, nullptr);
    }
    afterCr_ = false;
    UnsupportedOpcode = -1;
    if (!ReadLeadIn(f.get())) {
        // A header that opens but never ends leaves its text where the data should be.
        std::string first;
        // This is reached only when FindData found no end line, so an opening header line here
        // means the header never ended.
        const bool header = data == 0 && std::fseek(f.get(), 0, SEEK_SET) == 0 &&
                            ReadHeaderLine(f.get(), first) && first == kCalcompHeaderFirst;
        return Fail(header ? CalcompFault::HeaderUnended : CalcompFault::NoLeadIn, nullptr);
    }
    // Radix, pen, pen state and position start fresh on every call; position (0, 0), pen 1 and pen
    // up are the start values.
    Radix = 64;
    int pen = 1;
    bool penDown = false;
    double x = 0;
    double y = 0;
    std::FILE* file = f.get();
    for (;;) {
        std::uint8_t b = 0;
        if (!ReadBytes(file, &b, 1, true)) {
            // A stream that simply runs out is a finished plot; no end opcode is required.
            break;  // the end of the plot
        }
        const int op = b;
        switch (op) {
            case 2:
                penDown = true;
                break;
            case 3:
                penDown = false;
                break;
            case 4:
                if (!ReadBytes(file, &b, 1, true)) {
                    return Fail(CalcompFault::Cut, file);
                }
                // Pen 0 is treated as pen 1, and changing pen also lifts it.
                pen = b != 0 ? b : 1;
                penDown = false;
                break;
            case 5: {
                if (!ReadBytes(file, &b, 1, true)) {
                    return Fail(CalcompFault::Cut, file);
                }
                for (int i = 0; i < b; ++i) {
                    // These bytes are skipped with getc and not ReadBytes, so line ends among them
                    // count towards b.
                    if (std::getc(file) == EOF) {
                        return Fail(CalcompFault::Cut, file);
                    }
                }
                break;
            }
            case 7:
                if (!ReadBytes(file, &b, 1, true)) {
                    return Fail(CalcompFault::Cut, file);
                }
                // Radix is b+1, so it ranges from 1 to 256.
                Radix = b + 1;
                break;
            case 15: {
                int c = std::getc(file);
                // Skips to the next run of Sync bytes; the byte that ends the run is read and
                // dropped as well.
                while (c != EOF && c != Sync) {
                    c = std::getc(file);
                }
                while (c != EOF && c == Sync) {
                    c = std::getc(file);
                }
                break;
            }
            case 6:
            case 11:
            case 12:
            case 13:
                // Only the first unsupported opcode of a plot is reported; later ones are skipped
                // without a message and without reading operands.
                if (UnsupportedOpcode < 0) {
                    UnsupportedOpcode = op;
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(op));
                    platform::ReportSink().SetStatus(FormatResString(kUnsupportedFormat, hex));
                }
                break;
            default:
                if (op >= 16 && op <= 63) {
                    double dx = 0;
                    double dy = 0;
                    if (!DecodeMove(op, file, dx, dy)) {
                        return Fail(CalcompFault::Cut, file);
                    }
                    const double nx = x + dx;
                    const double ny = y + dy;
                    // Pen-up moves still advance the position; only pen-down moves reach the sink,
                    // and a sink that returns false ends the read.
                    if (penDown && !sink(x, y, nx, ny, pen)) {
                        return Fail(CalcompFault::NotWritten, nullptr);
                    }
                    x = nx;
                    y = ny;
                } else if (!SkipOperands(op, file)) {
                    return Fail(CalcompFault::Cut, file);
                }
                break;
        }
    }
    return true;
}

bool CCalcompReader::Fail(CalcompFault fault, std::FILE* file) {
    Fault = fault;
    // Faults not tied to a read position pass nullptr and record -1.
    FaultOffset = file != nullptr ? std::ftell(file) : -1;
    return false;
}

bool CCalcompReader::Convert() {
    CDwg drawing;
    if (!drawing.NewDrawing()) {
        return Fail(CalcompFault::NotWritten, nullptr);
    }
    const auto add = [&drawing](double x1, double y1, double x2, double y2, int pen) {
        // AddLine's return is compared with 1; any other value makes the sink refuse the move and
        // stop ReadPlot.
        return drawing.AddLine(x1, y1, x2, y2, pen) == 1;
    };
    if (!ReadPlot(add)) {
        // Fault has already been set by ReadPlot, so only the drawing is closed here.
        drawing.Close();
        return false;
    }
    // A drawing that could not be written completely is a failed conversion, not a drawing
    // that silently lacks lines.
    const bool saved = drawing.SaveAs(OutputPath, kDrawingVersion, 1) == 1;
    drawing.Close();
    // Fail always returns false, so a save that fails yields false with Fault set to NotWritten.
    return saved || Fail(CalcompFault::NotWritten, nullptr);
}
