/*
 * Wraps SQLite's "unix" VFS in a second one that can fail chosen file operations and show written
 * buffers to a callback. install_fault_vfs copies the unix VFS and swaps in f_open, which gives an
 * opened file a method table whose functions forward to the real file. Reads, writes, truncates
 * and syncs on watched files first ask fails(), which consults the plan set by arm_fault. The plan
 * and the spy are process-wide and guarded by one mutex, so a test may arm a fault while another
 * thread does the I/O.
 */
#include "fault_vfs.hpp"

#include <atomic>
#include <mutex>
#include <new>

#include "mail_sqlcipher/vfs.hpp"

namespace mail_core::testing {
namespace {

struct Plan {
  bool armed = false;
  FaultOp op = FaultOp::read;
  int countdown = 0;
  bool no_space = false;
  int hits = 0;
};

std::mutex g_mutex;
Plan g_plan;
std::function<void(const std::string&, const void*, int)> g_spy;
sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_fault_vfs;

// Whether this call of `op` fails, and counts it.
bool fails(FaultOp op) {
  std::lock_guard lock(g_mutex);
  if (!g_plan.armed || g_plan.op != op) return false;
  // With nth = 3 the first call lowers the countdown to 2, the second to 1, and the third fails.
  // The countdown then stays at 1, so later calls fail too.
  if (g_plan.countdown > 1) {
    --g_plan.countdown;
    return false;
  }
  ++g_plan.hits;
  return true;
}

// SQLite allocates this as raw bytes and hands it around as sqlite3_file*, so `base` must stay the
// first member for the casts to hold. The unix layer's own file object lies directly behind it,
// and `real` points there.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string name;
  bool watched;  // the main database, its WAL or journal
};

FaultFile* as_fault(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
sqlite3_file* real_of(sqlite3_file* f) { return as_fault(f)->real; }

int f_close(sqlite3_file* file) {
  FaultFile* f = as_fault(file);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  // The name was built by placement new in f_open, and SQLite frees the block without running
  // destructors, so it is destroyed by hand here.
  f->name.~basic_string();
  return rc;
}
int f_read(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
  if (as_fault(file)->watched && fails(FaultOp::read)) return SQLITE_IOERR_READ;
  return real_of(file)->pMethods->xRead(real_of(file), buf, amt, off);
}
int f_write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
  FaultFile* f = as_fault(file);
  if (f->watched) {
    if (fails(FaultOp::write)) {
      // fails() has released the mutex by now; it is not recursive, so it can be taken again only
      // because of that.
      std::lock_guard lock(g_mutex);
      return g_plan.no_space ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    // The spy is copied under the lock and called outside it, so it may itself call functions such
    // as fault_hits without a deadlock. It runs before the real write and does not see writes that
    // were made to fail.
    std::function<void(const std::string&, const void*, int)> spy;
    {
      std::lock_guard lock(g_mutex);
      spy = g_spy;
    }
    if (spy) spy(f->name, buf, amt);
  }
  return f->real->pMethods->xWrite(f->real, buf, amt, off);
}
int f_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (as_fault(file)->watched && fails(FaultOp::truncate)) return SQLITE_IOERR_TRUNCATE;
  return real_of(file)->pMethods->xTruncate(real_of(file), size);
}
int f_sync(sqlite3_file* file, int flags) {
  if (as_fault(file)->watched && fails(FaultOp::sync)) return SQLITE_IOERR_FSYNC;
  return real_of(file)->pMethods->xSync(real_of(file), flags);
}
int f_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real_of(file)->pMethods->xFileSize(real_of(file), size);
}
int f_lock(sqlite3_file* file, int level) { return real_of(file)->pMethods->xLock(real_of(file), level); }
int f_unlock(sqlite3_file* file, int level) { return real_of(file)->pMethods->xUnlock(real_of(file), level); }
int f_check_reserved_lock(sqlite3_file* file, int* out) {
  return real_of(file)->pMethods->xCheckReservedLock(real_of(file), out);
}
int f_file_control(sqlite3_file* file, int op, void* arg) {
  return real_of(file)->pMethods->xFileControl(real_of(file), op, arg);
}
int f_sector_size(sqlite3_file* file) { return real_of(file)->pMethods->xSectorSize(real_of(file)); }
int f_device_characteristics(sqlite3_file* file) {
  return real_of(file)->pMethods->xDeviceCharacteristics(real_of(file));
}
int f_shm_map(sqlite3_file* file, int pg, int pgsz, int extend, void volatile** pp) {
  return real_of(file)->pMethods->xShmMap(real_of(file), pg, pgsz, extend, pp);
}
int f_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return real_of(file)->pMethods->xShmLock(real_of(file), offset, n, flags);
}
void f_shm_barrier(sqlite3_file* file) { real_of(file)->pMethods->xShmBarrier(real_of(file)); }
int f_shm_unmap(sqlite3_file* file, int delete_flag) {
  return real_of(file)->pMethods->xShmUnmap(real_of(file), delete_flag);
}

// Version 2 covers the shared-memory methods WAL needs but not xFetch and xUnfetch, hence the two
// null entries. Without memory-mapped fetches, page reads go through f_read, where they can be
// counted.
const sqlite3_io_methods kFaultMethods = {
    2,
    f_close,
    f_read,
    f_write,
    f_truncate,
    f_sync,
    f_file_size,
    f_lock,
    f_unlock,
    f_check_reserved_lock,
    f_file_control,
    f_sector_size,
    f_device_characteristics,
    f_shm_map,
    f_shm_lock,
    f_shm_barrier,
    f_shm_unmap,
    nullptr,
    nullptr,
};

int f_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  FaultFile* f = as_fault(file);
  // SQLite calls xClose after a failed open if pMethods is set. Keeping it null until the end
  // stops f_close from destroying a name that was not yet built.
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(FaultFile));
  int rc = g_unix->xOpen(g_unix, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    // The unix layer may set its methods even when its open fails. SQLite sees just the outer
    // file, so the inner one has to be closed here.
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  new (&f->name) std::string(name ? name : "");
  // Temporary files and files opened without a name pass straight through: they neither use up the
  // countdown nor reach the spy.
  f->watched = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0 && name;
  f->base.pMethods = &kFaultMethods;
  return SQLITE_OK;
}

}  // namespace

void install_fault_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    g_unix = sqlite3_vfs_find("unix");
    // The copy keeps the remaining unix functions, such as delete and access, so those are not
    // subject to faults.
    g_fault_vfs = *g_unix;
    g_fault_vfs.pNext = nullptr;
    g_fault_vfs.zName = "ov-fault";
    // Room for both objects in one allocation; f_open places the real file right after the
    // FaultFile.
    g_fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_unix->szOsFile;
    g_fault_vfs.xOpen = f_open;
    mail_sqlcipher::set_lower_vfs_for_tests(&g_fault_vfs);
  });
}

void arm_fault(FaultOp op, int nth, bool no_space) {
  std::lock_guard lock(g_mutex);
  // Replaces the former plan whole, so the hit count starts again at zero.
  g_plan = Plan{true, op, nth, no_space, 0};
}

void disarm_faults() {
  std::lock_guard lock(g_mutex);
  // The hit count is kept, so fault_hits can still be read after disarming.
  g_plan.armed = false;
}

int fault_hits() {
  std::lock_guard lock(g_mutex);
  return g_plan.hits;
}

void set_write_spy(std::function<void(const std::string&, const void*, int)> spy) {
  std::lock_guard lock(g_mutex);
  g_spy = std::move(spy);
}

}  // namespace mail_core::testing
