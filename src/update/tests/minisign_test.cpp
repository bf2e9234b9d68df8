/*
 * Checks the minisign code against signature files that it makes itself and then spoils.
 * sign_package gives a good file, lines takes it apart, a line or the algorithm tag is swapped,
 * and join wraps it up again, so the altered file differs in one known place. b64 and unb64 are
 * the tests' own helpers for the two layers of base64. The expected reasons are pieces of the
 * messages that verify_package answers.
 */
#include "minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace updater {
namespace {

std::string b64(const std::string& raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string unb64(const std::string& text) {
  // Decoded bytes are never more than the characters they came from, so the text's own size is
  // room enough.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                    nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// The signature file's four lines, to alter one of them.
std::vector<std::string> lines(const std::string& sig_b64) {
  // A line is kept only when its '\n' arrives. sign_package ends each line with one, so all four
  // come back, and join puts the same ends on again.
  std::vector<std::string> out;
  std::string file = unb64(sig_b64), line;
  for (char c : file) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return b64(out);
}

const std::string kPackage = "!<arch>\ndebian-binary   a stand-in package body";
// The fields are separated by tabs, as signed_version needs them. A test can add a field at the
// end and the comment still states 0.2.0.
const std::string kComment = "timestamp:1765000000\tfile:ornevo-mail_0.2.0_amd64.deb\tversion:0.2.0";

TEST(Minisign, KeysHaveTheShellContextsForm) {
  auto keys = generate_key_pair();
  EXPECT_EQ(keys.public_key_base64.size(), 152u);
  auto key = parse_public_key(keys.public_key_base64);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->key_id, keys.key_id);
}

TEST(Minisign, VerifiesBothSignatureForms) {
  auto keys = generate_key_pair();
  auto key = *parse_public_key(keys.public_key_base64);
  for (bool prehashed : {true, false}) {
    auto sig = sign_package(keys, kPackage, kComment, prehashed);
    EXPECT_TRUE(verify_package(key, sig, kPackage, "0.2.0")) << prehashed;
    EXPECT_EQ(parse_signature(sig)->prehashed, prehashed);
  }
}

TEST(Minisign, RefusesEveryKindOfBadSignature) {
  auto keys = generate_key_pair();
  auto other = generate_key_pair();
  auto key = *parse_public_key(keys.public_key_base64);
  const std::string good = sign_package(keys, kPackage, kComment, true);

  // Takes a fresh copy of the good file on each call, so one case cannot disturb another.
  auto with_line = [&](std::size_t i, const std::string& text) {
    auto ls = lines(good);
    ls[i] = text;
    return join(ls);
  };
  auto with_alg = [&](const std::string& alg) {
    std::string raw = unb64(lines(good)[1]);
    // Changes only the first two of the 74 bytes; key id and signature stay. With "Ed" in place of
    // "ED", a signature made over the digest is checked against the package itself and fails.
    raw.replace(0, 2, alg);
    return with_line(1, b64(raw));
  };
  // The trusted comment altered but still carrying the right version.
  std::string recommented = with_line(2, "trusted comment: " + kComment + "\tnote:added");

  struct Case {
    std::string name, signature, package, version, reason;
  };
  // The cases follow the order of the checks, and each passes those before the one it names.
  // "AAAA", for one, is good base64 but holds 3 bytes instead of 74. The cases without a version
  // are properly signed, so only the missing field can refuse them.
  const Case cases[] = {
      {"not base64", "%%%", kPackage, "0.2.0", "not valid base64"},
      {"not text", b64("\xff\xfe\n"), kPackage, "0.2.0", "not readable text"},
      {"too short", b64("untrusted comment: x\n"), kPackage, "0.2.0", "incomplete"},
      {"bad signature line", with_line(1, "AAAA"), kPackage, "0.2.0", "signature line is malformed"},
      {"other algorithm", with_alg("Bx"), kPackage, "0.2.0", "unknown algorithm"},
      {"other key", sign_package(other, kPackage, kComment, true), kPackage, "0.2.0", "another key"},
      {"tampered package", good, kPackage + "x", "0.2.0", "does not match the package"},
      {"prehash flag flipped", with_alg("Ed"), kPackage, "0.2.0", "does not match the package"},
      {"tampered comment", recommented, kPackage, "0.2.0", "trusted comment signature"},
      {"no version", sign_package(keys, kPackage, "timestamp:1", true), kPackage, "0.2.0",
       "does not state the version"},
      {"other version", good, kPackage, "0.2.1", "made for version 0.2.0, not 0.2.1"},
      // "version:" must begin a field; "subversion:" does not count
      {"version inside a field", sign_package(keys, kPackage, "subversion:0.2.0", true), kPackage, "0.2.0",
       "does not state the version"},
  };
  for (const auto& c : cases) {
    auto verified = verify_package(key, c.signature, c.package, c.version);
    // An ASSERT rather than an EXPECT, because error() may be read only when the verification
    // failed.
    ASSERT_FALSE(verified) << c.name;
    EXPECT_NE(verified.error().find(c.reason), std::string::npos) << c.name << ": " << verified.error();
  }
}

TEST(Minisign, ReadsTheVersionField) {
  EXPECT_EQ(signed_version("timestamp:1\tversion:1.2.3\tfile:x"), "1.2.3");
  // An empty field is still found, so the answer is an empty version and not a missing one.
  EXPECT_EQ(signed_version("version:"), "");
  // A blank does not separate fields, so this is one field, and it begins with "timestamp:".
  EXPECT_EQ(signed_version("timestamp:1 version:1.2.3"), std::nullopt);
}

}  // namespace
}  // namespace updater
