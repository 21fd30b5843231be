// The request to stop, as SIGTERM and SIGINT make it: the polling loop ends, and a job
// under way ends at its next progress step with its input kept and no result written.
#pragma once

namespace platform {

// Asks for the stop; safe to call from a signal handler.
void RequestStop();
bool StopRequested();
// Forgets the request (a new run, or a test).
void ResetStop();

}  // namespace platform
