// Serving the largest asset against the two costs it cannot avoid: copying the bytes and
// decoding them. Prints how many times slower serving is than each.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "assets/asset_table.h"
#include "assets/decompress.h"
#include "assets/serve.h"

namespace {

// The asset all three benchmarks measure. main checks that it is in the embedded table before
// anything runs, because compressed_largest dereferences the lookup without a null check.
constexpr std::string_view largest_key = "/am/a1/large.mp4";

// Returns a view of the stored compressed bytes, so no copy is made on any call.
std::string_view compressed_largest() {
    const zr::assets::AssetTable& table = zr::assets::embedded_table();
    return table.compressed(*table.find(largest_key));
}

// Decompresses once, on the first call, and keeps the plain bytes for the rest of the process.
// Every benchmark counts throughput in these plain bytes, even the decoder, whose input is the
// compressed form.
const std::string& plain_largest() {
    static const std::string plain = *zr::assets::decompress(compressed_largest());
    return plain;
}

void serve_largest(benchmark::State& state) {
    // The address handed to serve is the key appended to the scheme-and-host prefix.
    const std::string address = "zentrova://app.localhost" + std::string(largest_key);
    for (auto _ : state) {
        zr::assets::AssetAnswer answer = zr::assets::serve(zr::assets::embedded_table(), address);
        // Observing the body's data pointer keeps the otherwise unused serve call from being
        // optimised away.
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_largest().size()));
}
BENCHMARK(serve_largest);

void memcpy_largest(benchmark::State& state) {
    const std::string& plain = plain_largest();
    // Allocated once outside the loop, so each iteration times only the copy and no allocation.
    std::string copy(plain.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), plain.data(), plain.size());
        benchmark::DoNotOptimize(copy.data());
        // ClobberMemory makes the copied bytes count as used, so the memcpy cannot be elided.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(memcpy_largest);

void brotli_decode_largest(benchmark::State& state) {
    const std::string_view compressed = compressed_largest();
    // Sized to the plain length, so the whole decoded asset fits in one call.
    std::string out(plain_largest().size(), '\0');
    for (auto _ : state) {
        // Reset every iteration because BrotliDecoderDecompress overwrites size with the number of
        // bytes it wrote.
        std::size_t size = out.size();
        const BrotliDecoderResult result = BrotliDecoderDecompress(
            compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &size,
            reinterpret_cast<std::uint8_t*>(out.data()));
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(brotli_decode_largest);

// Keeps each benchmark's mean real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    // The console table is printed first. Only error-free iteration rows are kept, not aggregate
    // rows, and a later row with the same name replaces an earlier one. None of the benchmarks
    // sets a unit, so all three times share one unit and the ratios have none.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }

    void print_ratios() const {
        // A benchmark that did not run reads as 0.
        const auto time = [&](const char* name) {
            const auto found = times_.find(name);
            return found == times_.end() ? 0.0 : found->second;
        };
        const double serve = time("serve_largest");
        // Prints nothing unless all three ran, for example when a filter selected only some. This
        // also keeps the divisions away from zero.
        if (serve == 0 || time("memcpy_largest") == 0 || time("brotli_decode_largest") == 0) {
            return;
        }
        std::printf("largest asset: %zu bytes plain, %zu compressed\n", plain_largest().size(),
                    compressed_largest().size());
        // For example, serve at 3.0 ms and memcpy at 0.3 ms prints 10.0.
        std::printf("serve / memcpy:        %.1f\n", serve / time("memcpy_largest"));
        std::printf("serve / brotli decode: %.2f\n", serve / time("brotli_decode_largest"));
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (zr::assets::embedded_table().find(largest_key) == nullptr) {
        std::fprintf(stderr, "the bench table has no %s\n", std::string(largest_key).c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
