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

void RegisterReportSink(IReportSink* sink) {
    g_sink = sink;
}

IReportSink& ReportSink() {
    return g_sink != nullptr ? *g_sink : g_nullSink;
}

}  // namespace platform
