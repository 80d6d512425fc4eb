// Soak of the signalling rooms: for a fixed time, many workers each run room sessions back to
// back. A session is two members (the second on --port2, so on another process when rooms are
// shared through Redis) that join a fresh room, relay numbered "ice" messages both ways, after
// which one leaves and the other waits for its peer-left. Every message of a clean session must
// arrive, in order. Meanwhile the servers' resident memory and open descriptors are sampled once a
// second. Prints one JSON line with the figures.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::uint16_t port = 8787, port2 = 0;
  int seconds = 60, workers = 32, messages = 25;
  std::vector<int> pids;
  std::string token, name = "soak";
};

struct Totals {
  std::atomic<long> sessions{0}, clean{0}, sent{0}, received{0}, lost{0}, errors{0};
  std::mutex mutex;
  std::vector<double> peer_left_ms;
};

// Each session comes from an address of its own in 127/8, so the per-address join limit, which is
// there against code guessing, does not count a soak's thousands of sessions as one client.
net::ip::address_v4 source(long n) {
  n %= 250 * 250;
  return net::ip::make_address_v4((127u << 24) | (3u << 16) | (static_cast<unsigned>(n / 250) << 8) |
                                  static_cast<unsigned>(n % 250 + 1));
}

std::string room_code(long n) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code = "S";
  for (int k = 0; k < 7; ++k, n /= 32) code += alphabet[n % 32];
  return code;
}

using Socket = websocket::stream<tcp::socket>;

std::unique_ptr<Socket> connect(net::io_context& ioc, std::uint16_t port, net::ip::address_v4 from,
                                const std::string& token) {
  auto ws = std::make_unique<Socket>(ioc);
  auto& socket = ws->next_layer();
  socket.open(tcp::v4());
  socket.bind({from, 0});
  const timeval limit{5, 0};  // a server that stops answering fails the session instead of hanging it
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  socket.connect({net::ip::make_address_v4("127.0.0.1"), port});
  ws->set_option(websocket::stream_base::decorator([token](websocket::request_type& r) {
    r.set(beast::http::field::sec_websocket_protocol, "nuvora.signal, nuvora.token." + token);
  }));
  ws->handshake("127.0.0.1:" + std::to_string(port), "/ws");
  return ws;
}

std::string read_text(Socket& ws) {
  beast::flat_buffer buffer;
  ws.read(buffer);
  return beast::buffers_to_string(buffer.data());
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One session; false when something was missing or out of order.
bool session(net::io_context& ioc, const Options& o, long n, Totals& totals) {
  const std::string room = room_code(n);
  auto a = connect(ioc, o.port, source(n), o.token);
  auto b = connect(ioc, o.port2, source(n), o.token);
  a->write(net::buffer(R"({"type":"join","roomId":")" + room + "\"}"));
  if (!holds(read_text(*a), "\"peerCount\":1")) return false;
  b->write(net::buffer(R"({"type":"join","roomId":")" + room + "\"}"));
  if (!holds(read_text(*b), "\"peerCount\":2") || !holds(read_text(*a), "peer-joined")) return false;
  bool in_order = true;
  for (Socket* from : {a.get(), b.get()}) {
    Socket* to = from == a.get() ? b.get() : a.get();
    for (int i = 0; i < o.messages; ++i) {
      from->write(net::buffer(R"({"type":"ice","roomId":")" + room + R"(","candidate":{"candidate":"candidate:)" +
                              std::to_string(i) + R"( 1 udp 2122260223 127.0.0.1 50000 typ host","sdpMid":"0"}})"));
      ++totals.sent;
    }
    for (int i = 0; i < o.messages; ++i) {
      const std::string got = read_text(*to);
      if (holds(got, "candidate:" + std::to_string(i) + " ")) {
        ++totals.received;
      } else {
        in_order = false;
        ++totals.lost;
      }
    }
  }
  const auto left = Clock::now();
  b->close(websocket::close_code::normal);
  if (!holds(read_text(*a), "peer-left")) return false;
  {
    std::lock_guard lock(totals.mutex);
    totals.peer_left_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - left).count());
  }
  a->close(websocket::close_code::normal);
  return in_order;
}

struct Usage {
  long rss_kib = 0, fds = 0;
};

Usage usage(const std::vector<int>& pids) {
  Usage u;
  for (int pid : pids) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) u.rss_kib += std::stol(line.substr(6));
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      ++u.fds;
  }
  return u;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") o.port = static_cast<std::uint16_t>(std::stoi(value));
    if (key == "--port2") o.port2 = static_cast<std::uint16_t>(std::stoi(value));
    if (key == "--seconds") o.seconds = std::stoi(value);
    if (key == "--workers") o.workers = std::stoi(value);
    if (key == "--messages") o.messages = std::stoi(value);
    if (key == "--token") o.token = value;
    if (key == "--name") o.name = value;
    if (key == "--server-pid") {
      std::stringstream list(value);
      for (std::string pid; std::getline(list, pid, ',');) o.pids.push_back(std::stoi(pid));
    }
  }
  if (o.port2 == 0) o.port2 = o.port;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Totals totals;
  std::atomic<long> next{0};
  std::atomic<bool> stop{false};
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::seconds(o.seconds);
  std::vector<Usage> samples{usage(o.pids)};
  std::thread sampler([&] {
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      samples.push_back(usage(o.pids));
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < o.workers; ++w) {
    workers.emplace_back([&] {
      net::io_context ioc;
      while (Clock::now() < deadline) {
        const long n = next++;
        try {
          const bool clean = session(ioc, o, n, totals);
          ++totals.sessions;
          if (clean) ++totals.clean;
        } catch (const std::exception&) {
          ++totals.errors;
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - started).count();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the servers close what the last sessions left
  stop = true;
  sampler.join();
  const Usage after = usage(o.pids);
  // Flat means: the second half of the run holds no more than its first half, once warmed up.
  const std::size_t n = samples.size();
  const auto peak = [&](std::size_t from, std::size_t to, auto field) {
    long m = 0;
    for (std::size_t i = from; i < to && i < n; ++i) m = std::max(m, samples[i].*field);
    return m;
  };
  const std::size_t warm = std::min<std::size_t>(n, 5), half = warm + (n - warm) / 2;
  std::printf(
      "{\"name\":\"%s\",\"seconds\":%.1f,\"workers\":%d,\"sessions\":%ld,\"clean\":%ld,\"errors\":%ld,"
      "\"sent\":%ld,\"received\":%ld,\"lost\":%ld,\"peer_left_ms\":{\"p50\":%.2f,\"p99\":%.2f,\"max\":%.2f},"
      "\"rss_kib\":{\"start\":%ld,\"first_half_peak\":%ld,\"second_half_peak\":%ld,\"after\":%ld},"
      "\"fds\":{\"start\":%ld,\"first_half_peak\":%ld,\"second_half_peak\":%ld,\"after\":%ld}}\n",
      o.name.c_str(), took, o.workers, totals.sessions.load(), totals.clean.load(), totals.errors.load(),
      totals.sent.load(), totals.received.load(), totals.lost.load(), percentile(totals.peer_left_ms, 0.5),
      percentile(totals.peer_left_ms, 0.99), percentile(totals.peer_left_ms, 1.0), samples[0].rss_kib,
      peak(warm, half, &Usage::rss_kib), peak(half, n, &Usage::rss_kib), after.rss_kib, samples[0].fds,
      peak(warm, half, &Usage::fds), peak(half, n, &Usage::fds), after.fds);
  return 0;
}
