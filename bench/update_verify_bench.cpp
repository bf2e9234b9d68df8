// Verifying a downloaded update package: the whole minisign check of a
// prehashed ("ED") signature over 100 MB, beside libsodium's bare BLAKE2b-512
// over the same bytes (the check's floor: its hashing is that digest).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "minisign.hpp"

namespace {

// Builds a 100 MB payload, a fresh key pair and a signature over it, all in memory, as the input
// both benchmarks read. The steps run in order because parsing the public key and signing both
// need the generated keys.
struct Package {
  std::string bytes;
  updater::KeyPair keys;
  updater::PublicKey key;
  std::string signature;
  Package() : bytes(100'000'000, '\0') {
    // A fixed pattern, the same bytes in every run: i = 1 gives 2654435761 >> 13 = 324027, whose
    // low byte is 187.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    keys = updater::generate_key_pair();
    key = *updater::parse_public_key(keys.public_key_base64);
    signature =
        updater::sign_package(keys, bytes, "timestamp:1765000000\tfile:ornevo-mail.deb\tversion:0.2.0", true);
  }
};

const Package& package() {
  // Built on the first call and then shared, so key generation and signing happen once, before a
  // timed loop starts.
  static const Package p;
  return p;
}

void BM_UpdateVerifyPrehashed(benchmark::State& state) {
  const Package& p = package();
  for (auto _ : state) {
    auto ok = updater::verify_package(p.key, p.signature, p.bytes, "0.2.0");
    if (!ok) state.SkipWithError(ok.error().c_str());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_UpdateVerifyPrehashed)->Unit(benchmark::kMillisecond);

void BM_UpdateVerifyBaselineBlake2b(benchmark::State& state) {
  const Package& p = package();
  unsigned char digest[crypto_generichash_BYTES_MAX];
  for (auto _ : state) {
    // The 64-byte output size selects the 512-bit digest; the null key of length 0 makes it
    // unkeyed.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(p.bytes.data()),
                       p.bytes.size(), nullptr, 0);
    benchmark::DoNotOptimize(digest);
  }
  // Ten iterations count as 1,000,000,000 bytes, so both benchmarks report comparable throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_UpdateVerifyBaselineBlake2b)->Unit(benchmark::kMillisecond);

}  // namespace
