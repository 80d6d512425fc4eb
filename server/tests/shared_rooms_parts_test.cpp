// The pure parts of shared rooms: the Redis address and the notes processes send each other.
#include <gtest/gtest.h>

#include "signalling/shared_rooms/notes.h"
#include "signalling/shared_rooms/redis_url.h"

namespace nuvora {
namespace {

TEST(RedisUrl, ReadsHostPortDatabaseAndCredentials) {
  struct Case {
    std::string url, host;
    int port, db;
    std::string user, password, described;
  };
  const std::vector<Case> cases = {
      {"redis://127.0.0.1", "127.0.0.1", 6379, 0, "", "", "127.0.0.1:6379/0"},
      {"redis://127.0.0.1:6380/3", "127.0.0.1", 6380, 3, "", "", "127.0.0.1:6380/3"},
      {"redis://cache.internal:7000", "cache.internal", 7000, 0, "", "", "cache.internal:7000/0"},
      {"redis://[::1]:6390/1", "::1", 6390, 1, "", "", "[::1]:6390/1"},
      {"redis://:s3cret@10.0.0.5:6379", "10.0.0.5", 6379, 0, "", "s3cret", "10.0.0.5:6379/0"},
      {"redis://s3cret@10.0.0.5", "10.0.0.5", 6379, 0, "", "s3cret", "10.0.0.5:6379/0"},
      {"redis://studio:p%40ss%3Aw@db:6379/2", "db", 6379, 2, "studio", "p@ss:w", "db:6379/2"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_redis_url(c.url);
    ASSERT_TRUE(parsed.address) << c.url << ": " << parsed.error;
    EXPECT_EQ(parsed.address->host, c.host) << c.url;
    EXPECT_EQ(parsed.address->port, c.port) << c.url;
    EXPECT_EQ(parsed.address->db, c.db) << c.url;
    EXPECT_EQ(parsed.address->user, c.user) << c.url;
    EXPECT_EQ(parsed.address->password, c.password) << c.url;
    // What is shown in messages never carries the password.
    EXPECT_EQ(parsed.address->describe(), c.described) << c.url;
  }
}

TEST(RedisUrl, RefusesWhatItCannotUseWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1:6379", "needs a URL"},
      {"http://127.0.0.1:6379", "needs a URL"},
      {"rediss://127.0.0.1:6379", "TLS"},
      {"redis://", "host"},
      {"redis://:6379", "host"},
      {"redis://127.0.0.1:0", "port"},
      {"redis://127.0.0.1:70000", "port"},
      {"redis://127.0.0.1:63x", "port"},
      {"redis://127.0.0.1/16", "database"},
      {"redis://127.0.0.1/", "database"},
      {"redis://[::1", "unclosed"},
      {"redis://:%4@127.0.0.1", "escape"},
  };
  for (const auto& [url, reason] : cases) {
    const auto parsed = parse_redis_url(url);
    EXPECT_FALSE(parsed.address) << url;
    EXPECT_NE(parsed.error.find(reason), std::string::npos) << url << ": " << parsed.error;
  }
}

using shared::NoteKind;

struct ReadNote {
  NoteKind kind;
  std::string to, from, body;
  bool operator==(const ReadNote&) const = default;
};

std::vector<ReadNote> read_all(std::string_view batch, bool& whole) {
  std::vector<ReadNote> notes;
  whole = shared::read_notes(batch, [&](const shared::Note& n) {
    notes.push_back({n.kind, std::string(n.to), std::string(n.from), std::string(n.body)});
  });
  return notes;
}

TEST(ProcessNotes, ABatchReadsBackNoteByNoteWithBodiesUntouched) {
  const std::vector<ReadNote> sent = {
      {NoteKind::relay, "p1:1", "p2:7", R"({"type":"ice","candidate":{"candidate":"a\nb 12 3\n"}})"},
      {NoteKind::joined, "p1:1", "p2:8", "p2"},
      {NoteKind::left, "p1:1", "p2:8", ""},
      {NoteKind::relay, "p1:2", "p2:9", std::string("\0m1 2 3\n", 8)},
  };
  std::string batch;
  for (const auto& n : sent) shared::append_note(batch, n.kind, n.to, n.from, n.body);
  bool whole = false;
  EXPECT_EQ(read_all(batch, whole), sent);
  EXPECT_TRUE(whole);
}

TEST(ProcessNotes, AMalformedBatchStopsAtTheFaultAfterTheGoodNotes) {
  std::string good;
  shared::append_note(good, NoteKind::relay, "a:1", "b:1", "{}");
  const std::vector<std::string> faults = {
      "x"
      "a:1 b:1 2\n{}",    // unknown kind
      "ma:1 b:1 2{}",     // no end of header
      "ma:1 b:1\n{}",     // no length
      "m a:1 2\n{}",      // empty id
      "ma:1 b:1 3\n{}",   // body shorter than its length
      "ma:1 b:1 -1\n{}",  // negative length
      "ma:1 b:1 2x\n{}",  // length with junk
  };
  for (const auto& fault : faults) {
    bool whole = true;
    const auto notes = read_all(good + fault, whole);
    EXPECT_FALSE(whole) << fault;
    ASSERT_EQ(notes.size(), 1u) << fault;
    EXPECT_EQ(notes[0].body, "{}");
  }
}

}  // namespace
}  // namespace nuvora
