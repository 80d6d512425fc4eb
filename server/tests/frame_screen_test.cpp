// The recognition socket's screen over Beast's frame reader: what the rules forbid and Beast takes
// is turned into what Beast refuses, and everything else passes byte for byte, however the stream
// is cut into reads.
#include "speech/frame_screen.h"

#include <gtest/gtest.h>

#include "support/frames.h"

namespace nuvora {
namespace {

using test::client_frame;
using test::close_payload;

std::string screened(std::string bytes, std::size_t piece = 0) {
  FrameScreen screen;
  if (piece == 0) piece = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    screen.scan(bytes.data() + at, std::min(piece, bytes.size() - at));
  return bytes;
}

// The close code of a masked close frame with a short payload.
unsigned code_of(const std::string& frame) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frame[i]); };
  return ((byte(6) ^ byte(2)) << 8) | (byte(7) ^ byte(3));
}

TEST(FrameScreen, FramesWithinTheRulesPassUntouchedInAnyPieces) {
  const std::string stream = client_frame(1, "{\"type\":\"start\"}") + client_frame(2, std::string(300, '\x7f')) +
                             client_frame(2, std::string(70000, 'a')) + client_frame(9, "p") +
                             client_frame(2, "x", {.fin = false}) + client_frame(0, "y") +
                             client_frame(8, close_payload(4999, "bye"));
  for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}})
    EXPECT_EQ(screened(stream, piece), stream) << "pieces of " << piece;
}

TEST(FrameScreen, CloseCodesNotValidOnTheWireBecomeOneEveryReaderRefuses) {
  const std::vector<std::pair<std::uint16_t, unsigned>> cases = {
      {1000, 1000}, {1014, 1014}, {3000, 3000}, {4999, 4999}, {5000, 999}, {65535, 999}, {1005, 999}, {1015, 999},
  };
  const std::string before = client_frame(1, "a");
  for (const auto& [code, after] : cases) {
    const std::string out = screened(before + client_frame(8, close_payload(code, "r")));
    EXPECT_EQ(out.substr(0, before.size()), before);
    EXPECT_EQ(code_of(out.substr(before.size())), after) << code;
  }
}

TEST(FrameScreen, ASixtyFourBitLengthWithItsTopBitSetBecomesNonMinimal) {
  const std::string head("\x82\xff\x80\0\0\0\0\0\0\x05\x1b\x7f\xa5\x42", 14);
  const std::string out = screened(client_frame(1, "ok") + head);
  EXPECT_EQ(out.substr(0, 8), client_frame(1, "ok"));
  EXPECT_EQ(out.substr(8 + 2, 8), std::string(8, '\0')) << "a zero 64-bit length is not the shortest form";
}

}  // namespace
}  // namespace nuvora
