#include "content_policy.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nuvora::tools {
namespace {

const std::vector<std::string> kDigests = {"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='",
                                           "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='"};

std::string meta() {
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content_policy(kDigests) + "\" />";
}

TEST(ContentPolicy, TheMetaElementComesBeforeAnythingThatLoads) {
  const struct {
    const char* html;
    std::string expected;
  } cases[] = {
      // After the charset declaration, which must stay within the document's first bytes.
      {"<!doctype html><html><head>\n  <meta charset=\"UTF-8\" />\n  <script src=\"/a.js\"></script></head>",
       "<!doctype html><html><head>\n  <meta charset=\"UTF-8\" />" + meta() +
           "\n  <script src=\"/a.js\"></script></head>"},
      {"<HTML><HEAD lang=en><link rel=icon href=/logo.png></HEAD>",
       "<HTML><HEAD lang=en>" + meta() + "<link rel=icon href=/logo.png></HEAD>"},
      // <header> is not <head>; a <meta> that is not the charset does not move the insertion.
      {"<header></header><head><meta name=viewport content=x>",
       "<header></header><head>" + meta() + "<meta name=viewport content=x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_content_policy(c.html, kDigests), c.expected) << c.html;
  EXPECT_THROW(with_content_policy("<html><body>no head</body></html>", kDigests), std::runtime_error);
}

TEST(ContentPolicy, ScriptsComeOnlyFromTheAppAndTheDigestsAndConnectionsOnlyToNamedPlaces) {
  const std::string policy = content_policy(kDigests);
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' " + kDigests[0] + " " + kDigests[1] + ";"),
            std::string::npos);
  for (const char* directive : {"default-src 'self';", "object-src 'none'", "base-uri 'none'", "worker-src 'self';"})
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  // No blanket sources: every connection is to the app, loopback or a named vendor host.
  for (const char* loose : {" * ", " https: ", " wss: ", " http: ", " ws: ", "'unsafe-eval'", " data: blob:;"})
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose;
  const auto connect = policy.substr(policy.find("connect-src"));
  for (const auto& vendor : vendor_sources()) {
    for (auto source : vendor.connect) EXPECT_NE(connect.find(source), std::string::npos) << source;
  }
  // The document's attribute holds the policy as it is.
  EXPECT_EQ(policy.find('"'), std::string::npos);
}

}  // namespace
}  // namespace nuvora::tools
