#include "platform/ReportSink.h"

namespace platform {
namespace {

class NullSink final : public IReportSink {
public:
    void SetStatus(const std::string&) override {}
    void SetProgress(int) override {}
    void WriteLog(const std::string&) override {}
    void SetRawProgress(int) override {}
};

NullSink g_nullSink;
IReportSink* g_sink = nullptr;

}  // namespace

std::string OneLogLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += "\\x";
            line += kHex[u >> 4];
            line += kHex[u & 0xF];
        }
    }
    return line;
}

void RegisterReportSink(IReportSink* sink) {
    g_sink = sink;
}

IReportSink& ReportSink() {
    return g_sink != nullptr ? *g_sink : g_nullSink;
}

}  // namespace platform
