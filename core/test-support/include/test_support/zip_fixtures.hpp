// Test fixtures for the table preview: archives assembled with libzip (ODS
// documents, hand-written XLSX parts, forged headers) and workbooks written
// with libxlsxwriter.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/temp_dir.hpp"

namespace test_support {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A deflated archive holding the entries in order.
inline std::string make_zip(const ZipEntries& entries) {
  TempDir dir;
  const auto path = dir.path() / "a.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  if (archive == nullptr) return {};
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_whole_file(path);
}

// An archive of one entry written with the given compression method,
// encrypted with a password when asked.
inline std::string make_zip_entry(const std::string& name, const std::string& data, std::int32_t method,
                                  bool encrypted = false) {
  TempDir dir;
  const auto path = dir.path() / "a.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  if (archive == nullptr) return {};
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  EXPECT_GE(index, 0);
  EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0), 0);
  if (encrypted) {
    EXPECT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"),
              0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_whole_file(path);
}

// Where the named entry's headers lie: its local header and its central
// directory record (npos when missing).
struct EntryHeaders {
  std::size_t local = std::string::npos;
  std::size_t central = std::string::npos;
};

inline EntryHeaders find_entry_headers(const std::string& bytes, const std::string& name) {
  EntryHeaders at;
  for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
    std::uint16_t name_len;
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) {
      std::memcpy(&name_len, bytes.data() + i + 26, 2);
      if (name_len == name.size() && bytes.compare(i + 30, name_len, name) == 0) at.local = i;
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      std::memcpy(&name_len, bytes.data() + i + 28, 2);
      if (name_len == name.size() && bytes.compare(i + 46, name_len, name) == 0) at.central = i;
    }
  }
  return at;
}

// Rewrites one 4-byte member of the named entry in both its headers; the
// offsets are those of the member in the local header and in the central
// directory record.
inline std::string forge_entry_member(std::string bytes, const std::string& name, std::size_t local_offset,
                                      std::size_t central_offset, std::uint32_t value) {
  const EntryHeaders at = find_entry_headers(bytes, name);
  EXPECT_NE(at.local, std::string::npos) << name;
  if (at.local != std::string::npos) std::memcpy(bytes.data() + at.local + local_offset, &value, 4);
  if (at.central != std::string::npos) std::memcpy(bytes.data() + at.central + central_offset, &value, 4);
  return bytes;
}

inline std::string forge_crc(std::string bytes, const std::string& name, std::uint32_t crc) {
  return forge_entry_member(std::move(bytes), name, 14, 16, crc);
}
inline std::string forge_compressed_size(std::string bytes, const std::string& name, std::uint32_t size) {
  return forge_entry_member(std::move(bytes), name, 18, 20, size);
}

// Flips the bits of `count` bytes of the named entry's stored data, from
// `from` bytes into it.
inline std::string corrupt_entry_data(std::string bytes, const std::string& name, std::size_t from,
                                      std::size_t count) {
  const EntryHeaders at = find_entry_headers(bytes, name);
  EXPECT_NE(at.local, std::string::npos) << name;
  if (at.local == std::string::npos) return bytes;
  std::uint16_t name_len, extra_len;
  std::memcpy(&name_len, bytes.data() + at.local + 26, 2);
  std::memcpy(&extra_len, bytes.data() + at.local + 28, 2);
  const std::size_t data = at.local + 30 + name_len + extra_len;
  for (std::size_t i = data + from; i < data + from + count && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

// The archive with one entry's data replaced.
inline std::string replace_zip_entry(const std::string& bytes, const std::string& name,
                                     const std::string& data) {
  TempDir dir;
  const auto path = dir.path() / "a.zip";
  std::ofstream(path, std::ios::binary) << bytes;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  EXPECT_NE(archive, nullptr);
  if (archive == nullptr) return {};
  const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  EXPECT_GE(index, 0) << name;
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  EXPECT_EQ(zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0), 0);
  EXPECT_EQ(zip_close(archive), 0);
  return read_whole_file(path);
}

// The entry's text in an archive.
inline std::string zip_entry_text(const std::string& bytes, const std::string& name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  std::string out;
  if (archive != nullptr) {
    if (zip_file_t* f = zip_fopen(archive, name.c_str(), 0)) {
      char buf[4096];
      zip_int64_t n;
      while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
      zip_fclose(f);
    }
    zip_discard(archive);
  }
  zip_error_fini(&error);
  return out;
}

// Rewrites the declared uncompressed size of the named entry in its local
// header and in the central directory: a forged archive.
inline std::string forge_declared_size(std::string bytes, const std::string& name, std::uint32_t size) {
  auto patch = [&](std::size_t at) { std::memcpy(bytes.data() + at, &size, 4); };
  for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) {
      std::uint16_t name_len;
      std::memcpy(&name_len, bytes.data() + i + 26, 2);
      if (bytes.compare(i + 30, name_len, name) == 0 && name_len == name.size()) patch(i + 22);
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      std::uint16_t name_len;
      std::memcpy(&name_len, bytes.data() + i + 28, 2);
      if (bytes.compare(i + 46, name_len, name) == 0 && name_len == name.size()) patch(i + 24);
    }
  }
  return bytes;
}

// An ODS document whose content.xml holds the given spreadsheet body
// (the children of office:spreadsheet).
inline std::string ods_content_xml(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
         R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
         R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">)"
         R"(<office:body><office:spreadsheet>)" +
         body + R"(</office:spreadsheet></office:body></office:document-content>)";
}

inline std::string make_ods(const std::string& body) {
  return make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", ods_content_xml(body)},
                   {"META-INF/manifest.xml", "<manifest/>"}});
}

// A minimal XLSX whose single sheet holds the given sheetData body.
inline std::string make_xlsx_sheet(const std::string& sheet_data, const std::string& shared_strings = {}) {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rns = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  ZipEntries entries = {
      {"[Content_Types].xml", "<Types/>"},
      {"xl/workbook.xml", "<workbook " + ns + " " + rns +
                              R"(><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
       R"(</Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns + "><sheetData>" + sheet_data + "</sheetData></worksheet>"},
  };
  if (!shared_strings.empty())
    entries.emplace_back("xl/sharedStrings.xml", "<sst " + ns + ">" + shared_strings + "</sst>");
  return make_zip(entries);
}

}  // namespace test_support
