/*
 * Holds the output page, its script and their response headers. The script opens a WebSocket to
 * /ws with the key from the address's fragment as a subprotocol, and sends "watch" on each
 * connection, since a new socket is unknown until it does. Each "offer" replaces the peer
 * connection and is answered; an arriving track starts the video. The track, candidate and close
 * callbacks first check that their connection is still the current one, so late events from a
 * replaced one change nothing. Reconnects wait 500, 1000, 2000, 4000, then 8000 ms, and start over
 * at 500 once a socket opens.
 */
#include "output/output_page.h"

namespace nuvora {

// The script finds the video by the id "output" and writes its state into the body's data-state,
// so those names must change in both constants together. "defer" makes the script run after the
// document is parsed, when both elements exist. The page needs its script as a separate address
// because the policy in output_page_headers() allows no inline script.
const char* const kOutputPageHtml = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Nuvora output</title>
<script src="/output.js" defer></script>
</head>
<body data-state="connecting">
<video id="output" autoplay playsinline></video>
</body>
</html>
)";

// Plain script, no build step: it is served as it stands. Styles are set through the CSSOM, which
// the policy allows, rather than inline markup, which it does not.
const char* const kOutputPageScript = R"JS('use strict';
(() => {
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const video = document.getElementById('output');
  const page = document.body;
  let socket = null;
  let peer = null;
  let retry = 500;

  Object.assign(document.documentElement.style, { height: '100%', background: '#000' });
  Object.assign(page.style, { margin: '0', height: '100%', background: '#000', overflow: 'hidden' });
  Object.assign(video.style, { width: '100vw', height: '100vh', objectFit: 'contain', display: 'none' });

  // idle: connected, the studio is not live (a plain black frame); live: playing the output.
  function show(state) {
    page.dataset.state = state;
    video.style.display = state === 'live' ? 'block' : 'none';
  }
  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }
  function endPeer() {
    if (peer) peer.close();
    peer = null;
    video.srcObject = null;
  }
  function play() {
    video.muted = false;
    // Where sound may not start by itself, the picture still does.
    video.play().catch(() => {
      video.muted = true;
      return video.play().catch(() => {});
    });
  }

  async function answer(offer) {
    endPeer();
    const current = new RTCPeerConnection();
    peer = current;
    current.ontrack = (event) => {
      if (peer !== current) return;
      video.srcObject = event.streams[0] || new MediaStream([event.track]);
      play();
      show('live');
    };
    current.onicecandidate = (event) => {
      if (event.candidate && peer === current) send({ type: 'ice', candidate: event.candidate });
    };
    await current.setRemoteDescription(offer);
    await current.setLocalDescription(await current.createAnswer());
    if (peer === current) send({ type: 'answer', sdp: current.localDescription });
  }

  function handle(message) {
    switch (message.type) {
      case 'watching':
        if (!message.live) show('idle');
        return;
      case 'off-air':
        endPeer();
        return show('idle');
      case 'revoked':
        endPeer();
        show('connecting');
        return socket.close();
      case 'offer':
        return void answer(message.sdp).catch(() => endPeer());
      case 'ice':
        if (peer && message.candidate) peer.addIceCandidate(message.candidate).catch(() => {});
        return;
      default:
        return;
    }
  }

  // The socket comes back after the server or the network went away, waiting longer each time.
  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    const current = new WebSocket(scheme + location.host + '/ws', ['nuvora.signal', 'nuvora.watch.' + key]);
    socket = current;
    current.onopen = () => {
      retry = 500;
      send({ type: 'watch' });
    };
    current.onmessage = (event) => {
      try {
        handle(JSON.parse(event.data));
      } catch {
        // Not ours to act on.
      }
    };
    current.onclose = () => {
      if (socket !== current) return;
      endPeer();
      show('connecting');
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 8000);
    };
  }
  connect();
})();
)JS";

// With default-src 'none', a kind of resource that has no directive of its own is refused, so
// adding an image or a stylesheet to the page means extending this policy as well. The two
// literals form one header value, and base-uri, form-action and frame-ancestors are spelled out
// because default-src does not cover them.
std::vector<std::pair<std::string, std::string>> output_page_headers() {
  return {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; connect-src 'self'; media-src 'self' blob: mediastream:; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"Referrer-Policy", "no-referrer"},
  };
}

}  // namespace nuvora
