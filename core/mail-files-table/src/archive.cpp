#include "archive.hpp"

// Debian's expat is built with DTD support; its header declares the
// amplification limits only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "mail_base/try.hpp"
#include "mail_files_table/files_table.hpp"

using mail_records::CoreError;

namespace mail_files_table {

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive::~ZipArchive() = default;

std::expected<ZipArchive, CoreError> ZipArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return std::unexpected(file_unreadable_error());
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return std::unexpected(file_unreadable_error());
  }
  return ZipArchive(archive);
}

std::uint64_t ZipArchive::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(archive_.get(), 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string ZipArchive::name(std::uint64_t index) const {
  const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
  return name == nullptr ? std::string() : std::string(name);
}

std::optional<std::uint64_t> ZipArchive::declared_size(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
    return std::nullopt;
  return st.size;
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

namespace {

// Compressed bytes taken from the archive per read.
constexpr std::size_t kCompressedChunkBytes = 65'536;
// ISA-L copies its 32 KiB of history out of the way on every call, so it
// decodes this far ahead; what it made still goes out in 16 KiB chunks.
constexpr std::size_t kInflateAheadBytes = 262'144;

// A deflated entry inflated by ISA-L, which is several times faster than
// zlib at this: libzip hands over the compressed bytes only. It holds the
// entry to what libzip would: no more bytes than declared, a stream that
// ends inside its compressed data, and the checksum once the end is reached.
bool read_deflated(zip_t* archive, std::uint64_t index, const zip_stat_t& st,
                   const std::function<bool(std::string_view)>& sink) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (file == nullptr) return false;
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of the output, as ZIP keeps it
  auto input = std::make_unique<unsigned char[]>(kCompressedChunkBytes);
  auto output = std::make_unique<unsigned char[]>(kInflateAheadBytes);
  bool input_done = false;
  std::uint64_t total = 0;
  bool ok = true;
  while (true) {
    if (state->avail_in == 0 && !input_done) {
      const zip_int64_t got = zip_fread(file, input.get(), kCompressedChunkBytes);
      if (got < 0) {
        ok = false;
        break;
      }
      input_done = got == 0;
      state->next_in = input.get();
      state->avail_in = static_cast<std::uint32_t>(got);
    }
    // Never more than one byte past the declared size is made: that byte
    // is enough to tell a forged entry.
    const std::uint64_t left = st.size - total;
    const std::size_t room =
        left >= kInflateAheadBytes ? kInflateAheadBytes : static_cast<std::size_t>(left) + 1;
    state->next_out = output.get();
    state->avail_out = static_cast<std::uint32_t>(room);
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
      ok = false;
      break;
    }
    const std::size_t produced = room - state->avail_out;
    total += produced;
    // An entry that inflates past what it declares is forged: stop reading it now.
    if (total > st.size) {
      ok = false;
      break;
    }
    bool stopped = false;
    for (std::size_t at = 0; at < produced && !stopped; at += kArchiveChunkBytes) {
      const std::size_t n = std::min(kArchiveChunkBytes, produced - at);
      stopped = !sink(std::string_view(reinterpret_cast<const char*>(output.get() + at), n));
    }
    if (stopped) break;
    if (state->block_state == ISAL_BLOCK_FINISH) {
      ok = (st.valid & ZIP_STAT_CRC) == 0 || state->crc == st.crc;
      break;
    }
    // All compressed bytes taken and nothing more comes out: the stream is cut short.
    if (produced == 0 && state->avail_in == 0 && input_done) {
      ok = false;
      break;
    }
  }
  zip_fclose(file);
  return ok;
}

}  // namespace

bool ZipArchive::read(std::uint64_t index, const std::function<bool(std::string_view)>& sink) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return false;
  const bool plain = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method == ZIP_EM_NONE;
  if (plain && (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE)
    return read_deflated(archive_.get(), index, st, sink);
  // Stored and other methods, and encrypted entries (refused there), through libzip itself.
  const std::optional<std::uint64_t> declared = st.size;
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return false;
  char buffer[kArchiveChunkBytes];
  std::uint64_t total = 0;
  bool ok = true;
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // An entry that inflates past what it declares is forged: stop reading it now.
    if (total > *declared) {
      ok = false;
      break;
    }
    if (!sink(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
  }
  zip_fclose(file);
  return ok;
}

namespace {

// The parts that are read to their end, not only their first rows.
bool worth_keeping(std::string_view name) {
  return name == "content.xml" || name.ends_with("sharedStrings.xml");
}

}  // namespace

std::expected<WorkbookFormat, CoreError> validate_archive(std::string_view bytes, std::uint64_t* inflated,
                                                          KeptEntries* kept) {
  OV_TRY(archive, ZipArchive::open(bytes));
  const std::uint64_t entries = archive->entry_count();
  if (entries == 0 || entries > kArchiveMaxEntries) return std::unexpected(file_unreadable_error());
  WorkbookFormat format = WorkbookFormat::unrecognised;
  std::uint64_t declared_total = 0;
  std::uint64_t kept_total = 0;
  // A name held twice is kept for neither: which one a reader would find is libzip's business.
  std::vector<std::string> seen, repeated;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::string name = archive->name(i);
    if (name == "content.xml") {
      if (format == WorkbookFormat::unrecognised) format = WorkbookFormat::ods;
    } else if (name == "xl/workbook.xml") {
      if (format != WorkbookFormat::xlsb) format = WorkbookFormat::xlsx;
    } else if (name == "xl/workbook.bin") {
      format = WorkbookFormat::xlsb;
    }
    const auto declared = archive->declared_size(i);
    if (!declared) return std::unexpected(file_unreadable_error());
    declared_total = *declared > std::numeric_limits<std::uint64_t>::max() - declared_total
                         ? std::numeric_limits<std::uint64_t>::max()
                         : declared_total + *declared;
    if (declared_total > kArchiveMaxTotalBytes) return std::unexpected(file_unreadable_error());
    std::optional<std::string> text;
    if (kept != nullptr && worth_keeping(name)) {
      if (std::ranges::find(seen, name) != seen.end()) {
        kept->erase(name);
        repeated.push_back(name);
      } else {
        seen.push_back(name);
      }
      if (std::ranges::find(repeated, name) == repeated.end() &&
          *declared <= kArchiveMaxKeptBytes - kept_total) {
        text.emplace();
        text->reserve(static_cast<std::size_t>(*declared));
      }
    }
    const bool read = archive->read(i, [&](std::string_view chunk) {
      if (inflated != nullptr) *inflated += chunk.size();
      if (text) text->append(chunk);
      return true;
    });
    if (!read) return std::unexpected(file_unreadable_error());
    if (text) {
      kept_total += *declared;
      kept->emplace(name, std::move(*text));
    }
  }
  return format;
}

// ---- XML ----

void XmlHandler::stop() { XML_StopParser(parser_, XML_FALSE); }

void XmlHandler::fail() {
  failed_ = true;
  XML_StopParser(parser_, XML_FALSE);
}

bool XmlHandler::start_is_empty() const {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser_, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser_);
  if (context == nullptr || count < 2 || offset + count > size) return false;
  return context[offset + count - 2] == '/' && context[offset + count - 1] == '>';
}

const char* xml_attribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    if (name == a[0]) return a[1];
  }
  return nullptr;
}

std::string_view xml_local_name(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class XmlParser {
 public:
  explicit XmlParser(XmlHandler& handler) : handler_(handler), parser_(XML_ParserCreate("UTF-8")) {
    if (parser_ == nullptr) return;
    handler_.parser_ = parser_;
    handler_.failed_ = false;
    XML_SetUserData(parser_, &handler_);
    XML_SetElementHandler(parser_, &on_start, &on_end);
    XML_SetCharacterDataHandler(parser_, &on_text);
    // Nothing outside the document is ever read, and an entity that is not
    // defined inside it fails the document instead of vanishing.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser_, &on_external_entity);
    XML_SetSkippedEntityHandler(parser_, &on_skipped_entity);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, 1u << 20);
  }
  ~XmlParser() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // False once the parse failed; `done` once it ended (stopped or failed).
  bool feed(std::string_view chunk, bool final) {
    if (parser_ == nullptr) return false;
    if (done_) return !handler_.failed_;
    const XML_Status status = XML_Parse(parser_, chunk.data(), static_cast<int>(chunk.size()), final);
    if (status == XML_STATUS_ERROR) {
      done_ = true;
      // A handler's stop() answers "aborted"; only fail() counts as failure.
      if (XML_GetErrorCode(parser_) != XML_ERROR_ABORTED) handler_.failed_ = true;
      return !handler_.failed_;
    }
    if (final) done_ = true;
    return !handler_.failed_;
  }
  bool done() const { return done_; }

 private:
  static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlHandler*>(data)->start(name, attributes);
  }
  static void on_end(void* data, const XML_Char* name) { static_cast<XmlHandler*>(data)->end(name); }
  static void on_text(void* data, const XML_Char* text, int len) {
    static_cast<XmlHandler*>(data)->text(std::string_view(text, static_cast<std::size_t>(len)));
  }
  static int on_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char*) {
    return XML_STATUS_ERROR;
  }
  static void on_skipped_entity(void* data, const XML_Char*, int) { static_cast<XmlHandler*>(data)->fail(); }

  XmlHandler& handler_;
  XML_Parser parser_;
  bool done_ = false;
};

bool parse_xml_text(XmlHandler& handler, std::string_view text) {
  XmlParser parser(handler);
  // Fed in pieces: expat copies what it is given into a buffer of its own.
  constexpr std::size_t kPiece = 65'536;
  while (text.size() > kPiece) {
    if (!parser.feed(text.substr(0, kPiece), false)) return false;
    if (parser.done()) return true;
    text.remove_prefix(kPiece);
  }
  return parser.feed(text, true);
}

bool parse_xml_entry(XmlHandler& handler, const ZipArchive& archive, std::uint64_t index) {
  XmlParser parser(handler);
  bool ok = true;
  const bool read = archive.read(index, [&](std::string_view chunk) {
    ok = parser.feed(chunk, false);
    return ok && !parser.done();
  });
  if (!ok) return false;
  if (parser.done()) return true;
  if (!read) return false;
  return parser.feed({}, true);
}

}  // namespace mail_files_table
