// Appending the pages of one PDF file after the last page of another, and counting the
// pages of a PDF file (done on libqpdf by the PDF module, server/pdf).
#pragma once

#include <filesystem>
#include <string>

// Where an append stopped; each step runs only when the one before it succeeded.
enum class PdfAppendStatus {
    Ok,
    CannotCreateTarget,  // no document object for the target
    CannotOpenTarget,
    CannotCreateSource,  // no document object for the source
    CannotOpenSource,
    CannotInsert,
    CannotSave,
};

class IPdfAppender {
public:
    virtual ~IPdfAppender() = default;
    // Whether appending can be done at all.
    virtual bool IsAvailable() = 0;
    // Appends all pages of source after the last page of target and saves target. The
    // target is replaced only by a complete new file; on any failure it stays as it was.
    // detail receives the library's reason on failure.
    virtual PdfAppendStatus Append(const std::filesystem::path& target,
                                   const std::filesystem::path& source, std::string& detail) = 0;
    // Number of pages of a PDF file; -1 when it cannot be read as PDF.
    virtual int CountPages(const std::filesystem::path& file) = 0;
};
