// Work that nobody waits for (a sign-in's follow-up, ending a superseded device
// session, a sign-out step past its time limit) runs on a thread of its own
// that this registry keeps joinable. A process that is about to exit, a test
// binary above all, calls join_background_tasks() first, so no such thread is
// still inside the HTTP client or the logger while static objects are torn
// down. Any thread may call both functions.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace mail_base {

// Runs `work` on a new thread named `name`. Finished threads are reaped on the
// next spawn, so the registry never grows past the work still running.
void spawn_background_task(std::string name, std::function<void()> work);

// Waits until every background task has finished, at most `limit`; answers
// whether all of them did.
bool join_background_tasks(std::chrono::milliseconds limit);

}  // namespace mail_base
