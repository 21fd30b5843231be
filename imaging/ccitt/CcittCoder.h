// ITU T.4 (one- and two-dimensional) and T.6 coding of 1-bit rows.
//
// Rows are packed most significant bit first, a set bit is a white pixel (the
// library's 1-bit palette: 0 black, 1 white). The coded bit stream is written and read
// in either bit order. Coders keep all state in their objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ccitt {

enum class Scheme {
    ModifiedHuffman,  // T.4 1-D without EOL codes, every row starts on a byte (TIFF compression 2)
    T4OneD,           // T.4 one-dimensional, EOL before each row
    T4TwoD,           // T.4 two-dimensional (K rows per 1-D row), EOL + tag bit before each row
    T6,               // T.6 (G4), no EOLs
};

struct Options {
    Scheme scheme = Scheme::T6;
    bool lsbFirst = false;      // bit order of the coded stream (TIFF FillOrder 2)
    bool byteAlignEol = false;  // T.4: fill bits so that every EOL ends on a byte boundary
    int k = 4;                  // T.4 2-D: one 1-D coded row, then k-1 2-D coded rows
    bool endMarker = true;      // encoder: RTC (T.4, six EOLs) or EOFB (T.6) after the last row
    int rtcEols = 6;            // number of EOLs in the T.4 end marker
};

enum Result : int {
    kOk = 0,
    kEnd = 1,        // decoder: end marker (RTC/EOFB) or end of data reached
    kBadCode = -3,   // decoder: invalid code word or a run past the row's end
    kBadArgs = -20,  // width <= 0 or a stride too small
};

// Encodes rows one at a time into a growing byte buffer.
class Encoder {
public:
    Encoder(int width, const Options& options);
    // Codes one packed row of (width + 7) / 8 bytes (a null row codes as white).
    void EncodeRow(const uint8_t* row);
    // Takes row as the row above the next one (null: a white row), for two-dimensionally
    // coded rows: a page coded in pieces starts each piece but the first with the last
    // row of the piece before.
    void SetReference(const uint8_t* row);
    // Writes the end marker (when asked for) and fills the last byte with zero bits.
    // Returns the length of the whole stream in bits, the fill bits not counted, so that
    // pieces of one stream can be joined at bit positions.
    uint64_t Finish();
    // Starts a new stream of the same width and options (with or without the end marker),
    // keeping the buffers: the rows coded next are its first ones.
    void Restart(bool endMarker);
    // The coded bytes so far (after Finish: the whole stream).
    std::vector<uint8_t>& Output();
    // Hands out the bytes coded so far that are complete, for streaming to a file.
    std::size_t TakeComplete(std::vector<uint8_t>& dst);

private:
    struct Impl;
    void OrderBits();
    int width_;
    Options opt_;
    std::vector<uint8_t> out_;     // grows ahead of outLen_, trimmed when handed out
    std::size_t outLen_ = 0;       // bytes of out_ in use
    std::size_t ordered_ = 0;      // bytes of out_ put in the stream's bit order
    std::vector<int> refChanges_;  // changing elements of the reference row
    std::vector<int> curChanges_;
    int refCount_ = 0;            // changing elements in refChanges_
    std::size_t takenBytes_ = 0;  // bytes handed out by TakeComplete
    uint64_t finishedBits_ = 0;   // what Finish returned
    uint64_t bitBuf_ = 0;         // bits short of a whole byte, at the top
    int bitCount_ = 0;
    int rowIndex_ = 0;
    bool valid_ = false;
    bool finished_ = false;
    friend struct Impl;
};

// Decodes rows one at a time from a coded buffer.
class Decoder {
public:
    Decoder(const uint8_t* data, std::size_t size, int width, const Options& options);
    // Decodes the next row into row ((width + 7) / 8 bytes). kOk: a row was decoded;
    // kEnd: no further row; negative: a coding error or data that end inside the row (the
    // row holds what was decoded). With EOL codes (T.4), a row that the next EOL cuts
    // short is white to its end, and after a bad row decoding goes on at the next EOL.
    int DecodeRow(uint8_t* row);
    // Decodes the next row as DecodeRow does without painting it anywhere: the same result
    // codes, for a check that only needs to know that the code gives its rows.
    int SkipRow();
    // Bytes consumed so far.
    std::size_t Position() const;
    // Bytes no further row reads: those before the byte that holds the next bit.
    std::size_t Consumed() const { return bitPos_ / 8; }
    // Goes on in data, size bytes of the same stream from byte Consumed() of the data before:
    // a stream too long to hold whole is decoded from a window moved along it. The end of
    // data counts as the end of the stream, so a window short of the stream's end has to
    // hold every byte of the next row.
    void Continue(const uint8_t* data, std::size_t size);

private:
    struct Impl;
    // DecodeRow and SkipRow: row nullptr decodes without painting.
    int NextRow(uint8_t* row);
    const uint8_t* data_;
    std::size_t size_;
    int width_;
    Options opt_;
    std::size_t bitPos_ = 0;
    std::vector<int> refChanges_;
    std::vector<int> curChanges_;
    int rowIndex_ = 0;
    bool valid_ = false;
    bool ended_ = false;
    bool resync_ = false;  // after a bad row: look for the next EOL first
    friend struct Impl;
};

// Whole-image helpers over the two classes above.
std::vector<uint8_t> EncodeImage(const uint8_t* rows, int width, int height, std::size_t stride,
                                 const Options& options);
// Decodes up to height rows into rows (height * stride bytes, filled white first).
// Returns kOk when all rows were decoded, kEnd when the data ended early (rowsDone
// tells how many), or a negative code (rowsDone then counts the bad row too, which
// holds what could be decoded of it).
int DecodeImage(const uint8_t* data, std::size_t size, int width, int height, std::size_t stride,
                const Options& options, uint8_t* rows, int* rowsDone);

}  // namespace ccitt
