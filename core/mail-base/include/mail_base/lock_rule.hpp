// The calling thread's mark for the engine's database lock. The engine's
// DbGuard sets it while held; the primitives that block (a wait on a
// WakeSignal, a Clock sleep, the start of a service request) check it, so in
// debug builds holding the lock across a wait is a broken invariant that
// shows at once instead of stalling every other caller. Thread-local: each
// thread sees only its own mark.
#pragma once

namespace mail_base {

// Marks the lock as taken by this thread. Taking it a second time on one
// thread would deadlock on the non-reentrant mutex, so that is a fault in
// every build (the process stops with a message); call it before locking.
void mark_db_lock_taken();
void mark_db_lock_released();
// Whether the calling thread holds the database lock.
bool db_lock_held();
// In debug builds a broken invariant (assert) when the calling thread holds
// the database lock; `where` names the wait for the message.
void assert_db_lock_not_held(const char* where);

}  // namespace mail_base
