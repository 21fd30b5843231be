#include "platform/StopRequest.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

void RequestStop() {
    g_stop = 1;
}

bool StopRequested() {
    return g_stop != 0;
}

void ResetStop() {
    g_stop = 0;
}

}  // namespace platform
