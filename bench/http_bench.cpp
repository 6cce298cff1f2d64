// The shared HTTP client against a loopback server: round trips of a small JSON request, and
// 50 parallel 200 KB "blob" answers, whose Base64 text is built as the command builds it.

#include <benchmark/benchmark.h>

#include <latch>
#include <random>

#include "bridge/http_client.h"
#include "bridge/http_request.h"
#include "bridge/text_codec.h"
#include "loopback_server.h"

namespace {

using zr::bridge::HttpClient;
using zr::bridge::HttpOutcome;
using zr::bridge::HttpRequest;
using zr::bridge::Json;

// 200 KiB, that is 204800 bytes, per blob answer.
constexpr std::size_t blob_size = 200 * 1024;
constexpr int parallel_blobs = 50;

// The fixed seed 42 gives the same bytes on every run. Each byte keeps the low 8 bits of one
// 32-bit draw.
std::string random_bytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Allows long keep-alive so the client's connections are reused across iterations instead of
// reconnecting. The blob handler captures this and serves the blob member.
struct Peer {
    Peer() {
        server.server().set_keep_alive_max_count(100000);
        server.server().set_keep_alive_timeout(5);
        server.server().Post("/json", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(R"({"ok":true,"echo":)" + req.body + "}", "application/json");
        });
        server.server().Get("/blob", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(blob, "application/octet-stream");
        });
        server.start();
    }
    // Declared before server, so it is built before the server starts and destroyed after the
    // server.
    std::string blob = random_bytes(blob_size);
    LoopbackServer server{64};
};

// Started on first use, shared by every benchmark, and kept until exit.
Peer& peer() {
    static Peer instance;
    return instance;
}

// Each benchmark builds its own client, so no connection pool carries over between benchmarks.
HttpClient client() {
    zr::bridge::HttpClientOptions options;
    options.user_agent = "ZENTROVA-Radio-Desktop";
    options.proxies = {};
    return HttpClient::build(std::move(options)).value();
}

HttpRequest request_from(const Json& req) {
    return zr::bridge::read_http_request(req).value();
}

// A fresh latch each iteration blocks the benchmark thread until the callback has built the
// record, so each iteration times one full round trip.
void BM_JsonRoundTrip(benchmark::State& state) {
    HttpClient http = client();
    HttpRequest request = request_from(
        {{"url", peer().server.url("/json")}, {"method", "POST"}, {"data", {{"station", 2}}}});
    for (auto _ : state) {
        std::latch done(1);
        Json record;
        zr::bridge::send_http_request(http, request, [&](HttpOutcome outcome) {
            record = Json(zr::bridge::http_response_record(std::move(outcome).value(), false));
            done.count_down();
        });
        done.wait();
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRoundTrip)->UseRealTime();

// Sends the 50 requests at once and waits for all records; answers the Base64 text's length.
std::size_t blob_batch(const HttpClient& http, const HttpRequest& request) {
    // Counted down once per answer; wait returns only when all 50 records are built.
    std::latch done(parallel_blobs);
    // Atomic because callbacks for different answers may run at the same time.
    std::atomic<std::size_t> text{0};
    for (int i = 0; i < parallel_blobs; ++i) {
        zr::bridge::send_http_request(http, request, [&](HttpOutcome outcome) {
            auto record = zr::bridge::http_response_record(std::move(outcome).value(), true);
            // Summing the Base64 lengths gives the batch a result the caller can keep observable.
            text += record["data"].get_ref<const std::string&>().size();
            done.count_down();
        });
    }
    done.wait();
    return text;
}

void BM_ParallelBlobs(benchmark::State& state) {
    HttpClient http = client();
    HttpRequest request =
        request_from({{"url", peer().server.url("/blob")}, {"responseType", "blob"}});
    // The test server accepts few new connections at once; measure with the pool filled.
    blob_batch(http, request);
    for (auto _ : state) {
        benchmark::DoNotOptimize(blob_batch(http, request));
    }
    // Counts raw blob bytes, 50 × 204800 = 10,240,000 per iteration, not the larger Base64 text.
    state.SetBytesProcessed(state.iterations() * parallel_blobs * blob_size);
}
BENCHMARK(BM_ParallelBlobs)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times the Base64 of one blob alone, to compare against the whole batch.
void BM_Base64Of200KB(benchmark::State& state) {
    std::string bytes = random_bytes(blob_size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zr::bridge::base64_encode(bytes));
    }
    state.SetBytesProcessed(state.iterations() * blob_size);
}
BENCHMARK(BM_Base64Of200KB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
