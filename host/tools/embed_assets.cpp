// embed_assets <build output folder> <generated sources folder> [function name]
// Turns the interface build output into the host's asset table (see asset_bundle.h).
#include <cstdio>
#include <exception>
#include <string>

#include "asset_bundle.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: embed_assets <build output folder> <generated sources folder> [function]\n");
    return 2;
  }
  try {
    const auto files = nuvora::tools::bundle_folder(argv[1]);
    nuvora::tools::write_generated_sources(files, argv[2], argc == 4 ? argv[3] : "embedded_assets");
    std::printf("embed_assets: %zu files\n", files.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "embed_assets: %s\n", error.what());
    return 1;
  }
  return 0;
}
