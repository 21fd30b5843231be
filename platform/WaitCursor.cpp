#include "platform/WaitCursor.h"

namespace platform {
namespace {

IWaitIndicator* g_indicator = nullptr;

}  // namespace

void RegisterWaitIndicator(IWaitIndicator* indicator) {
    g_indicator = indicator;
}

// The indicator that began the wait ends it, even when another was registered meanwhile.
WaitCursor::WaitCursor() : m_indicator(g_indicator) {
    if (m_indicator != nullptr) {
        m_indicator->BeginWait();
    }
}

WaitCursor::~WaitCursor() {
    if (m_indicator != nullptr) {
        m_indicator->EndWait();
    }
}

}  // namespace platform
