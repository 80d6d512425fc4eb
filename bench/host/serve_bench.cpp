// Serving the largest script of the embedded table: decompress + respond through the request-path rule,
// against a plain copy of the same bytes (the least any response costs), and the peak extra memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/asset_table.h"
#include "assets/request_path.h"

namespace {

using nuvora::assets::embedded_assets;

std::string largest_script() {
  std::string key;
  std::size_t largest = 0;
  for (const auto& entry : embedded_assets().entries()) {
    if (entry.key.ends_with(".js") && entry.stored_size > largest) {
      largest = entry.stored_size;
      key = entry.key;
    }
  }
  return key;
}

void BM_ServeLargestScript(benchmark::State& state) {
  const std::string key = largest_script();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto result = nuvora::assets::serve_request_path(embedded_assets(), key);
    bytes = result.asset.bytes.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(key);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMillisecond);

// Baseline: the response buffer alone, filled by a copy of the already-decompressed bytes.
void BM_CopyLargestScript(benchmark::State& state) {
  const auto source = *embedded_assets().get(largest_script());
  for (auto _ : state) {
    nuvora::assets::Bytes copy(source.begin(), source.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopyLargestScript)->Unit(benchmark::kMillisecond);

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  // Peak extra memory of one request, measured first, in a process that has served nothing yet.
  const std::string key = largest_script();
  const long before = max_rss_kib();
  const std::size_t size = nuvora::assets::serve_request_path(embedded_assets(), key).asset.bytes.size();
  const long after = max_rss_kib();
  std::printf("largest script: %s, %zu bytes; peak extra memory of one request: %ld KiB (%.2f x its size)\n",
              key.c_str(), size, after - before, static_cast<double>(after - before) * 1024.0 / static_cast<double>(size));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
