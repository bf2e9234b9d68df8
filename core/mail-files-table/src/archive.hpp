// The ZIP archive and XML pull layers under the workbook readers: libzip over
// the bytes in memory, and expat with external entities off and its
// amplification limits on. One reader per thread; nothing shared.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail_records/errors.hpp"

struct zip;
typedef struct XML_ParserStruct* XML_Parser;

namespace mail_files_table {

class ZipArchive {
 public:
  // The bytes must outlive the archive. "file_unreadable" when they are no archive.
  static std::expected<ZipArchive, mail_records::CoreError> open(std::string_view bytes);
  ZipArchive(ZipArchive&&) noexcept = default;
  ~ZipArchive();

  std::uint64_t entry_count() const;
  // The entry's name, empty when the archive cannot say.
  std::string name(std::uint64_t index) const;
  // The entry's declared uncompressed size, or none.
  std::optional<std::uint64_t> declared_size(std::uint64_t index) const;
  std::optional<std::uint64_t> find(std::string_view name) const;
  // Inflates the entry chunk by chunk into `sink`, which may answer false to
  // stop early. Fails on a read error and as soon as more bytes come than the
  // entry declares: libzip itself does not hold an entry to its size.
  bool read(std::uint64_t index, const std::function<bool(std::string_view)>& sink) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  std::unique_ptr<zip, Closer> archive_;
};

// Receives the events of one XML document. Element names are qualified
// names as written (prefix included, no namespace processing).
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view text) = 0;

  // Ends the parse at once, as a success.
  void stop();
  // Ends the parse at once, as a failure.
  void fail();
  // Within `start`: whether the element is written self-closing ("<a/>").
  bool start_is_empty() const;

 private:
  friend class XmlParser;
  XML_Parser parser_ = nullptr;
  bool failed_ = false;
};

// The value of an attribute by qualified name, or null.
const char* xml_attribute(const char** attributes, std::string_view name);
// The part of a qualified name after its prefix.
std::string_view xml_local_name(std::string_view name);

// Parse one document. Fail on any XML error, on an entity that is undefined
// or external, and past expat's amplification limits.
bool parse_xml_text(XmlHandler& handler, std::string_view text);
bool parse_xml_entry(XmlHandler& handler, const ZipArchive& archive, std::uint64_t index);

}  // namespace mail_files_table
