#pragma once
// The output page's two halves that the HTTP routes and the signalling sockets share.
#include "output/output_channel.h"
#include "output/watch_keys.h"

namespace nuvora {

struct OutputWatch {
  WatchKeys keys;
  OutputChannel channel;
};

}  // namespace nuvora
