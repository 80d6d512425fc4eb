// What a hostile local program or page tries against the server: bodies built to blow up the
// parser, bodies held open to pile up memory, refused routes fed anyway, join floods, doubled
// headers. The server must refuse each at once and stay within its memory.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>

#include "signalling/join_limiter.h"
#include "support/clients.h"
#include "support/test_server.h"
#include "text/json_fields.h"

namespace nuvora::test {
namespace {

using nlohmann::json;
namespace net = boost::asio;

constexpr std::size_t MiB = 1024 * 1024;

// "VmHWM" or "VmRSS" of this process, in bytes.
std::size_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Starts a new peak-memory measurement (Linux resets VmHWM to the current size on "5").
bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// How far the peak has risen above `before` (the kernel updates the peak lazily, so it may read
// a little below a later current size).
std::size_t peak_growth(std::size_t before) {
  const std::size_t peak = status_bytes("VmHWM");
  return peak > before ? peak - before : 0;
}

// A request whose header and first body bytes are sent, and whose rest may come later or never.
class HeldRequest {
 public:
  HeldRequest(std::uint16_t port, const std::string& head, const std::string& first_bytes = {}) : socket_(ioc_) {
    socket_.connect({net::ip::make_address("127.0.0.1"), port});
    timeval limit{3, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    net::write(socket_, net::buffer(head + first_bytes));
  }
  void send(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }
  void try_send(const std::string& bytes, boost::system::error_code& ec) {
    net::write(socket_, net::buffer(bytes), ec);
  }
  // Whether the server has ended the connection (reads give end of stream or a reset).
  bool closed() {
    char byte = 0;
    boost::system::error_code ec;
    socket_.read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
  }
  // The status line of the reply, or "" when none comes within the receive limit.
  std::string status_line() {
    std::string got;
    char buffer[4096];
    boost::system::error_code ec;
    while (got.find("\r\n") == std::string::npos) {
      const std::size_t n = socket_.read_some(net::buffer(buffer), ec);
      if (ec) break;
      got.append(buffer, n);
    }
    return got.substr(0, got.find("\r\n"));
  }
  // Whether a reply is already waiting, without waiting for one.
  bool answered() {
    net::socket_base::bytes_readable readable(true);
    socket_.io_control(readable);
    return readable.get() > 0;
  }

 private:
  net::io_context ioc_;
  net::ip::tcp::socket socket_;
};

std::string post_head(const TestServer& server, const std::string& target, std::size_t length, bool token = true) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
         "\r\nContent-Type: application/json\r\n" + (token ? "Authorization: " + server.bearer() + "\r\n" : "") +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(JsonDepth, NestingIsCountedOutsideStringsOnly) {
  const std::string deep64 = std::string(64, '[') + std::string(64, ']');
  const std::string deep65 = std::string(65, '[') + std::string(65, ']');
  const struct {
    std::string text;
    bool within;
  } cases[] = {
      {R"({"a":[1,{"b":[2]}]})", true},
      {deep64, true},
      {deep65, false},
      {"{\"a\":" + deep64 + "}", false},
      {R"({"text":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", true},
      // An escaped quote does not end the string, so the brackets after it are still text.
      {R"({"text":"\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", true},
      {std::string(50 * MiB, '['), false},
      // Closers without openers do not buy depth for later openers.
      {std::string(100, ']') + deep65, false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_depth_within(c.text, 64), c.within) << c.text.substr(0, 90);
  EXPECT_THROW(parse_json_object("{\"a\":" + deep64 + "}"), FieldError);
}

TEST(BodyAbuse, ADeeplyNestedBodyIsRefusedWithinBoundedMemory) {
  TestServer server;
  const std::string nested(40 * MiB, '[');  // under the talking-video route's 48 MiB limit
  const bool measured = reset_peak_memory();
  const std::size_t before = status_bytes("VmRSS");
  const auto reply = post_json(server.port(), "/api/talking-video/generate", json::parse("{}"), server.bearer());
  ASSERT_EQ(reply.status, 400u);  // (the route works before the attack)
  HeldRequest attack(server.port(), post_head(server, "/api/talking-video/generate", nested.size()));
  attack.send(nested);
  EXPECT_EQ(attack.status_line(), "HTTP/1.1 400 Bad Request");
  const auto after = http_call(server.port(), {"GET", "/health", {}, ""});
  EXPECT_EQ(after.status, 200u);
  if (measured) {
    // The body itself (read once, then handed to a parser thread) and little else: a parser that
    // built the nesting took gigabytes.
    EXPECT_LT(peak_growth(before), 160 * MiB) << "peak growth " << peak_growth(before) / MiB << " MiB";
  }
}

// Wide bodies within the depth limit: each small value costs the parser far more than its bytes,
// so they are refused by their shape before anything is built.
TEST(BodyAbuse, WideBodiesAreRefusedByTheirShapeWithinBoundedMemory) {
  TestServer server;
  const auto repeated = [](const std::string& open, const std::string& unit, const std::string& close) {
    std::string body = open;
    const std::size_t count = (40 * MiB - open.size() - close.size()) / (unit.size() + 1);
    body.reserve(open.size() + count * (unit.size() + 1) + close.size());
    for (std::size_t i = 0; i < count; ++i) body.append(i ? "," : "").append(unit);
    return body + close;
  };
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"nested empty arrays in a member", repeated(R"({"a":[)", "[[[]]]", "]}")},
      {"empty objects in a member", repeated(R"({"a":[)", "{}", "]}")},
      {"many members", repeated("{", R"("k":0)", "}")},
      {"empty objects at the top", repeated("[", "{}", "]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool measured = reset_peak_memory();
    const std::size_t before = status_bytes("VmRSS");
    HeldRequest attack(server.port(), post_head(server, "/api/talking-video/generate", c.body.size()));
    attack.send(c.body);
    EXPECT_EQ(attack.status_line(), "HTTP/1.1 400 Bad Request");
    // The body read once, and little else: parsing these took gigabytes.
    if (measured) {
      EXPECT_LT(peak_growth(before), 2 * c.body.size()) << peak_growth(before) / MiB << " MiB";
    }
  }
  EXPECT_EQ(http_call(server.port(), {"GET", "/health", {}, ""}).status, 200u);
}

TEST(BodyAbuse, BodiesInFlightTogetherStayWithinTheBudget) {
  auto options = TestServer::defaults();
  options.limits.body_budget_bytes = 8 * MiB;
  // One I/O thread, and a reply from it after each request, so that requests are seen in order.
  options.threads = 1;
  TestServer server(options);
  const auto in_order = [&] { ASSERT_EQ(http_call(server.port(), {"GET", "/health", {}, ""}).status, 200u); };
  const std::size_t size = 3 * MiB;
  const std::string target = "/api/talking-video/generate";
  // Two bodies fit and are held open; the third is refused before anything of it is read.
  HeldRequest a(server.port(), post_head(server, target, size), "{");
  in_order();
  HeldRequest b(server.port(), post_head(server, target, size), "{");
  in_order();
  HeldRequest c(server.port(), post_head(server, target, size), "{");
  EXPECT_EQ(c.status_line(), "HTTP/1.1 503 Service Unavailable");
  // A body of undeclared length could grow to the route's 48 MiB: more than the budget.
  HeldRequest chunked(server.port(), "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                         std::to_string(server.port()) + "\r\nAuthorization: " + server.bearer() +
                                         "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(chunked.status_line(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_FALSE(a.answered());
  EXPECT_FALSE(b.answered());
  // Once a finishes, its share is free for the next request, and the budget is full again after.
  a.send(std::string(size - 1, ' '));
  EXPECT_EQ(a.status_line(), "HTTP/1.1 400 Bad Request");
  ASSERT_TRUE(wait_until([&] {
    HeldRequest d(server.port(), post_head(server, target, 2 * MiB), "{");
    d.send(std::string(2 * MiB - 1, ' '));
    return d.status_line() == "HTTP/1.1 400 Bad Request";
  }));
  HeldRequest e(server.port(), post_head(server, target, size), "{");
  in_order();
  HeldRequest f(server.port(), post_head(server, target, size), "{");
  EXPECT_EQ(f.status_line(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_FALSE(e.answered());
}

// Declaring bodies and sending nothing (or a trickle) once held the budget for the 120 s body
// time-out, and every large request got 503 meanwhile.
TEST(BodyAbuse, BodiesThatDoNotArriveLoseTheirReservationAndConnection) {
  auto options = TestServer::defaults();
  options.limits.body_budget_bytes = 8 * MiB;
  options.limits.body_grace = std::chrono::milliseconds(300);
  options.limits.body_min_bytes_per_second = 64 * 1024;
  options.threads = 1;
  TestServer server(options);
  const std::size_t size = 3 * MiB;
  const std::string target = "/api/talking-video/generate";
  const auto in_order = [&] { ASSERT_EQ(http_call(server.port(), {"GET", "/health", {}, ""}).status, 200u); };
  HeldRequest silent(server.port(), post_head(server, target, size));
  in_order();
  HeldRequest trickle(server.port(), post_head(server, target, size), "{");
  in_order();
  HeldRequest refused(server.port(), post_head(server, target, size), "{");
  EXPECT_EQ(refused.status_line(), "HTTP/1.1 503 Service Unavailable");
  // 512 bytes every 50 ms is 10 KiB/s, far below the minimum: the trickle is cut off too.
  boost::system::error_code ec;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!ec && std::chrono::steady_clock::now() < until) {
    trickle.try_send(std::string(512, ' '), ec);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(ec) << "the trickling body was still taken after 5 s";
  EXPECT_EQ(silent.status_line(), "");
  EXPECT_TRUE(silent.closed());
  // Their reservations are free again: a body sent at a fair pace, in pieces, is served.
  HeldRequest fair(server.port(), post_head(server, target, size), "{");
  for (int piece = 0; piece < 3; ++piece) {
    std::this_thread::sleep_for(100ms);
    fair.send(std::string(piece < 2 ? MiB : MiB - 1, ' '));
  }
  EXPECT_EQ(fair.status_line(), "HTTP/1.1 400 Bad Request");  // {} lacks the fields, but was read
}

TEST(BodyAbuse, RefusedAndUnavailableRoutesAnswerBeforeTheBody) {
  TestServer server;
  const struct {
    std::string head;
    std::string status;
  } cases[] = {
      // A cloud route of this server can only say it is not configured: it reads nothing.
      {post_head(server, "/api/voices/register", 32 * MiB, false), "HTTP/1.1 503 Service Unavailable"},
      {post_head(server, "/api/voice/speech-to-speech", 4 * MiB, false), "HTTP/1.1 503 Service Unavailable"},
      {post_head(server, "/api/talking-video/generate", 40 * MiB, false), "HTTP/1.1 401 Unauthorized"},
      {post_head(server, "/api/nowhere", 40 * MiB), "HTTP/1.1 404 Not Found"},
  };
  for (const auto& c : cases) {
    HeldRequest request(server.port(), c.head);  // no body byte is ever sent
    EXPECT_EQ(request.status_line(), c.status) << c.head.substr(0, 40);
  }
}

TEST(HeaderAbuse, ExactlyOneHostHeader) {
  TestServer server;
  const std::string good = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const struct {
    std::string headers;
    std::string status;
  } cases[] = {
      {good, "HTTP/1.1 200 OK"},
      {good + "Host: evil.test\r\n", "HTTP/1.1 400 Bad Request"},
      {good + good, "HTTP/1.1 400 Bad Request"},
      {"", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& c : cases) {
    const auto reply =
        raw_exchange(server.port(), "GET /health HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status) << c.headers;
  }
}

TEST(HeaderAbuse, AtMostOneOriginHeader) {
  TestServer server;
  const std::string allowed = "Origin: nuvora://localhost\r\n";
  const struct {
    std::string headers;
    std::string status;
  } cases[] = {
      {"", "HTTP/1.1 200 OK"},
      {allowed, "HTTP/1.1 200 OK"},
      {allowed + "Origin: https://evil.test\r\n", "HTTP/1.1 400 Bad Request"},
      {"Origin: https://evil.test\r\n" + allowed, "HTTP/1.1 400 Bad Request"},
      {allowed + allowed, "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& c : cases) {
    const auto reply =
        raw_exchange(server.port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                        "\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status) << c.headers;
  }
}

TEST(JoinRate, BucketsRefillAtTheirRate) {
  using Clock = JoinBucket::Clock;
  const auto start = Clock::now();
  JoinBucket bucket({3, 2}, start);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(start)) << i;
  EXPECT_FALSE(bucket.take(start));
  EXPECT_FALSE(bucket.take(start + std::chrono::milliseconds(400)));  // 0.8 of a join
  EXPECT_TRUE(bucket.take(start + std::chrono::milliseconds(500)));
  EXPECT_FALSE(bucket.full(start + std::chrono::milliseconds(1000)));
  EXPECT_TRUE(bucket.full(start + std::chrono::milliseconds(2000)));
  // A long pause refills to the burst, not beyond it.
  const auto later = start + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(later)) << i;
  EXPECT_FALSE(bucket.take(later));

  JoinLimiter limiter({2, 0.001});
  EXPECT_TRUE(limiter.allow("127.0.0.1", start));
  EXPECT_TRUE(limiter.allow("127.0.0.1", start));
  EXPECT_FALSE(limiter.allow("127.0.0.1", start));
  EXPECT_TRUE(limiter.allow("127.0.0.2", start));
}

TEST(JoinRate, JoinsAreLimitedPerConnectionAndPerClientAddress) {
  auto options = TestServer::defaults();
  options.limits.joins = {3, 0.001, 4, 0.001};
  TestServer server(options);
  WsClient a(server.port(), server.token());
  const std::vector<std::string> codes = {"ABC234", "BCD345", "CDE456", "DEF567"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a.join(codes[i])["type"], "joined") << i;
  const auto refused = a.join(codes[3]);
  EXPECT_EQ(refused["type"], "error");
  EXPECT_NE(refused.value("message", "").find("Too many joins"), std::string::npos) << refused.dump();
  // The refused join left the member where it was, in its last room.
  WsClient b(server.port(), server.token());
  EXPECT_EQ(b.join("CDE456")["peerCount"], 2);
  // b's second join is the address's fifth that passed its own bucket: refused, though b has joins left.
  EXPECT_EQ(b.join("FGH678")["type"], "error");
}

// A sweep of codes finds nobody waiting at almost every try: such joins have a budget of their own,
// per address and for everybody, while a join that meets its peer costs none of it.
TEST(JoinRate, JoinsThatFindNobodyWaitingAreLimited) {
  auto options = TestServer::defaults();
  options.limits.joins.missed_address_burst = 2;
  options.limits.joins.missed_address_per_second = 0.001;
  TestServer server(options);
  WsClient host(server.port(), server.token());
  EXPECT_EQ(host.join("HOSTROOM23")["peerCount"], 1);  // a miss: the room is new
  WsClient guest(server.port(), server.token());
  EXPECT_EQ(guest.join("hostroom23 ")["peerCount"], 2);  // typed by hand; meets the host, no miss
  WsClient sweeper(server.port(), server.token());
  EXPECT_EQ(sweeper.join("SWEEP1")["peerCount"], 1);  // the second miss
  const auto refused = sweeper.join("SWEEP2");
  EXPECT_EQ(refused["type"], "error");
  EXPECT_NE(refused.value("message", "").find("found no room waiting"), std::string::npos) << refused.dump();

  auto total = TestServer::defaults();
  total.limits.joins.missed_total_burst = 1;
  total.limits.joins.missed_total_per_second = 0.001;
  TestServer shared(total);
  WsClient first(shared.port(), shared.token());
  EXPECT_EQ(first.join("ROOMA")["peerCount"], 1);
  WsClient second(shared.port(), shared.token());
  EXPECT_EQ(second.join("ROOMB")["type"], "error");  // nobody's misses are left
}

}  // namespace
}  // namespace nuvora::test
