// The real /ws/camera socket writing to the Y4M stand-in device: the token, the device listing,
// frames read back from the file (pixel samples, and ffprobe's reading of the stream), the held
// picture repeated while no frame comes, one writer at a time, and bad frames answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "camera/camera_frame.h"
#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kOrigin = "http://127.0.0.1:4173";

struct Y4m {
  std::string header;
  std::vector<std::vector<std::uint8_t>> frames;
};

Y4m read_y4m(const fs::path& file, std::size_t frame_bytes) {
  std::ifstream in(file, std::ios::binary);
  Y4m out;
  std::getline(in, out.header);
  std::string marker;
  while (std::getline(in, marker) && marker == "FRAME") {
    std::vector<std::uint8_t> frame(frame_bytes);
    if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame_bytes))) break;
    out.frames.push_back(std::move(frame));
  }
  return out;
}

// A frame message of one RGB colour at 640x360 (the device is 1280x720: it is scaled up).
std::string solid_frame(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const FrameSize size{640, 360};
  auto bytes = frame_header(size, PixelFormat::rgbx);
  for (int i = 0; i < size.width * size.height; ++i) bytes.insert(bytes.end(), {r, g, b, 0});
  return std::string(bytes.begin(), bytes.end());
}

class CameraSocket : public ::testing::Test {
 protected:
  CameraSocket()
      : file_(fs::temp_directory_path() / ("nuvora-camera-" + std::to_string(::getpid()) + ".y4m")),
        server_(options(file_)) {}
  ~CameraSocket() override { fs::remove(file_); }

  static ServerOptions options(const fs::path& file) {
    auto o = TestServer::defaults();
    o.camera_file = file.string();
    return o;
  }
  std::unique_ptr<WsClient> open_camera() {
    auto client = std::make_unique<WsClient>(server_.port(), server_.token(), kOrigin, "/ws/camera");
    client->send({{"type", "open"}});
    const auto reply = client->next_json();
    EXPECT_EQ(reply.value("type", ""), "open") << reply.dump();
    return client;
  }
  std::size_t frames_in_file() const {
    std::error_code ec;
    const auto size = fs::file_size(file_, ec);
    return ec || size < header_bytes() ? 0 : (size - header_bytes()) / (kPicture + 6);
  }
  std::size_t header_bytes() const { return std::string("YUV4MPEG2 W1280 H720 F30:1 Ip A1:1 C420jpeg\n").size(); }

  static constexpr std::size_t kPicture = 1280 * 720 * 3 / 2;
  fs::path file_;
  TestServer server_;
};

TEST_F(CameraSocket, NeedsTheSessionToken) {
  EXPECT_EQ(ws_upgrade(server_.port(), kOrigin, "", "/ws/camera", std::string("nuvora.camera")).status, 401u);
  EXPECT_EQ(ws_upgrade(server_.port(), kOrigin, "", "/ws/camera", token_protocols("x" + server_.token())).status, 401u);
  EXPECT_EQ(ws_upgrade(server_.port(), kOrigin, "", "/ws/camera", token_protocols(server_.token())).status, 101u);
}

TEST_F(CameraSocket, ListsTheStandInAsTheNuvoraCamera) {
  WsClient client(server_.port(), server_.token(), kOrigin, "/ws/camera");
  client.send({{"type", "list"}});
  const auto reply = client.next_json();
  ASSERT_EQ(reply.value("type", ""), "devices") << reply.dump();
  ASSERT_EQ(reply["devices"].size(), 1u);
  EXPECT_EQ(reply["devices"][0]["path"], file_.string());
  EXPECT_EQ(reply["devices"][0]["nuvora"], true);
  EXPECT_FALSE(reply.contains("setup"));
}

TEST_F(CameraSocket, FramesReachTheDeviceIntactInOrder) {
  auto client = open_camera();
  const std::vector<std::array<std::uint8_t, 3>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (const auto& c : colours) {
    const auto before = frames_in_file();
    client->send_binary(solid_frame(c[0], c[1], c[2]));
    ASSERT_TRUE(wait_until([&] { return frames_in_file() > before; }, std::chrono::seconds(5)));
  }
  const auto y4m = read_y4m(file_, kPicture);
  EXPECT_EQ(y4m.header, "YUV4MPEG2 W1280 H720 F30:1 Ip A1:1 C420jpeg");
  ASSERT_GE(y4m.frames.size(), 3u);
  // Luma of red, green and blue (BT.601 limited range) at the corners and the middle of each frame.
  const std::vector<int> lumas{82, 145, 41};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& frame = y4m.frames[i];
    for (const std::size_t at : {std::size_t{0}, std::size_t{1280 * 360 + 640}, std::size_t{1280 * 720 - 1}})
      EXPECT_NEAR(frame[at], lumas[i], 1) << "frame " << i << " sample " << at;
  }

  // ffprobe reads the stand-in as the 1280x720 YUV 4:2:0 stream a call app would get.
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=width,height,pix_fmt,nb_read_frames -of json '" +
      file_.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  ASSERT_EQ(::pclose(pipe), 0) << "ffprobe failed (is ffmpeg installed?): " << output;
  const auto stream = json::parse(output)["streams"][0];
  EXPECT_EQ(stream["width"], 1280);
  EXPECT_EQ(stream["height"], 720);
  EXPECT_EQ(stream["pix_fmt"], "yuv420p");
  EXPECT_GE(std::stoi(stream["nb_read_frames"].get<std::string>()), 3);
}

TEST_F(CameraSocket, HoldsTheLastPictureWhileNoFrameComes) {
  auto client = open_camera();
  client->send_binary(solid_frame(255, 255, 255));
  // No further frame: the writer repeats the white picture, so readers of the device never starve.
  ASSERT_TRUE(wait_until([&] { return frames_in_file() >= 4; }, std::chrono::seconds(5)));
  const auto y4m = read_y4m(file_, kPicture);
  for (const auto& frame : y4m.frames) EXPECT_EQ(frame[1280 * 100 + 100], 235);
}

TEST_F(CameraSocket, OneStudioAtATimeAndBadInputIsAnswered) {
  auto first = open_camera();
  WsClient second(server_.port(), server_.token(), kOrigin, "/ws/camera");
  second.send({{"type", "open"}});
  auto reply = second.next_json();
  EXPECT_EQ(reply.value("error", ""), "busy") << reply.dump();

  second.send({{"type", "open"}, {"device", "/etc/passwd"}});
  EXPECT_EQ(second.next_json().value("error", ""), "unknown-device");

  first->send_binary(std::string("NVC1") + std::string(20, '\0'));
  reply = first->next_json();
  EXPECT_EQ(reply.value("error", ""), "frame") << reply.dump();
  first.reset();
  // The first one gone, the camera is free again.
  ASSERT_TRUE(wait_until(
      [&] {
        WsClient third(server_.port(), server_.token(), kOrigin, "/ws/camera");
        third.send({{"type", "open"}});
        return third.next_json().value("type", "") == "open";
      },
      std::chrono::seconds(5)));
}

}  // namespace
}  // namespace nuvora::test
