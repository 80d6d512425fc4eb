// Serving the largest script of the embedded table: decompress + respond through the request-path rule,
// against a plain copy of the same bytes (the least any response costs), and the peak extra memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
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
    if (entry.key.ends_with(".js") && entry.size > largest) {
      largest = entry.size;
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

// Heap bytes in use while `counting`, and their peak: every malloc of the process (the decoder's
// included) passes through here on its way to glibc's own.
bool counting = false;
long long heap_now = 0;
long long heap_peak = 0;

void count(long long delta) {
  if (!counting) return;
  heap_now += delta;
  heap_peak = std::max(heap_peak, heap_now);
}

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* address, std::size_t size);
void __libc_free(void* address);

void* malloc(std::size_t size) {
  void* address = __libc_malloc(size);
  if (address != nullptr) count(static_cast<long long>(malloc_usable_size(address)));
  return address;
}
void* calloc(std::size_t count_, std::size_t size) {
  void* address = __libc_calloc(count_, size);
  if (address != nullptr) count(static_cast<long long>(malloc_usable_size(address)));
  return address;
}
void* realloc(void* address, std::size_t size) {
  const auto old = static_cast<long long>(address != nullptr ? malloc_usable_size(address) : 0);
  void* moved = __libc_realloc(address, size);
  if (moved != nullptr) count(static_cast<long long>(malloc_usable_size(moved)) - old);
  return moved;
}
void free(void* address) {
  if (address != nullptr) count(-static_cast<long long>(malloc_usable_size(address)));
  __libc_free(address);
}
}

int main(int argc, char** argv) {
  const std::string key = largest_script();
  // Resident memory of the first request of a process: the response, the decoder and the stored bytes
  // paged in from the executable (file pages the system may drop again).
  const long before = max_rss_kib();
  const std::size_t size = nuvora::assets::serve_request_path(embedded_assets(), key).asset.bytes.size();
  const long after = max_rss_kib();
  // Heap of one request: the response buffer plus whatever the decoder and the rule allocate beside it.
  counting = true;
  benchmark::DoNotOptimize(nuvora::assets::serve_request_path(embedded_assets(), key));
  counting = false;
  const double kib = static_cast<double>(heap_peak) / 1024.0;
  std::printf(
      "largest script: %s, %zu bytes; peak extra memory of one request: %.0f KiB of heap (%.2f x its size); "
      "first request of the process: %ld KiB resident (%.2f x)\n",
      key.c_str(), size, kib, static_cast<double>(heap_peak) / static_cast<double>(size), after - before,
      static_cast<double>(after - before) * 1024.0 / static_cast<double>(size));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
