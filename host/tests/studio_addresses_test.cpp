// Which studio server addresses the window may reach beyond loopback and the vendors: the origins
// the user confirmed in the host's settings file, and how they enter the entry document's policy.
#include "policy/studio_addresses.h"

#include <gtest/gtest.h>

#include "content_policy.h"

namespace nuvora::policy {
namespace {

TEST(StudioAddresses, AnAddressBecomesItsOriginOrNothing) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://Studio.Example/api", "https://studio.example"},
      {"https://studio.example:443/", "https://studio.example"},
      {"https://studio.example:8443", "https://studio.example:8443"},
      {"  http://192.168.1.20:8787  ", "http://192.168.1.20:8787"},
      {"http://[::1]:8787/", "http://[::1]:8787"},
      {"https://user:pw@studio.example", std::nullopt},
      {"ftp://studio.example", std::nullopt},
      {"https://studio.example:0", std::nullopt},
      {"https://studio.example:99999", std::nullopt},
      // Nothing that could end the source list and add a directive of its own.
      {"https://a.example;script-src *", std::nullopt},
      {"https://a.example\" onload=\"x", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(studio_origin(url), origin) << url;
}

TEST(StudioAddresses, LoopbackIsLocalhostAllOf127AndTheIpv6Loopback) {
  for (const char* url : {"http://127.0.0.1:8787", "http://127.0.0.2", "http://127.255.3.4:1", "http://[::1]:8787",
                          "http://localhost:8787", "https://LOCALHOST"})
    EXPECT_TRUE(is_loopback_origin(url)) << url;
  for (const char* url : {"http://128.0.0.1", "http://127.0.0", "http://127.0.0.1.example", "http://[::2]",
                          "https://studio.example", "http://127.0.0.256"})
    EXPECT_FALSE(is_loopback_origin(url)) << url;
}

TEST(StudioAddresses, TheSettingsFileListsConfirmedOriginsOnce) {
  const std::string file =
      "# confirmed studio servers\n"
      "studio_address = https://studio.example/\n"
      "; a note\n"
      "other = https://ignored.example\n"
      "studio_address=https://STUDIO.example:443\n"
      "studio_address = not an address\n"
      "studio_address = http://10.0.0.5:8787";
  EXPECT_EQ(read_studio_addresses(file), (std::vector<std::string>{"https://studio.example", "http://10.0.0.5:8787"}));
  EXPECT_EQ(with_studio_address(file, "https://studio.example"), file);
  const std::string added = with_studio_address(file, "https://second.example");
  EXPECT_EQ(read_studio_addresses(added).back(), "https://second.example");
  EXPECT_EQ(added.substr(0, file.size()), file);
  EXPECT_EQ(with_studio_address("", "https://a.example"), "studio_address = https://a.example\n");
}

TEST(StudioAddresses, ConfirmedOriginsJoinTheConnectSourcesOnly) {
  const std::string html = tools::with_content_policy("<html><head><meta charset=\"UTF-8\"></head></html>", {});
  const std::string admitted = admit_origins(html, {"https://studio.example:8443", "http://10.0.0.5:8787"});
  const auto directive = [](const std::string& doc, const std::string& name) {
    const std::size_t at = doc.find(name + " ");
    return doc.substr(at, doc.find(';', at) - at);
  };
  const std::string connect = directive(admitted, "connect-src");
  for (const char* source : {"https://studio.example:8443", "wss://studio.example:8443", "http://10.0.0.5:8787",
                             "ws://10.0.0.5:8787", "http://127.0.0.1:*"})
    EXPECT_NE(connect.find(source), std::string::npos) << source << " in " << connect;
  // Scripts, frames and everything else stay as they were.
  EXPECT_EQ(directive(admitted, "script-src"), directive(html, "script-src"));
  EXPECT_EQ(directive(admitted, "default-src"), directive(html, "default-src"));
  EXPECT_EQ(admit_origins(html, {}), html);
  EXPECT_EQ(admit_origins("<html><head></head></html>", {"https://studio.example"}), "<html><head></head></html>");
}

}  // namespace
}  // namespace nuvora::policy
