/*
 * Reads, checks and makes minisign keys and signatures, which travel as base64 of a small text
 * file whose key and signature lines are base64 again. verify_package parses the signature,
 * compares key ids, checks the signature over the package, then the global signature over that
 * signature and the trusted comment, and only then reads the version out of the comment, so the
 * version it compares is one the key signed. generate_key_pair and sign_package write the layouts
 * that the two parsers read. Failures of parsing and verifying come back as text in std::expected.
 */
#include "minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "mail_base/try.hpp"

namespace updater {
namespace {

// sodium_init answers 0 on the first start, 1 when the library already runs and -1 on failure, so
// a repeated start counts as success. The static makes the call run once, even with several
// threads, and keeps its answer.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 cover the remainder of the division. Ten
  // characters get 10 / 4 * 3 + 3 = 9 bytes of room, more than the 7 they can hold.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot read without calling
  // that an error, so the pointer is compared with the end of the text. Without that, rubbish
  // after good base64 would pass. No characters are set to be ignored, so a line break inside the
  // text fails too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string to_base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 110 means two bytes, 1110 three, 11110 four.
    // 0xC3 >> 5 is 6, so two bytes; a stray 0x80 or 0xFF fits no pattern and gives 0, which fails.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Must come before the loop below: a sequence cut off by the end of the text fails here
    // instead of being read past the end.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The file's lines without their line ends ("\r\n" or "\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them; both parsers hold the decoded
  // file in a local while they use the lines. A final line end adds no empty line: "a\nb\n" and
  // "a\nb" both give two lines.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The blank at the end belongs to the prefix. What follows it is taken byte for byte, because the
// global signature covers exactly that text.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

}  // namespace

// Unwraps two layers of base64, the file and then its second line. That line's 42 bytes are 2 of
// algorithm, 8 of key id and 32 of key, so the copies start at 2 and 10, and the size test has to
// come before them. The first line is a free comment and is not looked at.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_file) {
  auto file = from_base64(base64_file);
  if (!file) return std::unexpected("the public key is not valid base64");
  auto lines = lines_of(*file);
  if (lines.size() < 2) return std::unexpected("the public key file is incomplete");
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 42) return std::unexpected("the public key line is malformed");
  if (raw->substr(0, 2) != "Ed") return std::unexpected("the public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

// Needs four lines: a free comment, the signature line, the trusted comment and the global
// signature; further lines are ignored. The signature line's 74 bytes are 2 of algorithm, 8 of key
// id and 64 of signature. A result means only that the file is well formed; whether the key signed
// anything is decided in verify_package.
std::expected<Signature, std::string> parse_signature(std::string_view base64_file) {
  auto file = from_base64(base64_file);
  if (!file) return std::unexpected("the signature is not valid base64");
  // Comes before the line count, so binary rubbish is reported as unreadable rather than as
  // incomplete.
  if (!valid_utf8(*file)) return std::unexpected("the signature is not readable text");
  auto lines = lines_of(*file);
  if (lines.size() < 4) return std::unexpected("the signature file is incomplete");
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 74) return std::unexpected("the signature line is malformed");
  Signature sig;
  std::string_view alg = std::string_view(*raw).substr(0, 2);
  // The two tags differ only in case. prehashed starts out false, so "Ed" needs no branch of its
  // own.
  if (alg == "ED") {
    sig.prehashed = true;
  } else if (alg != "Ed") {
    return std::unexpected("the signature uses an unknown algorithm");
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (!lines[2].starts_with(kTrustedPrefix)) return std::unexpected("the trusted comment is missing");
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("the global signature is malformed");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

// Walks the fields from the left and takes the first that begins with "version:"; the word further
// inside a field does not count. A field with nothing after the colon gives an empty string, not
// nullopt.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  while (true) {
    auto tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

std::expected<void, std::string> verify_package(const PublicKey& key, std::string_view signature_base64,
                                                std::string_view package, std::string_view version) {
  if (!sodium_ready()) return std::unexpected("the signature library could not start");
  OV_TRY(sig, parse_signature(signature_base64));
  // A signature made with another key would fail the next check as well; comparing the ids first
  // gives the more telling reason.
  if (sig->key_id != key.key_id) return std::unexpected("the package was signed with another key");
  const auto* data = reinterpret_cast<const unsigned char*>(package.data());
  int verified;
  if (sig->prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // An unkeyed BLAKE2b digest of 64 bytes. sign_package must use the same size, since the length
    // enters the hash and a shorter digest is not a prefix of a longer one.
    crypto_generichash(digest, sizeof digest, data, package.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig->signature.data(), digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig->signature.data(), data, package.size(), key.key.data());
  }
  if (verified != 0) return std::unexpected("the package signature does not match the package");
  // The global signature covers the 64 signature bytes followed directly by the comment. Joining
  // them ties the comment to this one package signature, so it cannot be carried over to another
  // package.
  std::string global_message(reinterpret_cast<const char*>(sig->signature.data()), 64);
  global_message += sig->trusted_comment;
  if (crypto_sign_verify_detached(sig->global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return std::unexpected("the trusted comment signature does not match");
  auto signed_ver = signed_version(sig->trusted_comment);
  if (!signed_ver) return std::unexpected("the signature does not state the version it was made for");
  // Compares text, not precedence, so the caller must pass the version in the spelling that was
  // signed: "0.2.0" and "0.2.0+1" do not match.
  if (*signed_ver != version)
    return std::unexpected(
        fmt::format("the signature was made for version {}, not {}", *signed_ver, version));
  return {};
}

KeyPair generate_key_pair() {
  (void)sodium_ready();
  KeyPair keys;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pk, keys.secret.data());
  randombytes_buf(keys.key_id.data(), keys.key_id.size());
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(keys.key_id.data()), 8);
  raw.append(reinterpret_cast<const char*>(pk), sizeof pk);
  std::uint64_t id = 0;
  // Prints the id as a little-endian number: the loop starts at byte 7 and shifts it up, so byte 0
  // ends lowest. The bytes 01 00 00 00 00 00 00 00 print as 0000000000000001.
  for (int i = 7; i >= 0; --i) id = (id << 8) | keys.key_id[static_cast<std::size_t>(i)];
  // Fixed widths keep the result at 152 characters. The comment line is 57 bytes and the key line
  // another 57 (42 bytes as 56 characters, and the line end); those 114 bytes make 152 characters.
  // Without the padding to 16 digits a small id would shorten it.
  std::string file = fmt::format("untrusted comment: minisign public key: {:016X}\n{}\n", id,
                                 to_base64(raw.data(), raw.size()));
  keys.public_key_base64 = to_base64(file.data(), file.size());
  return keys;
}

std::string sign_package(const KeyPair& keys, std::string_view package, std::string_view trusted_comment,
                         bool prehashed) {
  (void)sodium_ready();
  const auto* data = reinterpret_cast<const unsigned char*>(package.data());
  unsigned char sig[crypto_sign_BYTES];
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data, package.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, keys.secret.data());
  } else {
    crypto_sign_detached(sig, nullptr, data, package.size(), keys.secret.data());
  }
  // The tag must agree with the branch taken above, because verify_package picks digest or whole
  // package by it.
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(keys.key_id.data()), 8);
  raw.append(reinterpret_cast<const char*>(sig), sizeof sig);
  std::string global_message(reinterpret_cast<const char*>(sig), sizeof sig);
  global_message += trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), keys.secret.data());
  // trusted_comment must hold no line break: it would push the global signature off the fourth
  // line, where parse_signature looks for it.
  std::string file =
      fmt::format("untrusted comment: signature from the Ornevo release key\n{}\ntrusted comment: {}\n{}\n",
                  to_base64(raw.data(), raw.size()), trusted_comment, to_base64(global, sizeof global));
  return to_base64(file.data(), file.size());
}

}  // namespace updater
