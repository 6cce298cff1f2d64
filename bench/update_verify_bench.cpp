// The updater verifies the whole installer twice, once after the download and once before the
// install: the cost of one verification by installer size, for both minisign algorithms.

#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <string>

#include "update/minisign.h"
#include "update_support/minisign_tool.h"

namespace {

using zr::update::testing::SignOptions;
using zr::update::testing::test_key;

struct Signed {
    std::string bytes;
    std::string signature;
};

// An installer of `mebibytes` MiB signed by the real minisign, made once per size and algorithm.
const Signed& installer(std::size_t mebibytes, bool legacy) {
    static std::map<std::pair<std::size_t, bool>, Signed> made;
    auto [entry, fresh] = made.try_emplace({mebibytes, legacy});
    if (fresh) {
        entry->second.bytes.assign(mebibytes << 20, '\x5a');
        entry->second.bytes[0] = 'M';
        entry->second.signature =
            test_key().sign(entry->second.bytes, SignOptions{legacy, "version:2.12.0"});
    }
    return entry->second;
}

void verify(benchmark::State& state, bool legacy) {
    const Signed& signed_installer = installer(static_cast<std::size_t>(state.range(0)), legacy);
    std::span bytes(reinterpret_cast<const std::uint8_t*>(signed_installer.bytes.data()),
                    signed_installer.bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(zr::update::minisign::verify_update(
            test_key().public_key(), signed_installer.signature, bytes, "2.12.0"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK_CAPTURE(verify, prehashed, false)
    ->Arg(1)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verify, legacy, true)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
