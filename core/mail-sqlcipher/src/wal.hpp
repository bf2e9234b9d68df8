// The WAL framing of the page codec (wal.cpp), for the VFS glue.
#pragma once

#include <cstdint>

#include "codec.hpp"

namespace mail_sqlcipher::detail {

// Reads n bytes at off from the file below the codec: SQLITE_DONE when the
// file ends first.
int read_exact(sqlite3_file* real, unsigned char* out, int n, std::int64_t off);
// Writes a frame header held back for its page, if any (before any other
// operation on the WAL).
int flush_header(File* f);
// xRead and xWrite of a WAL file.
int wal_read(File* f, unsigned char* buf, int amt, std::int64_t off);
int wal_write(File* f, const unsigned char* buf, int amt, std::int64_t off);

}  // namespace mail_sqlcipher::detail
