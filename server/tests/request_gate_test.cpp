#include "http/request_gate.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(HostCheck, LoopbackServerAnswersOnlyLoopbackNamesWithItsPort) {
  const auto policy = make_access_policy("127.0.0.1", 8787, {});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1:8787", true},
      {"localhost:8787", true},
      {"LocalHost:8787", true},
      {"[::1]:8787", true},
      {"127.0.0.1:8788", false},
      {"127.0.0.1", false},
      {"localhost", false},
      {"evil.test:8787", false},
      {"localhost.evil.test:8787", false},
      {"192.168.1.4:8787", false},
      {"::1:8787", false},
      {"", false},
      {"127.0.0.1:8787x", false},
      {"127.0.0.1:", false},
      // All of 127.0.0.0/8 is loopback too (a server started with --host 127.0.0.2).
      {"127.0.0.2:8787", true},
      {"127.255.3.4:8787", true},
      {"128.0.0.1:8787", false},
      {"127.0.0.1.evil.test:8787", false},
  };
  for (const auto& [host, allowed] : cases) EXPECT_EQ(host_allowed(policy, host), allowed) << host;
}

TEST(HostCheck, ServerBoundBeyondLoopbackAlsoAnswersIpLiteralsButNoNames) {
  const auto policy = make_access_policy("0.0.0.0", 9000, {});
  EXPECT_TRUE(host_allowed(policy, "192.168.1.4:9000"));
  EXPECT_TRUE(host_allowed(policy, "[fe80::1]:9000"));
  EXPECT_TRUE(host_allowed(policy, "localhost:9000"));
  EXPECT_FALSE(host_allowed(policy, "rebind.evil.test:9000"));
  EXPECT_FALSE(host_allowed(policy, "192.168.1.4:9001"));
}

TEST(HostCheck, NamesAllowedForAReverseProxyMatchExactly) {
  auto policy = make_access_policy("127.0.0.1", 8787, {});
  policy.names = {"studio.example.com", "edge.example.com:8443"};
  const std::vector<std::pair<std::string, bool>> cases = {
      {"studio.example.com", true},
      {"STUDIO.example.com", true},
      {"edge.example.com:8443", true},
      {"127.0.0.1:8787", true},
      {"studio.example.com:8787", false},
      {"edge.example.com", false},
      {"edge.example.com:443", false},
      {"evil.studio.example.com", false},
      {"studio.example.com.evil.test", false},
      {"studio.example.com:", false},
      {"", false},
  };
  for (const auto& [host, allowed] : cases) EXPECT_EQ(host_allowed(policy, host), allowed) << host;
}

TEST(OriginCheck, ExactAllowlistOfAppDevelopmentAndExtraOrigins) {
  // The development server's origins are allowed only in a development run.
  const auto plain = make_access_policy("127.0.0.1", 8787, {"http://127.0.0.1:4173"});
  for (const char* dev_origin : {"http://localhost:1420", "http://127.0.0.1:1420"})
    EXPECT_EQ(check_origin(plain, dev_origin), OriginVerdict::refused) << dev_origin;
  const auto policy = make_access_policy("127.0.0.1", 8787, {"http://127.0.0.1:4173"}, /*dev=*/true);
  const std::vector<std::pair<std::optional<std::string_view>, OriginVerdict>> cases = {
      {std::nullopt, OriginVerdict::absent},
      {"nuvora://localhost", OriginVerdict::allowed},
      {"http://localhost:1420", OriginVerdict::allowed},
      {"http://127.0.0.1:1420", OriginVerdict::allowed},
      {"http://127.0.0.1:4173", OriginVerdict::allowed},
      {"http://127.0.0.1:4174", OriginVerdict::refused},
      {"http://localhost:1420.evil.test", OriginVerdict::refused},
      {"https://localhost:1420", OriginVerdict::refused},
      {"nuvora://localhost/", OriginVerdict::refused},
      {"null", OriginVerdict::refused},
      {"", OriginVerdict::refused},
  };
  for (const auto& [origin, verdict] : cases) {
    EXPECT_EQ(check_origin(policy, origin), verdict) << (origin ? *origin : "(none)");
  }
}

TEST(BearerCheck, NeedsTheExactToken) {
  const std::string token = "0123456789abcdef";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Bearer 0123456789abcdef", true},
      {"bearer 0123456789abcdef", true},
      {"Bearer 0123456789abcdeF", false},
      {"Bearer 0123456789abcde", false},
      {"Bearer 0123456789abcdef0", false},
      {"0123456789abcdef", false},
      {"Basic 0123456789abcdef", false},
      {"Bearer ", false},
      {"", false},
  };
  for (const auto& [header, ok] : cases) EXPECT_EQ(bearer_matches(header, token), ok) << header;
  EXPECT_FALSE(bearer_matches("Bearer ", ""));
}

}  // namespace
}  // namespace nuvora
