// Load generator for the signalling relay: N rooms of two WebSocket members on loopback exchange
// "ice" messages, first in a closed loop (each arrival answered at once, W messages in flight per
// room) for messages per second, then at a fixed total rate for relay latency. The send time
// travels inside each message, so latency is measured on one clock, sender to receiver.
// With --port2 the second member of each room connects to another server process (rooms shared
// through Redis). Prints one JSON line with the figures.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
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
  std::uint16_t port = 8787;
  std::uint16_t port2 = 0;  // 0: the same as port
  int rooms = 1000;
  int seconds = 5;
  int window = 4;
  int rate = 20000;  // messages per second over all rooms in the paced phase
  int threads = 4;
  std::vector<int> server_pids;  // every process doing the relay's work (servers, Redis)
  std::string name = "server";
  std::string token;  // the session token, offered as the studio's room link does
};

// The server limits joins per client address, as it should against code guessing; a thousand
// studios are a thousand machines, so the members connect from many loopback addresses (the whole
// of 127/8 is loopback), eight rooms to an address.
net::ip::address_v4 client_address(int room) {
  const int n = room / 8;
  return net::ip::make_address_v4((127u << 24) | (1u << 16) | (static_cast<unsigned>(n / 250) << 8) |
                                  static_cast<unsigned>(n % 250 + 1));
}

enum Mode { setup, closed_loop, draining, paced, done };
std::atomic<int> g_mode{setup};
std::atomic<bool> g_record{false};
std::atomic<long> g_sent{0}, g_received{0}, g_ready{0}, g_errors{0};

long now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string room_code(int i) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code = "R";
  for (int k = 0; k < 5; ++k, i /= 32) code += alphabet[i % 32];
  return code;
}

// A realistic trickled ICE candidate with the send time at the end.
std::string ice_message(const std::string& room) {
  return R"({"type":"ice","roomId":")" + room +
         R"(","candidate":{"candidate":"candidate:842163049 1 udp 1677729535 127.0.0.1 54321 typ srflx raddr 0.0.0.0 rport 0 generation 0 ufrag aBcD network-cost 999","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"aBcD"},"t":)" +
         std::to_string(now_ns()) + "}";
}

long sent_time(std::string_view text) {
  const auto at = text.rfind("\"t\":");
  if (at == std::string_view::npos) return 0;
  long t = 0;
  std::from_chars(text.data() + at + 4, text.data() + text.size(), t);
  return t;
}

class Member : public std::enable_shared_from_this<Member> {
 public:
  Member(net::io_context& ioc, std::string room, bool first, net::ip::address_v4 source, std::string token)
      : ws_(ioc.get_executor()),
        timer_(ws_.get_executor()),
        room_(std::move(room)),
        first_(first),
        source_(source),
        token_(std::move(token)) {}
  std::shared_ptr<Member> partner;  // the other member of the room (set before connecting)
  std::vector<std::uint32_t> latencies_ns;

  void connect(const tcp::endpoint& server) {
    auto& socket = beast::get_lowest_layer(ws_).socket();
    beast::error_code bind_ec;
    socket.open(tcp::v4(), bind_ec);
    if (!bind_ec) socket.bind({source_, 0}, bind_ec);
    if (bind_ec) return fail("bind", bind_ec);
    beast::get_lowest_layer(ws_).async_connect(server, [self = shared_from_this(), server](beast::error_code ec) {
      if (ec) return self->fail("connect", ec);
      beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
      self->ws_.set_option(websocket::stream_base::decorator([token = self->token_](websocket::request_type& r) {
        r.set(beast::http::field::origin, "http://127.0.0.1:4173");  // as the browser tests' studio page
        if (!token.empty()) r.set(beast::http::field::sec_websocket_protocol, "nuvora.signal, nuvora.token." + token);
      }));
      self->ws_.async_handshake("127.0.0.1:" + std::to_string(server.port()), "/ws", [self](beast::error_code ec) {
        if (ec) return self->fail("handshake", ec);
        self->ws_.text(true);
        self->open_ = true;
        self->read();
        if (self->first_) self->join_wanted_ = true;
        self->maybe_join();
      });
    });
  }
  // Runs `work` on this member's strand.
  template <typename F>
  void on_strand(F work) {
    net::post(ws_.get_executor(), [self = shared_from_this(), work] { work(*self); });
  }
  void send_ice() { send(ice_message(room_)), g_sent++; }
  void start_pacing(Clock::duration period, Clock::duration offset) {
    next_ = Clock::now() + offset;
    period_ = period;
    tick();
  }
  void close() {
    on_strand([](Member& m) {
      m.timer_.cancel();
      beast::error_code ec;
      beast::get_lowest_layer(m.ws_).socket().close(ec);
    });
  }

 private:
  void fail(const char* what = "error reply", beast::error_code ec = {}) {
    if (g_errors++ < 5) std::cerr << "relay_load: " << what << (ec ? ": " + ec.message() : std::string()) << "\n";
  }
  void tick() {
    timer_.expires_at(next_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || g_mode != paced) return;
      self->send_ice();
      self->next_ += self->period_;
      self->tick();
    });
  }
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto data = self->buffer_.cdata();
      self->on_message(std::string_view(static_cast<const char*>(data.data()), data.size()));
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }
  void on_message(std::string_view text) {
    if (text.starts_with(R"({"type":"ice")")) {
      const long t = sent_time(text);
      g_received++;
      if (g_record) latencies_ns.push_back(static_cast<std::uint32_t>(std::min<long>(now_ns() - t, UINT32_MAX)));
      if (g_mode == closed_loop) send_ice();
      return;
    }
    // Set-up: the first member joins, then its partner; the room is ready when both are in.
    if (text.find("\"joined\"") != std::string_view::npos) {
      if (first_) {
        partner->on_strand([](Member& m) {
          m.join_wanted_ = true;
          m.maybe_join();
        });
      } else {
        g_ready++;
      }
    } else if (text.find("\"error\"") != std::string_view::npos) {
      fail();
    }
  }
  // Joins once the socket is open and it is this member's turn (the second member joins after the
  // first has been answered, so that it is the one told "peer-joined").
  void maybe_join() {
    if (open_ && join_wanted_ && !join_sent_) {
      join_sent_ = true;
      send(R"({"type":"join","roomId":")" + room_ + "\"}");
    }
  }
  void send(std::string text) {
    queue_.push_back(std::make_shared<std::string>(std::move(text)));
    if (queue_.size() == 1) write();
  }
  void write() {
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail("write", ec);
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<std::string>> queue_;
  std::string room_;
  bool first_;
  bool open_ = false, join_wanted_ = false, join_sent_ = false;
  net::ip::address_v4 source_;
  std::string token_;
  Clock::time_point next_;
  Clock::duration period_{};
};

long rss_kib(int pid) {
  if (pid <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// CPU seconds (user + system) the process has used so far.
double cpu_seconds(int pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kib(const std::vector<int>& pids) {
  long total = 0;
  for (int pid : pids) total += rss_kib(pid);
  return total;
}

double cpu_seconds(const std::vector<int>& pids) {
  double total = 0;
  for (int pid : pids) total += cpu_seconds(pid);
  return total;
}

struct Percentiles {
  double p50 = 0, p99 = 0, p999 = 0, max = 0;
  std::size_t count = 0;
};

Percentiles collect(std::vector<std::shared_ptr<Member>>& members) {
  std::vector<std::uint32_t> all;
  for (auto& m : members) {
    all.insert(all.end(), m->latencies_ns.begin(), m->latencies_ns.end());
    m->latencies_ns.clear();
  }
  Percentiles p;
  p.count = all.size();
  if (all.empty()) return p;
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) {
    return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))] / 1000.0;
  };
  p.p50 = at(0.5);
  p.p99 = at(0.99);
  p.p999 = at(0.999);
  p.max = all.back() / 1000.0;
  return p;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--port")
      o.port = static_cast<std::uint16_t>(std::stoi(value));
    else if (key == "--rooms")
      o.rooms = std::stoi(value);
    else if (key == "--seconds")
      o.seconds = std::stoi(value);
    else if (key == "--window")
      o.window = std::stoi(value);
    else if (key == "--rate")
      o.rate = std::stoi(value);
    else if (key == "--threads")
      o.threads = std::stoi(value);
    else if (key == "--port2")
      o.port2 = static_cast<std::uint16_t>(std::stoi(value));
    else if (key == "--server-pid") {
      std::stringstream list(value);
      for (std::string pid; std::getline(list, pid, ',');) o.server_pids.push_back(std::stoi(pid));
    } else if (key == "--name")
      o.name = value;
    else if (key == "--token")
      o.token = value;
  }
  return o;
}

// The I/O threads: one io_context each, since a single shared one would make the generator its
// own bottleneck.
struct Pool {
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  explicit Pool(int n) {
    for (int i = 0; i < n; ++i) {
      contexts.push_back(std::make_unique<net::io_context>(1));
      guards.push_back(net::make_work_guard(*contexts.back()));
    }
    for (auto& ioc : contexts) threads.emplace_back([&ioc] { ioc->run(); });
  }
  net::io_context& at(std::size_t i) { return *contexts[i % contexts.size()]; }
  void finish(bool abandon) {
    guards.clear();
    if (abandon) {
      for (auto& ioc : contexts) ioc->stop();
    }
    for (auto& t : threads) t.join();
  }
};

// Connects and joins every room, in batches so that listen backlogs do not overflow.
bool set_up_rooms(const Options& o, Pool& pool, std::vector<std::shared_ptr<Member>>& members) {
  const tcp::endpoint server(net::ip::make_address("127.0.0.1"), o.port);
  const tcp::endpoint server2(net::ip::make_address("127.0.0.1"), o.port2 != 0 ? o.port2 : o.port);
  for (int r = 0; r < o.rooms; ++r) {
    auto a = std::make_shared<Member>(pool.at(2 * r), room_code(r), true, client_address(r), o.token);
    auto b = std::make_shared<Member>(pool.at(2 * r + 1), room_code(r), false, client_address(r), o.token);
    a->partner = b;
    b->partner = a;
    members.push_back(a);
    members.push_back(b);
    b->connect(server2);
    a->connect(server);
    if (r % 50 == 49) wait_for([&] { return g_ready >= r - 100; }, std::chrono::seconds(10));
  }
  if (wait_for([&] { return g_ready == o.rooms; }, std::chrono::seconds(30))) return true;
  std::cerr << "relay_load: only " << g_ready << " of " << o.rooms << " rooms ready (" << g_errors << " errors)\n";
  return false;
}

struct LoopResult {
  double msgs_per_s = 0, cpu_us_per_msg = 0, cores = 0;
  Percentiles latency;
};

// Closed loop: `window` messages in flight per room, each arrival answered at once.
LoopResult closed_loop_phase(const Options& o, std::vector<std::shared_ptr<Member>>& members) {
  g_mode = closed_loop;
  for (int r = 0; r < o.rooms; ++r) {
    members[2 * r]->on_strand([w = o.window](Member& m) {
      for (int k = 0; k < w; ++k) m.send_ice();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up
  const long received_before = g_received;
  const double cpu_before = cpu_seconds(o.server_pids);
  g_record = true;
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  g_record = false;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = cpu_seconds(o.server_pids) - cpu_before;
  const long relayed = g_received - received_before;
  LoopResult result;
  result.msgs_per_s = relayed / seconds;
  result.cpu_us_per_msg = relayed > 0 ? cpu * 1e6 / relayed : 0;
  result.cores = cpu / seconds;
  g_mode = draining;
  wait_for([] { return g_received >= g_sent; }, std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // no member still records
  result.latency = collect(members);
  return result;
}

// Paced: one member per room sends at an even share of the total rate, staggered.
LoopResult paced_phase(const Options& o, std::vector<std::shared_ptr<Member>>& members) {
  g_mode = paced;
  const auto period = std::chrono::nanoseconds(1'000'000'000LL * o.rooms / o.rate);
  for (int r = 0; r < o.rooms; ++r) {
    const auto offset = std::chrono::nanoseconds(period.count() * r / o.rooms);
    members[2 * r]->on_strand([period, offset](Member& m) { m.start_pacing(period, offset); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  g_record = true;
  const long before = g_received;
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  g_record = false;
  LoopResult result;
  result.msgs_per_s = (g_received - before) / static_cast<double>(o.seconds);
  g_mode = done;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  result.latency = collect(members);
  return result;
}

std::string percentiles_json(const Percentiles& p) {
  char text[200];
  std::snprintf(text, sizeof text, R"({"samples":%zu,"p50_us":%.1f,"p99_us":%.1f,"p999_us":%.1f,"max_us":%.1f})",
                p.count, p.p50, p.p99, p.p999, p.max);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Pool pool(o.threads);
  const long rss_before = rss_kib(o.server_pids);
  std::vector<std::shared_ptr<Member>> members;
  const auto setup_started = Clock::now();
  if (!set_up_rooms(o, pool, members)) {
    pool.finish(true);
    return 1;
  }
  const double setup_s = std::chrono::duration<double>(Clock::now() - setup_started).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rss_idle = rss_kib(o.server_pids);
  const auto loop = closed_loop_phase(o, members);
  const auto paced_result = paced_phase(o, members);
  for (auto& m : members) m->close();
  pool.finish(false);

  std::printf(
      R"({"name":"%s","rooms":%d,"connections":%d,"setup_s":%.2f,"rss_before_kib":%ld,"rss_idle_kib":%ld,)"
      R"("idle_bytes_per_connection":%.0f,"window":%d,"closed_loop":{"msgs_per_s":%.0f,"server_cpu_us_per_msg":%.2f,)"
      R"("server_cores_busy":%.2f,"latency":%s},)"
      R"("paced":{"target_rate":%d,"msgs_per_s":%.0f,"latency":%s},"errors":%ld})"
      "\n",
      o.name.c_str(), o.rooms, 2 * o.rooms, setup_s, rss_before, rss_idle,
      (rss_idle - rss_before) * 1024.0 / (2 * o.rooms), o.window, loop.msgs_per_s, loop.cpu_us_per_msg, loop.cores,
      percentiles_json(loop.latency).c_str(), o.rate, paced_result.msgs_per_s,
      percentiles_json(paced_result.latency).c_str(), g_errors.load());
  return g_errors > 0 ? 1 : 0;
}
