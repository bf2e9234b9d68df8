// Release signing for the desktop updater.
//   update-sign keygen SECRET_FILE        writes a new key, prints the public key (152 characters)
//   update-sign sign SECRET_FILE PACKAGE VERSION [--legacy]
//                                         prints the manifest's "signature" text for PACKAGE
// The secret file holds the 64-byte secret key and the 8-byte key id as hex.
#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "minisign.hpp"

namespace {

// Two digits per byte, with a leading zero where needed (10 becomes "0a"), give the fixed width
// that unhex relies on.
std::string hex(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", p[i]);
  return out;
}

bool unhex(const std::string& text, unsigned char* out, std::size_t n) {
  // The exact length is checked before any write, so a wrong-sized text leaves the output
  // untouched; 64 bytes need 128 digits.
  if (text.size() != n * 2) return false;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<unsigned char>(std::stoul(text.substr(i * 2, 2), nullptr, 16));
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: update-sign keygen SECRET_FILE | sign SECRET_FILE PACKAGE VERSION [--legacy]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  if (command == "keygen") {
    auto keys = updater::generate_key_pair();
    std::ofstream out(argv[2]);
    // The sign command reads these three lines back in the same order.
    out << hex(keys.secret.data(), keys.secret.size()) << "\n"
        << hex(keys.key_id.data(), keys.key_id.size()) << "\n"
        << keys.public_key_base64 << "\n";
    // A failed open also leaves the stream in an error state, so it ends here before the public
    // key is printed.
    if (!out) return 1;
    std::cout << keys.public_key_base64 << "\n";
    return 0;
  }
  if (command == "sign" && argc >= 5) {
    std::ifstream in(argv[2]);
    std::string secret, id, pub;
    std::getline(in, secret);
    std::getline(in, id);
    std::getline(in, pub);
    updater::KeyPair keys;
    keys.public_key_base64 = pub;
    // A missing file leaves both strings empty, which fails the length check and ends in this
    // message too.
    if (!unhex(secret, keys.secret.data(), keys.secret.size()) ||
        !unhex(id, keys.key_id.data(), keys.key_id.size())) {
      std::fprintf(stderr, "update-sign: %s is not a secret key file\n", argv[2]);
      return 1;
    }
    std::ifstream pkg(argv[3], std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(pkg), std::istreambuf_iterator<char>()};
    // The iterators read the buffer directly, so a normal read leaves the stream good; a package
    // that could not be opened has the fail bit without end-of-file and stops here.
    if (!pkg.good() && !pkg.eof()) return 1;
    bool legacy = argc >= 6 && std::string(argv[5]) == "--legacy";
    // Tabs separate the fields, and only the package's file name goes in, not its directory.
    std::string comment = fmt::format("timestamp:{}\tfile:{}\tversion:{}", std::time(nullptr),
                                      std::filesystem::path(argv[3]).filename().string(), argv[4]);
    // The last argument is the inverse of the flag: true unless --legacy was given.
    std::cout << updater::sign_package(keys, bytes, comment, !legacy) << "\n";
    return 0;
  }
  return usage();
}
