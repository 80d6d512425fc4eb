#pragma once
// Finds phrases in a stream of 16 kHz mono 16-bit samples by energy: 20 ms frames whose RMS passes
// a threshold are voice; a phrase ends after a run of quiet frames (the hangover), starts with the
// quiet frames just before it (the pre-roll, so soft onsets are kept) and is cut at a longest
// length while the speaker goes on. Samples are taken in pieces of any size and framed here, so
// how the stream was chunked never changes the phrases. Pure, no I/O.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace nuvora {

struct PhraseRules {
  int sample_rate = 16000;
  std::size_t frame_samples = 320;  // 20 ms
  // Frame RMS above this is voice (0.0085 of full scale, as the interface's phrase capture uses).
  double voice_rms = 0.0085 * 32768.0;
  std::size_t hangover_frames = 15;   // 300 ms of quiet ends a phrase
  std::size_t pre_roll_frames = 10;   // 200 ms kept before the first voiced frame
  std::size_t tail_frames = 5;        // 100 ms of the hangover kept after the last voiced frame
  std::size_t min_voiced_frames = 8;  // a phrase shorter than 160 ms of voice is a click, not speech
  std::size_t max_frames = 750;       // 15 s: cut while the speaker goes on
};

struct Phrase {
  std::vector<std::int16_t> samples;
  bool cut = false;  // ended at the longest length, not at a pause
};

class PhraseCutter {
 public:
  explicit PhraseCutter(PhraseRules rules = {}) : rules_(rules) {}

  // Takes more samples; every phrase they complete is appended to `out`.
  void feed(std::span<const std::int16_t> samples, std::vector<Phrase>& out);
  // Ends the phrase in progress now (the speaker stopped the microphone), if it holds enough voice.
  std::optional<Phrase> flush();
  // Forgets everything, including a partly filled frame.
  void reset();

  bool in_phrase() const { return in_phrase_; }
  const PhraseRules& rules() const { return rules_; }

 private:
  void frame_done(std::vector<Phrase>& out);
  std::optional<Phrase> close(bool cut);

  PhraseRules rules_;
  std::vector<std::int16_t> frame_;
  double frame_energy_ = 0;
  std::deque<std::vector<std::int16_t>> pre_roll_;
  std::vector<std::int16_t> phrase_;
  bool in_phrase_ = false;
  std::size_t phrase_frames_ = 0;
  std::size_t voiced_frames_ = 0;
  std::size_t quiet_run_ = 0;
};

}  // namespace nuvora
