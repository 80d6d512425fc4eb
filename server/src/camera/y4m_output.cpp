#include <unistd.h>

#include <cstdio>

#include "camera/video_output.h"

namespace nuvora {

namespace {

// One Y4M stream: a header naming the size and rate once, then "FRAME\n" and the picture per write.
// A live camera would fill a disk in minutes (40 MB a second at 720p), so the file keeps only the
// newest frames: past kKeptFrames it starts again after the header.
constexpr int kKeptFrames = 90;
class Y4mOutput : public VideoOutput {
 public:
  explicit Y4mOutput(std::string file) : file_(std::move(file)) {}
  ~Y4mOutput() override {
    if (out_) std::fclose(out_);
  }

  std::optional<OutputError> open(FrameSize size, int fps) override {
    out_ = std::fopen(file_.c_str(), "wb");
    if (!out_) return OutputError{"io", "cannot write " + file_};
    std::fprintf(out_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", size.width, size.height, fps);
    std::fflush(out_);
    header_end_ = std::ftell(out_);
    return std::nullopt;
  }

  std::optional<OutputError> write(const std::uint8_t* picture, std::size_t bytes) override {
    if (++frames_ > kKeptFrames) {
      frames_ = 1;
      if (std::fflush(out_) != 0 || ::ftruncate(::fileno(out_), header_end_) != 0 ||
          std::fseek(out_, header_end_, SEEK_SET) != 0)
        return OutputError{"io", "rewinding " + file_ + " failed"};
    }
    if (std::fputs("FRAME\n", out_) < 0 || std::fwrite(picture, 1, bytes, out_) != bytes || std::fflush(out_) != 0)
      return OutputError{"io", "writing " + file_ + " failed"};
    return std::nullopt;
  }

 private:
  std::string file_;
  std::FILE* out_ = nullptr;
  long header_end_ = 0;
  int frames_ = 0;
};

}  // namespace

std::unique_ptr<VideoOutput> make_y4m_output(const std::string& file) { return std::make_unique<Y4mOutput>(file); }

}  // namespace nuvora
