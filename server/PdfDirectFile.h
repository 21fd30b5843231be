// A PDF file written straight into an open file, front to back: objects, stream data as it
// comes, the cross-reference table and the trailer. Nothing of a stream is held beyond a
// small write buffer, so a page of any size goes out at the pace of its coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PDF string of any bytes, in hex: <...>.
std::string PdfHexString(const std::string& bytes);

class PdfDirectFile {
public:
    // fd stays the caller's to close.
    explicit PdfDirectFile(int fd);

    // Objects are numbered from 1 up, each begun after the one before. text is the
    // object's value as PDF writes it.
    void Object(int number, const std::string& text);
    // A stream object: its dictionary (with its /Length), then the data in pieces.
    void BeginStream(int number, const std::string& dictionary);
    void Write(const std::uint8_t* data, std::size_t size);
    void EndStream();
    // Bytes of the stream data written since BeginStream.
    std::uint64_t StreamBytes() const { return m_offset - m_streamStart; }
    // Writes out what is buffered so far.
    bool Flush();
    // Writes the cross-reference table and the trailer naming root as the catalogue, and
    // flushes. False with error set when any write failed.
    bool Finish(int root, std::string& error);

private:
    void Put(const std::string& text);
    void BeginObject(int number);
    // Writes data to the file; a failure is kept in m_failure.
    void WriteOut(const std::uint8_t* data, std::size_t size);

    int m_fd;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_offset = 0;  // bytes of the file so far, the buffered ones included
    std::uint64_t m_streamStart = 0;
    bool m_streamEndsLine = true;          // the stream data so far end with a line end
    std::vector<std::uint64_t> m_objects;  // offset of each object, by number - 1
    int m_failure = 0;                     // errno of the first failed write
};
