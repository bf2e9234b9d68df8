// Runs a fuzz target without libFuzzer: a fixed-seed stream of random and
// mutated inputs, bounded in count, so CTest can run every target on each build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Fragments that steer random inputs toward the shapes parsers care about.
const char* const kPieces[] = {"{",    "}",     "[", "]", "\"",    ":",  ",",     "\\", "\\u",     "null",
                               "true", "false", "0", "-", "1e400", ".5", "\"a\"", " ",  "\n",      "\xc3\xa9",
                               "\xff", "<",     ">", "/", "=",     "&",  "@",     "%",  "http://", "\x00"};

}  // namespace

// Replays every file of a corpus folder first: inputs that once broke a
// target stay checked on every build.
long replay(const char* folder) {
  long n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++n;
  }
  return n;
}

int main(int argc, char** argv) {
  long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  if (argc > 2) std::printf("%ld corpus inputs, no crash\n", replay(argv[2]));
  std::mt19937_64 rng(0x0e7e70);
  std::vector<uint8_t> buf;
  for (long i = 0; i < rounds; ++i) {
    buf.clear();
    size_t parts = rng() % 64;
    for (size_t p = 0; p < parts; ++p) {
      if (rng() % 3 == 0) {
        buf.push_back(static_cast<uint8_t>(rng()));
      } else {
        const char* piece = kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        std::string s = piece[0] ? piece : std::string(1, '\0');
        buf.insert(buf.end(), s.begin(), s.end());
      }
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld inputs, no crash\n", rounds);
  return 0;
}
