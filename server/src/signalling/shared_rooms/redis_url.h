#pragma once
// Where the shared rooms' Redis is: "redis://[[user]:password@]host[:port][/db]". The password may
// also come from NUVORA_REDIS_PASSWORD, which keeps it out of the process list.
#include <optional>
#include <string>

namespace nuvora {

struct RedisAddress {
  std::string host;
  int port = 6379;
  int db = 0;
  std::string user;      // empty: the default user
  std::string password;  // empty: no AUTH
  // host:port/db, never the password: for messages and logs.
  std::string describe() const;
};

struct RedisUrlParse {
  std::optional<RedisAddress> address;
  std::string error;
};

RedisUrlParse parse_redis_url(const std::string& url);

}  // namespace nuvora
