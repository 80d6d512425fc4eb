// The signalling socket's part in the output page: the studio's broadcast and offers to viewers,
// and a viewer socket, which may do nothing else.
#include "output/output_watch.h"
#include "server_context.h"
#include "signalling/signal_protocol.h"
#include "signalling/ws_session.h"

namespace nuvora {

bool WsSession::handle_output(std::string_view text) {
  const bool watcher = !origin_.watch_key.empty();
  auto& output = context_.router.output();
  switch (OutputChannel::classify(text, watcher)) {
    case OutputChannel::Kind::none:
      return false;
    case OutputChannel::Kind::broadcast:
      output.channel.broadcast(shared_from_this());
      return true;
    case OutputChannel::Kind::broadcast_end:
      output.channel.broadcast_end(this);
      return true;
    case OutputChannel::Kind::watch:
      // A key revoked since the upgrade no longer lets the socket (re)join.
      if (!output.keys.admits(origin_.watch_key)) {
        say(error_message("The watch key has been revoked"));
        return true;
      }
      output.channel.watch(shared_from_this());
      return true;
    case OutputChannel::Kind::to_viewer:
      if (auto error = output.channel.to_viewer(this, text); !error.empty()) say(error_message(error));
      return true;
    case OutputChannel::Kind::from_viewer:
      if (auto error = output.channel.from_viewer(this, text); !error.empty()) say(error_message(error));
      return true;
  }
  return true;
}

}  // namespace nuvora
