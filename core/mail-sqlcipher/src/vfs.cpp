// The VFS glue of the page codec: the sqlite3_vfs over the unix VFS, its file
// handles, and the main database, rollback journal and temporary files' reads
// and writes through the codec (codec.hpp). The WAL's framing is in wal.cpp.
#include "mail_sqlcipher/vfs.hpp"

#include <mutex>
#include <new>
#include <unordered_map>

#include "wal.hpp"

namespace mail_sqlcipher {

using namespace detail;

namespace {

// Set inside vfs_name() before the codec's VFS is registered, so the wrappers below find it filled
// whenever SQLite calls them.
sqlite3_vfs* g_unix = nullptr;

// Main database handles by the name pointer SQLite opened them with: its
// journal and WAL names resolve to that same pointer through
// sqlite3_filename_database(), which ties each to its own connection's codec.
std::mutex g_registry_mutex;
// Keyed by the address of the name, not its text, so two connections to one path have separate
// entries. Callers hold g_registry_mutex. A journal or WAL handle copies the shared_ptr, so its
// codec outlives the erase in x_close.
std::unordered_map<const char*, std::shared_ptr<PageCodec>>& registry() {
  static std::unordered_map<const char*, std::shared_ptr<PageCodec>> r;
  return r;
}

// ---- Main database file ------------------------------------------------------

int main_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  std::int64_t end = off + amt;
  bool short_read = false;
  // The cipher works on whole pages, so the range is widened to page boundaries. With 4096-byte
  // pages, a read of 100 bytes at 5000 starts at page_off 4096: page 2, from 5000, to 5100.
  for (std::int64_t page_off = off - off % kPage; page_off < end; page_off += kPage) {
    auto pgno = static_cast<std::uint32_t>(page_off / kPage + 1);
    std::int64_t from = std::max(off, page_off), to = std::min(end, page_off + kPage);
    unsigned char* dst = buf + (from - off);
    bool whole = from == page_off && to == page_off + kPage;
    if (!s.codec->keyed() && !whole && pgno == 1) {
      // SQLite peeks at the header when it opens the file, before any key can
      // be given; it learns nothing then and reads page 1 again once keyed.
      std::memset(dst, 0, to - from);
      continue;
    }
    // A whole page is read and decrypted in the caller's own buffer. A partial one goes through
    // scratch, because decrypting needs all its bytes and the caller's buffer has no room for
    // them.
    unsigned char* page = whole ? dst : s.scratch.data();
    int rc = real->pMethods->xRead(real, page, kPage, page_off);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      // The file size tells a torn page from one past the end. With a size of 10000, page 3 (8192
      // to 12288) is torn and is an error; with a size of 8192 the same page does not exist yet
      // and reads as zeros.
      sqlite3_int64 size = 0;
      if (int r = real->pMethods->xFileSize(real, &size); r != SQLITE_OK) return r;
      if (page_off + kPage > size && page_off < size) return error_for_page(pgno);  // a torn page
      std::memset(dst, 0, to - from);  // past the end: SQLite reads zeros there
      short_read = true;
      continue;
    }
    if (rc != SQLITE_OK) return rc;
    // Asked after the read, so that a read wholly past the end, as in a new and empty file,
    // returns its zeros without needing a prepared codec.
    if (int r = s.codec->prepare(false); r != SQLITE_OK) return r;
    if (!s.codec->decrypt_shared(pgno, page)) return error_for_page(pgno);
    if (!whole) std::memcpy(dst, page + (from - page_off), to - from);
  }
  // The loop goes on after a missing page so that the rest of the buffer is filled too; SQLite
  // accepts this code as a read padded with zeros.
  return short_read ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int main_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  if (int r = s.codec->prepare(true); r != SQLITE_OK) return r;
  std::int64_t end = off + amt;
  std::vector<unsigned char> plain(kPage);
  for (std::int64_t page_off = off - off % kPage; page_off < end; page_off += kPage) {
    auto pgno = static_cast<std::uint32_t>(page_off / kPage + 1);
    std::int64_t from = std::max(off, page_off), to = std::min(end, page_off + kPage);
    const unsigned char* src = buf + (from - off);
    const unsigned char* page = src;
    if (from != page_off || to != page_off + kPage) {
      // Never done by SQLite's pager; kept correct by reading the page back.
      std::memset(plain.data(), 0, kPage);
      // Asks for the whole page, so main_read decrypts straight into plain and leaves scratch free
      // for the encrypted result. A short read means the page is new, and its zeros are the right
      // base. Writing 100 bytes at 4196 then replaces bytes 100 to 199 of page 2.
      int rc = main_read(f, plain.data(), kPage, page_off);
      if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
      std::memcpy(plain.data() + (from - page_off), src, to - from);
      page = plain.data();
    }
    // Encrypts into scratch because buf belongs to SQLite, which goes on using its plaintext after
    // the write.
    if (!s.codec->encrypt_shared(pgno, page, s.scratch.data())) return SQLITE_IOERR_WRITE;
    if (int rc = real->pMethods->xWrite(real, s.scratch.data(), kPage, page_off); rc != SQLITE_OK) return rc;
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return SQLITE_OK;
}

// ---- Rollback journal ----------------------------------------------------------

int journal_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  int rc = f->real->pMethods->xRead(f->real, buf, amt, off);
  if (rc != SQLITE_OK) return rc;
  // A journal record is a 4-byte page number, the page and a 4-byte checksum. Size alone does not
  // tell the number from the checksum, so offsets do: a record at 512 has its page at 516 and,
  // with 4096-byte pages, its checksum at 4612.
  if (amt == 4) {
    std::uint32_t v = get_be32(buf);
    // The stored checksum covers the encrypted bytes, while SQLite checks the plaintext it was
    // given, so the difference found when the page was read is taken off. If the page sums to 1300
    // encrypted and 1000 plain, a stored 1350 is returned as 1050. Unsigned wrap-around keeps this
    // exact when the difference is negative.
    if (off == s.record_page_read + kPage) put_be32(buf, v - s.record_read_delta);
    s.last_small_read = off;
    s.last_small_read_value = v;
    return SQLITE_OK;
  }
  // A page-sized read right after a 4-byte one is a record's page, and that 4-byte value is its
  // page number, which decrypting needs. Other reads are returned as stored.
  if (amt == kPage && s.last_small_read == off - 4) {
    auto pgno = s.last_small_read_value;
    // Summed before decrypt(), which overwrites buf with the plaintext.
    std::uint32_t cipher_sum = journal_sample_sum(buf);
    s.record_page_read = off;
    // Uses decrypt(), not decrypt_shared(), so the older page contents kept in a journal do not
    // enter the shared cache or become a page's newest form there.
    if (s.codec->prepare(false) == SQLITE_OK && s.codec->decrypt(pgno, buf)) {
      s.record_read_delta = cipher_sum - journal_sample_sum(buf);
    } else {
      // A torn record: hand back the bytes with a checksum that cannot match,
      // so playback stops here as it does for any torn journal record.
      s.record_read_delta = 1;
    }
  }
  return SQLITE_OK;
}

int journal_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  if (amt == 4) {
    std::uint32_t v = get_be32(buf);
    s.last_small_write = off;
    s.last_small_write_value = v;
    // The checksum that follows a page just written. SQLite computed it over plaintext, so the
    // delta turns it into the sum of the bytes really on disk: 1050 becomes 1350 when encrypting
    // raised the page's sum by 300. journal_read reverses this.
    if (off == s.record_page_write + kPage) {
      unsigned char fixed[4];
      put_be32(fixed, v + s.record_write_delta);
      return real->pMethods->xWrite(real, fixed, 4, off);
    }
    return real->pMethods->xWrite(real, buf, amt, off);
  }
  // The page number must have been written just before the page, as SQLite's pager does; it is
  // remembered above because the cipher needs it and this call does not carry it.
  if (amt == kPage && s.last_small_write == off - 4) {
    if (int r = s.codec->prepare(true); r != SQLITE_OK) return r;
    if (!s.codec->encrypt(s.last_small_write_value, buf, s.scratch.data())) return SQLITE_IOERR_WRITE;
    s.record_page_write = off;
    // Kept for the checksum write that comes next, at this offset plus kPage.
    s.record_write_delta = journal_sample_sum(s.scratch.data()) - journal_sample_sum(buf);
    return real->pMethods->xWrite(real, s.scratch.data(), kPage, off);
  }
  // The journal header, and whatever else falls outside the number, page, checksum sequence, is
  // stored as given.
  return real->pMethods->xWrite(real, buf, amt, off);
}

// ---- Temporary files -------------------------------------------------------------

int temp_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  int rc = f->real->pMethods->xRead(f->real, buf, amt, off);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  int n = amt;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    sqlite3_int64 size = 0;
    if (int r = f->real->pMethods->xFileSize(f->real, &size); r != SQLITE_OK) return r;
    // The number of bytes that really came from the file. With a size of 1000, a 512-byte read at
    // 900 gives 100, and one at 2000 gives 0 through the clamp.
    n = static_cast<int>(std::clamp<std::int64_t>(size - off, 0, amt));
  }
  // The cipher stops at the last byte read: the unix VFS fills the rest with zeros, which SQLite
  // relies on and which the cipher would turn into noise.
  if (n > 0 && !f->state->temp->apply(buf, n, off)) return SQLITE_IOERR_READ;
  return rc;
}

int temp_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  // Temporary files are not bound to the page size, so scratch grows to the largest write seen.
  // The copy is needed because apply() works in place and buf is const.
  if (s.scratch.size() < static_cast<std::size_t>(amt)) s.scratch.resize(amt);
  std::memcpy(s.scratch.data(), buf, amt);
  if (!s.temp->apply(s.scratch.data(), amt, off)) return SQLITE_IOERR_WRITE;
  return f->real->pMethods->xWrite(f->real, s.scratch.data(), amt, off);
}

// ---- sqlite3_io_methods ----------------------------------------------------------

int x_close(sqlite3_file* file) {
  File* f = as_file(file);
  // Flushed while the real file is still open. A failure is held back until the end, so that the
  // file is closed and the state freed in any case.
  int flushed = flush_header(f);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  if (f->state->kind == Kind::main_db) {
    // The codec was built over f->real, and a journal or WAL handle may hold a share of it for
    // longer than this file is open, so it is detached as well as dropped from the registry.
    f->state->codec->detach_main();
    std::lock_guard lock(g_registry_mutex);
    registry().erase(f->state->db_name);
  }
  std::vector<unsigned char>& scratch = f->state->scratch;
  // Scratch may hold a decrypted page, and freeing a vector does not clear its memory.
  OPENSSL_cleanse(scratch.data(), scratch.size());
  delete f->state;
  f->state = nullptr;
  return rc != SQLITE_OK ? rc : flushed;
}

int x_read(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
  File* f = as_file(file);
  auto* out = static_cast<unsigned char*>(buf);
  // The kind was fixed by x_open and decides the path for the life of the handle. x_write must
  // dispatch in the same way, or data would be read back through the wrong cipher.
  switch (f->state->kind) {
    case Kind::main_db:
      return main_read(f, out, amt, off);
    case Kind::journal:
      return journal_read(f, out, amt, off);
    case Kind::wal:
      return wal_read(f, out, amt, off);
    case Kind::temp:
      return temp_read(f, out, amt, off);
    case Kind::plain:
      break;
  }
  return f->real->pMethods->xRead(f->real, buf, amt, off);
}

int x_write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
  File* f = as_file(file);
  auto* in = static_cast<const unsigned char*>(buf);
  switch (f->state->kind) {
    case Kind::main_db:
      return main_write(f, in, amt, off);
    case Kind::journal:
      return journal_write(f, in, amt, off);
    case Kind::wal:
      return wal_write(f, in, amt, off);
    case Kind::temp:
      return temp_write(f, in, amt, off);
    case Kind::plain:
      break;
  }
  return f->real->pMethods->xWrite(f->real, buf, amt, off);
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  File* f = as_file(file);
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xTruncate(f->real, size);
}
int x_sync(sqlite3_file* file, int flags) {
  File* f = as_file(file);
  // Flushed first, so that what flush_header() writes is covered by this sync.
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xSync(f->real, flags);
}
int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  File* f = as_file(file);
  // Flushed first, so that the size reported includes what flush_header() writes.
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFileSize(f->real, size);
}
int x_lock(sqlite3_file* file, int level) {
  File* f = as_file(file);
  return f->real->pMethods->xLock(f->real, level);
}
int x_unlock(sqlite3_file* file, int level) {
  File* f = as_file(file);
  return f->real->pMethods->xUnlock(f->real, level);
}
int x_check_reserved_lock(sqlite3_file* file, int* out) {
  File* f = as_file(file);
  return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int x_file_control(sqlite3_file* file, int op, void* arg) {
  File* f = as_file(file);
  FileState& s = *f->state;
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  if (op == SQLITE_FCNTL_PRAGMA && s.kind == Kind::main_db) {
    auto** a = static_cast<char**>(arg);
    if (sqlite3_stricmp(a[1], "key") == 0) {
      const char* err = s.codec->set_key(a[2]);
      // Overwrites the key text in SQLite's own copy of the argument, once set_key() has used it
      // and whether or not it was accepted.
      if (a[2]) OPENSSL_cleanse(a[2], std::strlen(a[2]));
      if (err) {
        // SQLite frees a[0] with sqlite3_free(), so the text must come from its own allocator.
        a[0] = sqlite3_mprintf("%s", err);
        return SQLITE_ERROR;
      }
      a[0] = sqlite3_mprintf("ok");
      return SQLITE_OK;
    }
    if (sqlite3_stricmp(a[1], "rekey") == 0) {
      if (a[2]) OPENSSL_cleanse(a[2], std::strlen(a[2]));
      a[0] = sqlite3_mprintf("changing the key of a database is not supported");
      return SQLITE_ERROR;
    }
  }
  if (op == SQLITE_FCNTL_VFSNAME) {
    *static_cast<char**>(arg) = sqlite3_mprintf("%s", vfs_name());
    return SQLITE_OK;
  }
  return f->real->pMethods->xFileControl(f->real, op, arg);
}

int x_sector_size(sqlite3_file* file) {
  File* f = as_file(file);
  return f->real->pMethods->xSectorSize(f->real);
}
int x_device_characteristics(sqlite3_file* file) {
  File* f = as_file(file);
  return f->real->pMethods->xDeviceCharacteristics(f->real);
}
// The WAL index passes through unencrypted: it maps page numbers to WAL frames and holds no page
// content.
int x_shm_map(sqlite3_file* file, int pg, int pgsz, int extend, void volatile** pp) {
  File* f = as_file(file);
  return f->real->pMethods->xShmMap(f->real, pg, pgsz, extend, pp);
}
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  File* f = as_file(file);
  return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* file) {
  File* f = as_file(file);
  f->real->pMethods->xShmBarrier(f->real);
}
int x_shm_unmap(sqlite3_file* file, int delete_flag) {
  File* f = as_file(file);
  return f->real->pMethods->xShmUnmap(f->real, delete_flag);
}

// Version 2: shared memory for WAL, and no xFetch, so SQLite never maps the
// file into memory and every page passes through xRead and xWrite.
const sqlite3_io_methods kMethods = {
    2,
    x_close,
    x_read,
    x_write,
    x_truncate,
    x_sync,
    x_file_size,
    x_lock,
    x_unlock,
    x_check_reserved_lock,
    x_file_control,
    x_sector_size,
    x_device_characteristics,
    x_shm_map,
    x_shm_lock,
    x_shm_barrier,
    x_shm_unmap,
    nullptr,
    nullptr,
};

// ---- sqlite3_vfs ---------------------------------------------------------------

Kind kind_for(const char* name, int flags) {
  // A database without a name is a temporary one. It has no name pointer to register a codec
  // under, so it goes through the temporary files' cipher.
  if (flags & SQLITE_OPEN_MAIN_DB) return name ? Kind::main_db : Kind::temp;
  if (flags & SQLITE_OPEN_MAIN_JOURNAL) return Kind::journal;
  if (flags & SQLITE_OPEN_WAL) return Kind::wal;
  if (flags &
      (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB))
    return Kind::temp;
  // The super-journal holds only journal file names.
  if (flags & SQLITE_OPEN_SUPER_JOURNAL) return Kind::plain;
  // For the remaining flags, a file without a name is temporary and is encrypted, while a named
  // one passes through unchanged.
  return name ? Kind::plain : Kind::temp;
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  File* f = as_file(file);
  // SQLite calls xClose after a failed open if pMethods is set. It stays null until the last step,
  // so the early returns below need no x_close, which would use the null state.
  f->base.pMethods = nullptr;
  // The unix handle lives in the same allocation, right behind File; vfs_name() sets szOsFile to
  // the sum of both. If File took 24 bytes and the unix handle 120, SQLite would allocate 144 and
  // real would start at byte 24.
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
  f->state = nullptr;
  auto state = std::unique_ptr<FileState>(new (std::nothrow) FileState);
  if (!state) return SQLITE_NOMEM;
  state->kind = kind_for(name, flags);

  if (state->kind == Kind::journal || state->kind == Kind::wal) {
    std::lock_guard lock(g_registry_mutex);
    auto it = registry().find(sqlite3_filename_database(name));
    // A journal or WAL whose database is not ours would be written in the clear.
    if (it == registry().end()) return SQLITE_CANTOPEN;
    state->codec = it->second;
  } else if (state->kind == Kind::temp) {
    state->temp = std::make_unique<TempCipher>();
  }
  if (state->kind == Kind::journal || state->kind == Kind::wal) {
    // Runs before the lower xOpen, so a failure here leaves no new journal or WAL file behind, and
    // after the registry lock is released, so other connections do not wait for it.
    if (int rc = state->codec->verify_against_main(); rc != SQLITE_OK) return rc;
  }

  int rc = g_unix->xOpen(g_unix, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    // A lower VFS may set pMethods even when its open fails, and must then be closed or its
    // resources leak.
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  if (state->kind == Kind::main_db) {
    state->db_name = name;
    state->codec = std::make_shared<PageCodec>(f->real);
    std::lock_guard lock(g_registry_mutex);
    // Assigned rather than inserted, so an entry left under a reused address would be replaced by
    // this connection's codec.
    registry()[name] = state->codec;
  }
  // From here the handle owns the state, and x_close deletes it.
  f->state = state.release();
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

// This and the wrappers below pass g_unix in place of their own first argument, so the lower VFS
// is called with its own object.
int x_delete(sqlite3_vfs*, const char* name, int sync_dir) { return g_unix->xDelete(g_unix, name, sync_dir); }
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_unix->xAccess(g_unix, name, flags, out);
}
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_unix->xFullPathname(g_unix, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return g_unix->xDlOpen(g_unix, name); }
void x_dl_error(sqlite3_vfs*, int n, char* out) { g_unix->xDlError(g_unix, n, out); }
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* sym))(void) {
  return g_unix->xDlSym(g_unix, handle, sym);
}
void x_dl_close(sqlite3_vfs*, void* handle) { g_unix->xDlClose(g_unix, handle); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return g_unix->xRandomness(g_unix, n, out); }
int x_sleep(sqlite3_vfs*, int us) { return g_unix->xSleep(g_unix, us); }
int x_current_time(sqlite3_vfs*, double* out) { return g_unix->xCurrentTime(g_unix, out); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) { return g_unix->xGetLastError(g_unix, n, out); }
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return g_unix->xCurrentTimeInt64(g_unix, out); }

// SQLite keeps the pointer it is given at registration, so this object must live as long as the
// process.
sqlite3_vfs g_vfs;

}  // namespace

const char* vfs_name() {
  static std::once_flag once;
  static bool registered = false;
  // Runs once for the process, and its outcome is final: after a failure, later calls keep
  // returning the unavailable name.
  std::call_once(once, [] {
    // The built-in VFSes are registered by this call, so the lookup of "unix" must come after it.
    sqlite3_initialize();
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix || !algorithms().ok()) return;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_unix->szOsFile;
    g_vfs.mxPathname = g_unix->mxPathname;
    g_vfs.zName = "ov-sqlcipher";
    g_vfs.xOpen = x_open;
    g_vfs.xDelete = x_delete;
    g_vfs.xAccess = x_access;
    g_vfs.xFullPathname = x_full_pathname;
    g_vfs.xDlOpen = x_dl_open;
    g_vfs.xDlError = x_dl_error;
    g_vfs.xDlSym = x_dl_sym;
    g_vfs.xDlClose = x_dl_close;
    g_vfs.xRandomness = x_randomness;
    g_vfs.xSleep = x_sleep;
    g_vfs.xCurrentTime = x_current_time;
    g_vfs.xGetLastError = x_get_last_error;
    g_vfs.xCurrentTimeInt64 = x_current_time_int64;
    // The 0 keeps this from becoming the default VFS: a database goes through the codec when it is
    // opened with this VFS's name.
    registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
  });
  // Without the codec there is no safe fallback: an unknown VFS name makes
  // the open fail rather than write a plaintext file.
  return registered ? g_vfs.zName : "ov-sqlcipher-unavailable";
}

void set_lower_vfs_for_tests(sqlite3_vfs* lower) {
  // Uses up the one-time setup first; otherwise a later first call would set g_unix back to the
  // unix VFS.
  vfs_name();
  if (!g_unix) return;
  g_unix = lower ? lower : sqlite3_vfs_find("unix");
  // The new lower VFS may need a larger handle, so the size is worked out again. Files already
  // open keep the methods they were opened with, and a null argument restores the unix VFS.
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_unix->szOsFile;
  g_vfs.mxPathname = g_unix->mxPathname;
}

}  // namespace mail_sqlcipher
