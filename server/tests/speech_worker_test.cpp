/*
 * Tests the worker that runs speech jobs on a thread of its own, and then the espeak engine by
 * itself. The worker tests use an engine that blocks on a gate, so they can fill the queue while a
 * job is held, open the gate, and then read the outcomes passed to the callbacks. The engine tests
 * call synthesize directly and judge sample rate, length and the absence of exceptions, not the
 * sound.
 */
#include "speech/speech_worker.h"

#include <gtest/gtest.h>

#include <future>

#include "speech/espeak_engine.h"

namespace nuvora {
namespace {

using namespace std::chrono_literals;

// Holds every synthesis until released and records which thread ran it and in what order.
struct GatedEngine : SpeechEngine {
  // The pointers below lead into a Harness and own nothing, so the Harness must outlive the
  // worker. The tests declare it first, which means it is destroyed last.
  std::shared_future<void> gate;
  std::vector<std::string>* order;
  std::vector<std::thread::id>* threads;
  std::mutex* mutex;
  std::promise<void>* started;
  Speech synthesize(const std::string& text, const std::string&) override {
    // The exchange leaves a null pointer behind, so only the first call reports a start; setting
    // the promise twice would throw.
    if (auto* first = std::exchange(started, nullptr)) first->set_value();
    gate.wait();
    std::lock_guard lock(*mutex);
    // The text is recorded before the possible throw, so failed jobs show up in the order as well.
    order->push_back(text);
    threads->push_back(std::this_thread::get_id());
    if (text == "fail") throw SpeechError("engine says no");
    return Speech{{1}, 8000};
  }
};

struct Harness {
  std::promise<void> open;
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  std::mutex mutex;
  std::promise<void> started;
  std::unique_ptr<SpeechEngine> engine() {
    auto e = std::make_unique<GatedEngine>();
    e->started = &started;
    // A promise hands out its future once, so engine() can be called only once for each Harness.
    e->gate = open.get_future().share();
    e->order = &order;
    e->threads = &threads;
    e->mutex = &mutex;
    return e;
  }
};

TEST(SpeechWorker, RunsJobsOneAtATimeInOrderOnOneThread) {
  Harness h;
  SpeechWorker worker(h.engine(), 8);
  std::vector<std::promise<SpeechOutcome>> results(3);
  const std::vector<std::string> texts = {"one", "fail", "three"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // i is captured by value because the callback runs after the loop has moved on.
    ASSERT_TRUE(worker.submit(texts[i], "v", [&, i](SpeechOutcome o) { results[i].set_value(std::move(o)); }));
  }
  h.open.set_value();
  std::vector<SpeechOutcome> outcomes;
  // Waits for each outcome in turn. Once all have arrived every synthesis is over, so order and
  // threads can be read below without the mutex.
  for (auto& r : results) outcomes.push_back(r.get_future().get());
  EXPECT_EQ(h.order, texts);
  EXPECT_EQ(h.threads[0], h.threads[1]);
  EXPECT_EQ(h.threads[1], h.threads[2]);
  EXPECT_NE(h.threads[0], std::this_thread::get_id());
  EXPECT_TRUE(std::holds_alternative<Speech>(outcomes[0]));
  EXPECT_EQ(std::get<std::string>(outcomes[1]), "engine says no");
  EXPECT_TRUE(std::holds_alternative<Speech>(outcomes[2]));
}

TEST(SpeechWorker, RefusesBeyondTheQueueAndFailsQueuedJobsOnStop) {
  Harness h;
  // The limit of 2 is for waiting jobs: with one running, two more are accepted and the next is
  // refused.
  SpeechWorker worker(h.engine(), 2);
  std::promise<SpeechOutcome> first;
  ASSERT_TRUE(worker.submit("running", "v", [&](SpeechOutcome o) { first.set_value(std::move(o)); }));
  h.started.get_future().wait();  // the first job has left the queue and is held by the engine
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  auto record = [&](SpeechOutcome o) {
    std::lock_guard lock(failures_mutex);
    failures.push_back(std::holds_alternative<std::string>(o) ? std::get<std::string>(o) : "spoken");
  };
  EXPECT_TRUE(worker.submit("queued 1", "v", record));
  EXPECT_TRUE(worker.submit("queued 2", "v", record));
  // A refused job must not reach its callback either, since failures may hold only the two queued
  // jobs at the end.
  EXPECT_FALSE(worker.submit("one too many", "v", record));
  // stop() runs on a second thread because the gate is still closed: if it waits for the running
  // job, calling it here would block before the gate could be opened.
  std::thread stopper([&] { worker.stop(); });
  // Gives stop() time to take effect; if the gate opened first, the worker could go on to speak a
  // queued job.
  std::this_thread::sleep_for(50ms);
  h.open.set_value();
  stopper.join();
  EXPECT_TRUE(std::holds_alternative<Speech>(first.get_future().get()));
  EXPECT_EQ(failures, (std::vector<std::string>{"The server is shutting down", "The server is shutting down"}));
  EXPECT_FALSE(worker.submit("after stop", "v", record));
}

TEST(EspeakEngine, SpeaksEveryStudioLanguageAndBothGenders) {
  EspeakEngine engine;
  for (const char* voice : {"en-us+f3", "en-us+m3", "es+f3", "fr+m3", "de+f3", "pt-br+f3", "it+m3", "cmn+f3", "ar+m3",
                            "hi+f3", "ja+f3", "en-gb-scotland+m3", "en-029+f3"}) {
    const auto speech = engine.synthesize("Hello, one two three.", voice);
    EXPECT_EQ(speech.sample_rate, 22050) << voice;
    // About a second of speech: more than a quarter second, less than ten.
    EXPECT_GT(speech.samples.size(), 22050u / 4) << voice;
    EXPECT_LT(speech.samples.size(), 22050u * 10) << voice;
  }
}

TEST(EspeakEngine, ReadsMarkupAsTextAndSurvivesOddInput) {
  EspeakEngine engine;
  const auto plain = engine.synthesize("hello", "en-us+f3");
  // Markup is not obeyed: the break would add five seconds of silence.
  const auto tagged = engine.synthesize("<speak><break time=\"5s\"/>hello</speak>", "en-us+f3");
  // The margin of 4 seconds is 88200 samples, while the pause alone would add 110250.
  EXPECT_LT(tagged.samples.size(), plain.samples.size() + 22050u * 4);  // no five-second pause
  // Control characters, a dash and an emoji: there may be nothing to speak, but it must not throw.
  EXPECT_NO_THROW(engine.synthesize("\x01\x02 \xe2\x80\x94 \xf0\x9f\x99\x82", "en-us+f3"));
  // An unknown voice must not make the call fail.
  EXPECT_NO_THROW(engine.synthesize("fallback voice", "no-such-voice+f3"));
}

}  // namespace
}  // namespace nuvora
