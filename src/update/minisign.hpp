// Minisign signatures over update packages, checked with libsodium: Ed25519
// over the package itself ("Ed") or over its BLAKE2b-512 digest ("ED"), the
// key id of the signing key, the global signature over the trusted comment,
// and the signed "version:" field of that comment.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// `text` is the base64 of a minisign public-key file (comment line, key line),
// as the shell context carries it. Failures answer the reason's text.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_file);
// `text` is the base64 of a minisign signature file, as a manifest carries it.
std::expected<Signature, std::string> parse_signature(std::string_view base64_file);

// Every check of one package: algorithm, key id, the package signature, the
// global signature, then the "version:" field, which must equal `version`.
// Answers the failure's text; never throws.
std::expected<void, std::string> verify_package(const PublicKey& key, std::string_view signature_base64,
                                                std::string_view package, std::string_view version);

// The "version:" field of a trusted comment (tab-separated fields), if any.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Test and release tooling: a key pair in the same file forms, and a
// signature file for a package. `secret` is libsodium's 64-byte secret key.
struct KeyPair {
  std::string public_key_base64;  // the 152-character form
  std::array<unsigned char, 64> secret{};
  std::array<unsigned char, 8> key_id{};
};
KeyPair generate_key_pair();
std::string sign_package(const KeyPair& keys, std::string_view package, std::string_view trusted_comment,
                         bool prehashed);  // answers the base64 of the signature file

}  // namespace updater
