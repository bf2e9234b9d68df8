// The WAL framing of the page codec: frames are kept encrypted with their
// checksums chained over the ciphertext, while SQLite above sees the chain over
// the plaintext (see the comment below).
#include "wal.hpp"

#include <fstream>

namespace mail_sqlcipher::detail {

// ---- WAL -----------------------------------------------------------------------
// Frame checksums on disk chain over the frame headers and the encrypted pages,
// as every SQLCipher reader checks them. SQLite, above this VFS, computes and
// checks the same chain over the plaintext pages. So the frame header SQLite
// writes is held until its page arrives and written with the disk checksum,
// and the checksum field of a frame header SQLite reads back is answered from
// the plaintext chain. `links` remembers both chains per frame; an entry counts
// only while its disk checksum still matches the file.

namespace {

std::int64_t frame_offset(std::int64_t k) { return kWalHeader + k * kFrame; }

std::uint32_t get_le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// SQLite's WAL checksum: pairs of 32-bit words, their byte order given by the
// low bit of the WAL magic number.
void wal_checksum(bool big_endian, const unsigned char* data, int n, std::uint32_t s[2]) {
  std::uint32_t s1 = s[0], s2 = s[1];
  for (int i = 0; i < n; i += 8) {
    std::uint32_t a = big_endian ? get_be32(data + i) : get_le32(data + i);
    std::uint32_t b = big_endian ? get_be32(data + i + 4) : get_le32(data + i + 4);
    s1 += a + s2;
    s2 += b + s1;
  }
  s[0] = s1;
  s[1] = s2;
}

}  // namespace

int read_exact(sqlite3_file* real, unsigned char* out, int n, std::int64_t off) {
  int rc = real->pMethods->xRead(real, out, n, off);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_DONE : rc;
}

// The byte order and the disk checksum that frame k's checksum continues.
namespace {

int disk_seed(File* f, std::int64_t k, bool* big_endian, std::uint32_t seed[2]) {
  unsigned char hdr[kWalHeader];
  if (int rc = read_exact(f->real, hdr, kWalHeader, 0); rc != SQLITE_OK) return rc;
  *big_endian = (get_be32(hdr) & 1) != 0;
  if (k == 0) {
    seed[0] = get_be32(hdr + 24);
    seed[1] = get_be32(hdr + 28);
    return SQLITE_OK;
  }
  unsigned char prev[8];
  if (int rc = read_exact(f->real, prev, 8, frame_offset(k - 1) + 16); rc != SQLITE_OK) return rc;
  seed[0] = get_be32(prev);
  seed[1] = get_be32(prev + 4);
  return SQLITE_OK;
}

void remember(FileState& s, std::int64_t k, const std::uint32_t disk[2], const unsigned char* sqlite_cksum) {
  std::uint32_t a = get_be32(sqlite_cksum), b = get_be32(sqlite_cksum + 4);
  if (s.links.size() <= static_cast<std::size_t>(k)) s.links.resize(k + 1);
  // A frame written while SQLite defers its checksums carries zeros; it gets
  // its real checksum when SQLite rewrites the header.
  s.links[k] = FileState::Link{{disk[0], disk[1]}, {a, b}, a != 0 || b != 0};
}

// Writes frame k: SQLite's header (with its plaintext checksum) and the page,
// encrypted, with the header's checksum replaced by the disk chain's.
int write_frame(File* f, std::int64_t k, const unsigned char* header, const unsigned char* plain) {
  FileState& s = *f->state;
  if (int rc = s.codec->prepare(true); rc != SQLITE_OK) return rc;
  std::vector<unsigned char> frame(kFrame);
  std::memcpy(frame.data(), header, kFrameHeader);
  if (!s.codec->encrypt(get_be32(header), plain, frame.data() + kFrameHeader)) return SQLITE_IOERR_WRITE;
  bool be = false;
  std::uint32_t c[2];
  if (int rc = disk_seed(f, k, &be, c); rc != SQLITE_OK) return rc == SQLITE_DONE ? SQLITE_IOERR_WRITE : rc;
  wal_checksum(be, frame.data(), 8, c);
  wal_checksum(be, frame.data() + kFrameHeader, kPage, c);
  put_be32(frame.data() + 16, c[0]);
  put_be32(frame.data() + 20, c[1]);
  if (int rc = f->real->pMethods->xWrite(f->real, frame.data(), kFrame, frame_offset(k)); rc != SQLITE_OK)
    return rc;
  remember(s, k, c, header + 16);
  return SQLITE_OK;
}

// Writes a held header whose page is already on disk (SQLite rewriting the
// checksums of frames it wrote earlier in the transaction).
}  // namespace

int flush_header(File* f) {
  FileState& s = *f->state;
  if (s.pending_header < 0) return SQLITE_OK;
  std::int64_t k = (s.pending_header - kWalHeader) / kFrame;
  s.pending_header = -1;
  unsigned char header[kFrameHeader];
  std::memcpy(header, s.pending.data(), kFrameHeader);
  std::vector<unsigned char> page(kPage);
  int rc = read_exact(f->real, page.data(), kPage, frame_offset(k) + kFrameHeader);
  bool be = false;
  std::uint32_t c[2] = {0, 0};
  if (rc == SQLITE_OK) rc = disk_seed(f, k, &be, c);
  if (rc == SQLITE_DONE) {
    // No page behind it: the frame stays invalid, as it would be without us.
    std::memset(header + 16, 0, 8);
    return f->real->pMethods->xWrite(f->real, header, kFrameHeader, frame_offset(k));
  }
  if (rc != SQLITE_OK) return rc;
  wal_checksum(be, header, 8, c);
  wal_checksum(be, page.data(), kPage, c);
  unsigned char sqlite_cksum[8];
  std::memcpy(sqlite_cksum, header + 16, 8);
  put_be32(header + 16, c[0]);
  put_be32(header + 20, c[1]);
  if (rc = f->real->pMethods->xWrite(f->real, header, kFrameHeader, frame_offset(k)); rc != SQLITE_OK)
    return rc;
  remember(s, k, c, sqlite_cksum);
  return SQLITE_OK;
}

namespace {

enum class FrameState { valid, invalid };

// The plaintext-chain checksum after frame k, as SQLite would compute it over
// the decrypted log; `invalid` when the disk chain breaks at or before k.
int sqlite_checksum_after(File* f, std::int64_t k, FrameState* state, std::uint32_t out[2]) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  // The nearest frame at or before k whose link still matches the file.
  std::int64_t i = k;
  for (; i >= 0; --i) {
    if (static_cast<std::size_t>(i) >= s.links.size() || !s.links[i].known) continue;
    unsigned char on_disk[8];
    int rc = read_exact(real, on_disk, 8, frame_offset(i) + 16);
    if (rc == SQLITE_DONE) continue;
    if (rc != SQLITE_OK) return rc;
    if (get_be32(on_disk) == s.links[i].disk[0] && get_be32(on_disk + 4) == s.links[i].disk[1]) break;
  }
  std::uint32_t c[2], p[2];
  bool be = false;
  unsigned char hdr[kWalHeader];
  int rc = read_exact(real, hdr, kWalHeader, 0);
  if (rc == SQLITE_DONE) {
    *state = FrameState::invalid;
    return SQLITE_OK;
  }
  if (rc != SQLITE_OK) return rc;
  be = (get_be32(hdr) & 1) != 0;
  if (i >= 0) {
    c[0] = s.links[i].disk[0], c[1] = s.links[i].disk[1];
    p[0] = s.links[i].sqlite[0], p[1] = s.links[i].sqlite[1];
  } else {
    c[0] = p[0] = get_be32(hdr + 24);
    c[1] = p[1] = get_be32(hdr + 28);
  }
  std::vector<unsigned char> frame(kFrame);
  for (std::int64_t t = i + 1; t <= k; ++t) {
    rc = read_exact(real, frame.data(), kFrame, frame_offset(t));
    if (rc == SQLITE_DONE) {
      *state = FrameState::invalid;
      return SQLITE_OK;
    }
    if (rc != SQLITE_OK) return rc;
    std::uint32_t c2[2] = {c[0], c[1]};
    wal_checksum(be, frame.data(), 8, c2);
    wal_checksum(be, frame.data() + kFrameHeader, kPage, c2);
    // A torn frame or one of an earlier generation of the log: the chain ends.
    if (c2[0] != get_be32(frame.data() + 16) || c2[1] != get_be32(frame.data() + 20)) {
      *state = FrameState::invalid;
      return SQLITE_OK;
    }
    // Intact by its checksum but not by its HMAC: altered, not torn.
    std::uint32_t pgno = get_be32(frame.data());
    if (s.codec->prepare(false) != SQLITE_OK || !s.codec->decrypt(pgno, frame.data() + kFrameHeader))
      return error_for_page(pgno);
    wal_checksum(be, frame.data(), 8, p);
    wal_checksum(be, frame.data() + kFrameHeader, kPage, p);
    c[0] = c2[0], c[1] = c2[1];
    unsigned char pk[8];
    put_be32(pk, p[0]);
    put_be32(pk + 4, p[1]);
    remember(s, t, c, pk);
  }
  OPENSSL_cleanse(frame.data(), frame.size());
  *state = FrameState::valid;
  out[0] = p[0];
  out[1] = p[1];
  return SQLITE_OK;
}

}  // namespace

int wal_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  int rc = real->pMethods->xRead(real, buf, amt, off);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  std::int64_t end = off + amt;
  std::int64_t first = off <= kWalHeader ? 0 : (off - kWalHeader) / kFrame;
  for (std::int64_t k = first; frame_offset(k) < end; ++k) {
    std::int64_t hdr = frame_offset(k), data = hdr + kFrameHeader;
    if (data + kPage <= off) continue;
    // Recovery reads whole frames and tells the end of the log by the
    // checksum; such a read gets the plaintext chain's checksum, and an
    // invalid frame is handed back as it is on disk so that SQLite stops there.
    bool with_checksum = off < hdr + 24 && end > hdr + 16;
    FrameState state = FrameState::valid;
    if (with_checksum) {
      std::uint32_t p[2];
      if (int r = sqlite_checksum_after(f, k, &state, p); r != SQLITE_OK) return r;
      if (state == FrameState::valid) {
        unsigned char pk[8];
        put_be32(pk, p[0]);
        put_be32(pk + 4, p[1]);
        for (std::int64_t b = std::max(off, hdr + 16); b < std::min(end, hdr + 24); ++b)
          buf[b - off] = pk[b - hdr - 16];
      }
    }
    if (end <= data || state == FrameState::invalid) continue;
    // A page read on its own is a committed page: it must be intact.
    std::int64_t from = std::max(off, data), to = std::min(end, data + kPage);
    bool whole = from == data && to == data + kPage;
    unsigned char* page = whole ? buf + (from - off) : s.scratch.data();
    if (!whole || rc == SQLITE_IOERR_SHORT_READ) {
      int r = read_exact(real, page, kPage, data);
      if (r == SQLITE_DONE) {
        if (with_checksum) continue;
        return SQLITE_CORRUPT;
      }
      if (r != SQLITE_OK) return r;
    }
    unsigned char pgno_bytes[4];
    if (hdr >= off && hdr + 4 <= end) {
      std::memcpy(pgno_bytes, buf + (hdr - off), 4);
    } else if (int r = read_exact(real, pgno_bytes, 4, hdr); r != SQLITE_OK) {
      return r == SQLITE_DONE ? SQLITE_CORRUPT : r;
    }
    std::uint32_t pgno = get_be32(pgno_bytes);
    // Recovery's whole-frame reads pass every frame of the log once, at open:
    // kept, they would fill the shared pages with frames no reader asked for.
    if (s.codec->prepare(false) != SQLITE_OK ||
        !(with_checksum ? s.codec->decrypt(pgno, page) : s.codec->decrypt_shared(pgno, page)))
      return error_for_page(pgno);
    if (!whole) std::memcpy(buf + (from - off), page + (from - data), to - from);
  }
  return rc;
}

int wal_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  bool at_header = off >= kWalHeader && (off - kWalHeader) % kFrame == 0;
  bool at_page = off >= kWalHeader && (off - kWalHeader) % kFrame == kFrameHeader;
  if (at_page && amt == kPage && s.pending_header == off - kFrameHeader) {
    s.pending_header = -1;
    return write_frame(f, (off - kWalHeader) / kFrame, s.pending.data(), buf);
  }
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  if (at_header && amt == kFrameHeader) {
    s.pending_header = off;
    std::memcpy(s.pending.data(), buf, kFrameHeader);
    return SQLITE_OK;
  }
  if (at_page && amt == kPage) {
    // A page whose header SQLite wrote earlier: take that header from disk.
    unsigned char header[kFrameHeader];
    if (int rc = read_exact(f->real, header, kFrameHeader, off - kFrameHeader); rc != SQLITE_OK)
      return rc == SQLITE_DONE ? SQLITE_IOERR_WRITE : rc;
    std::memset(header + 16, 0, 8);
    return write_frame(f, (off - kWalHeader) / kFrame, header, buf);
  }
  // The WAL header, or padding; SQLite writes pages only in whole frames, and
  // any other write touching a page could not be encrypted.
  if (off + amt > kWalHeader) {
    std::int64_t k = (std::max<std::int64_t>(off, kWalHeader) - kWalHeader) / kFrame;
    for (; frame_offset(k) < off + amt; ++k) {
      std::int64_t data = frame_offset(k) + kFrameHeader;
      if (off < data + kPage && off + amt > data) return SQLITE_IOERR_WRITE;
    }
  }
  return f->real->pMethods->xWrite(f->real, buf, amt, off);
}

}  // namespace mail_sqlcipher::detail

namespace mail_sqlcipher {

using namespace detail;

WalState inspect_wal(const std::filesystem::path& wal) {
  std::error_code ec;
  if (!std::filesystem::exists(wal, ec)) return ec ? WalState::unreadable : WalState::intact;
  std::ifstream in(wal, std::ios::binary);
  if (!in) return WalState::unreadable;
  unsigned char hdr[kWalHeader];
  if (!in.read(reinterpret_cast<char*>(hdr), kWalHeader))
    return in.bad() ? WalState::unreadable : WalState::intact;
  const bool be = (get_be32(hdr) & 1) != 0;
  const std::uint32_t magic = get_be32(hdr) & ~1u;
  std::uint32_t c[2] = {0, 0};
  wal_checksum(be, hdr, 24, c);
  const bool header_ok = magic == 0x377f0682u && get_be32(hdr + 8) == static_cast<std::uint32_t>(kPage) &&
                         c[0] == get_be32(hdr + 24) && c[1] == get_be32(hdr + 28);
  // The salts every frame of this generation of the log carries. A header
  // that fails its own checksum still names them, unless the damage is in
  // them: then the first frame, if it continues the header's chain, does.
  unsigned char salts[8];
  std::memcpy(salts, hdr + 16, 8);
  // The previous frame's stored checksum, which the next frame's continues.
  unsigned char prev[8];
  std::memcpy(prev, hdr + 24, 8);
  bool broken = !header_ok;
  std::vector<unsigned char> frame(kFrame);
  for (std::int64_t k = 0;; ++k) {
    if (!in.read(reinterpret_cast<char*>(frame.data()), kFrame))
      return in.bad() ? WalState::unreadable : WalState::intact;
    std::uint32_t f[2] = {get_be32(prev), get_be32(prev + 4)};
    wal_checksum(be, frame.data(), 8, f);
    wal_checksum(be, frame.data() + kFrameHeader, kPage, f);
    const bool continues = f[0] == get_be32(frame.data() + 16) && f[1] == get_be32(frame.data() + 20);
    if (k == 0 && !header_ok && continues) std::memcpy(salts, frame.data() + 8, 8);
    const bool ours = std::memcmp(frame.data() + 8, salts, 8) == 0;
    if (!continues || !ours) {
      broken = true;
    } else if (broken && get_be32(frame.data() + 4) != 0) {
      return WalState::damaged;  // a commit frame past the break
    }
    std::memcpy(prev, frame.data() + 16, 8);
  }
}

}  // namespace mail_sqlcipher
