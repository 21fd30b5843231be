#include "tests/support/ReportRecorder.h"

namespace testsupport {

ReportRecorder::ReportRecorder(Registration registration)
    : registered_(registration == Registration::Automatic) {
    if (registered_) {
        platform::RegisterReportSink(this);
    }
}

ReportRecorder::~ReportRecorder() {
    if (registered_) {
        platform::RegisterReportSink(nullptr);
    }
}

bool ReportRecorder::Logged(std::string_view part) const {
    for (const std::string& line : log) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string ReportRecorder::AllLog() const {
    std::string all;
    for (const std::string& line : log) {
        all += line;
        all += '\n';
    }
    return all;
}

}  // namespace testsupport
