#pragma once
// Command-line options of nuvora-server and the limits every session works within.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/vendor_settings.h"
#include "signalling/shared_rooms/redis_url.h"

namespace nuvora {

struct JoinRateLimits {
  double connection_burst = 5, connection_per_second = 1;
  double address_burst = 32, address_per_second = 16;
  // Joins that found no member waiting (a new room, or a full one): what a sweep of room codes
  // makes almost only, and a user a few times a session.
  double missed_address_burst = 32, missed_address_per_second = 0.5;
  double missed_total_burst = 256, missed_total_per_second = 32;
};

struct Limits {
  std::size_t max_connections = 4096;
  // One peer address may hold this many of them, so that one program cannot take them all.
  std::size_t max_connections_per_address = 256;
  std::size_t header_bytes = 16 * 1024;
  std::size_t ws_message_bytes = 64 * 1024;
  // A member whose socket does not drain this much is dropped instead of buffering without end.
  std::size_t ws_queue_messages = 256;
  std::size_t ws_queue_bytes = 1024 * 1024;
  std::size_t speech_queue = 16;
  // Open /ws/recognize sockets: each one may hold a worker while its phrase is transcribed.
  std::size_t recognize_sessions = 8;
  // Audio is taken at real time: each socket may run this many seconds ahead of the clock, and the
  // whole process takes at most this many real-time streams (with as many bursts). The studio
  // streams one microphone; a reconnection may overlap two sockets briefly.
  double recognize_burst_seconds = 3;
  double recognize_streams = 2;
  // Every request body in flight together (reserved before a body is read).
  std::size_t body_budget_bytes = 256 * 1024 * 1024;
  // Routes that need no token take small bodies only.
  std::size_t unauthenticated_body_bytes = 16 * 1024;
  // Bodies at least this large are parsed off the I/O threads, and their memory is handed back after.
  std::size_t large_body_bytes = 256 * 1024;
  JoinRateLimits joins;
  // A request header must be complete this soon after the server starts waiting for it (a new
  // connection, or the last reply on a kept-alive one): idle connections do not pile up.
  std::chrono::milliseconds http_idle{5'000};
  std::chrono::milliseconds http_body{120'000};
  // A body's reservation is earned: its first bytes must come within the grace, and from then on
  // every byte received buys time at this rate; a body that falls behind loses its connection.
  std::chrono::milliseconds body_grace{5'000};
  std::size_t body_min_bytes_per_second = 256 * 1024;
  std::chrono::milliseconds ws_handshake{10'000};
  std::chrono::milliseconds ws_idle{60'000};
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;
  std::vector<std::string> extra_origins;
  // Public names (optionally with a port) the Host check also accepts, behind a reverse proxy.
  std::vector<std::string> allowed_hosts;
  // Reverse proxies (addresses) whose X-Forwarded-For names the client, and whose connections are
  // not held to the per-address cap (they carry every client).
  std::vector<std::string> trusted_proxies;
  std::optional<RedisAddress> redis;  // rooms shared with other processes through this Redis
  // The access token /api/session hands out; empty: a random one. Processes behind one address
  // share it (NUVORA_ACCESS_TOKEN), since a page may reach any of them.
  std::string access_token;
  unsigned threads = 0;  // 0: one per hardware thread
  bool quiet = false;
  // Also allows the interface's development server (port 1420) as an origin.
  bool dev = false;
  Limits limits;
  // Vendor accounts: main() fills them from the config file and the environment.
  std::optional<std::string> config_path;  // --config FILE
  bool check_config = false;               // --check-config: report and exit
  // --camera-file: the virtual camera writes this Y4M file (machines and tests without v4l2loopback).
  std::optional<std::string> camera_file;
  VendorSettings vendors;
};

struct ParsedOptions {
  std::optional<ServerOptions> options;  // empty when help or the version was asked for, or the line is wrong
  std::string error;                     // non-empty for a wrong command line
  bool help = false;
  bool version = false;
};

ParsedOptions parse_command_line(const std::vector<std::string>& args);
std::string usage_text();

// "scheme://host[:port]" with a lower-case scheme and nothing after the authority.
bool is_origin_text(const std::string& text);

// A token given from outside: at least 32 characters of letters, digits, '-', '_' and '.'.
bool is_access_token_text(const std::string& text);

}  // namespace nuvora
