// The appender on libqpdf.
#pragma once

#include "server/PdfAppender.h"

class PdfAppender : public IPdfAppender {
public:
    bool IsAvailable() override { return true; }
    PdfAppendStatus Append(const std::filesystem::path& target, const std::filesystem::path& source,
                           std::string& detail) override;
    int CountPages(const std::filesystem::path& file) override;
};
