#include "speech/phrase_cutter.h"

#include <cmath>

namespace nuvora {

void PhraseCutter::feed(std::span<const std::int16_t> samples, std::vector<Phrase>& out) {
  if (frame_.capacity() < rules_.frame_samples) frame_.reserve(rules_.frame_samples);
  for (const std::int16_t sample : samples) {
    frame_.push_back(sample);
    frame_energy_ += static_cast<double>(sample) * sample;
    if (frame_.size() == rules_.frame_samples) frame_done(out);
  }
}

void PhraseCutter::frame_done(std::vector<Phrase>& out) {
  const bool voiced = std::sqrt(frame_energy_ / static_cast<double>(frame_.size())) > rules_.voice_rms;
  frame_energy_ = 0;
  if (!in_phrase_) {
    if (!voiced) {
      pre_roll_.push_back(frame_);
      if (pre_roll_.size() > rules_.pre_roll_frames) pre_roll_.pop_front();
      frame_.clear();
      return;
    }
    in_phrase_ = true;
    phrase_.clear();
    for (const auto& quiet : pre_roll_) phrase_.insert(phrase_.end(), quiet.begin(), quiet.end());
    pre_roll_.clear();
    phrase_frames_ = 0;
    voiced_frames_ = 0;
    quiet_run_ = 0;
  }
  phrase_.insert(phrase_.end(), frame_.begin(), frame_.end());
  frame_.clear();
  ++phrase_frames_;
  if (voiced) {
    ++voiced_frames_;
    quiet_run_ = 0;
  } else {
    ++quiet_run_;
  }
  std::optional<Phrase> phrase;
  if (quiet_run_ >= rules_.hangover_frames) {
    phrase = close(false);
  } else if (phrase_frames_ >= rules_.max_frames) {
    // Cut mid-speech: the next phrase starts at the next frame, with no pre-roll, so nothing is
    // heard twice.
    phrase = close(true);
  }
  if (phrase) out.push_back(std::move(*phrase));
}

std::optional<Phrase> PhraseCutter::close(bool cut) {
  // Of the quiet frames at the end, only the tail is kept.
  const std::size_t quiet = quiet_run_ > rules_.tail_frames ? quiet_run_ - rules_.tail_frames : 0;
  const std::size_t drop = std::min(phrase_.size(), quiet * rules_.frame_samples);
  Phrase phrase{std::vector<std::int16_t>(phrase_.begin(), phrase_.end() - static_cast<std::ptrdiff_t>(drop)), cut};
  const bool enough = voiced_frames_ >= rules_.min_voiced_frames;
  in_phrase_ = false;
  phrase_.clear();
  phrase_frames_ = voiced_frames_ = quiet_run_ = 0;
  if (!enough) return std::nullopt;
  return phrase;
}

std::optional<Phrase> PhraseCutter::flush() {
  if (!in_phrase_) return std::nullopt;
  if (!frame_.empty()) {
    phrase_.insert(phrase_.end(), frame_.begin(), frame_.end());
    frame_.clear();
    frame_energy_ = 0;
  }
  return close(false);
}

void PhraseCutter::reset() {
  frame_.clear();
  frame_energy_ = 0;
  pre_roll_.clear();
  phrase_.clear();
  in_phrase_ = false;
  phrase_frames_ = voiced_frames_ = quiet_run_ = 0;
}

}  // namespace nuvora
