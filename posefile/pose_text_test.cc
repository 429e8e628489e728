#include "posefile/pose_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posefile/pose_test_util.h"
#include "sink/test_sinks.h"

namespace {

using namespace posetest;

std::string InMemory(const std::function<void(PoseTextWriter*)>& write) {
  std::string text;
  PoseTextWriter w;
  OpenPoseFile(&w, StringSink(&text));
  write(&w);
  EXPECT_TRUE(ClosePoseFile(&w));
  return text;
}

TEST(PoseTextTest, ExactBytesOfKeyEntryAndRestChannel) {
  EXPECT_EQ(InMemory([](PoseTextWriter* w) {
              WriteKey(w, {10, -25});
            }),
            "\t\t\t\tk  10  -25\r\n\t\t\t\tsl  1\r\n\t\t\t\tlin\r\n\t\t\t\tsm\r\n");
  EXPECT_EQ(InMemory([](PoseTextWriter* w) { WriteRestChannel(w, Channel::kRotateX, -32); }),
            "\t\trotateX xrot\r\n"
            "\t\t\t{\r\n"
            "\t\t\tkeys\r\n"
            "\t\t\t\t{\r\n"
            "\t\t\t\tk  0  -32\r\n"
            "\t\t\t\t}\r\n"
            "\t\t\t}\r\n");
}

TEST(PoseTextTest, IntegersAsPercentD) {
  const Key keys[] = {
      {0, 0}, {-1, -25}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {7, 1000000}};
  for (const Key& k : keys) {
    EXPECT_EQ(InMemory([k](PoseTextWriter* w) { WriteKey(w, k); }), ExpectedKey(k.frame, k.angle));
  }
  EXPECT_EQ(InMemory([](PoseTextWriter* w) { WriteRestChannel(w, Channel::kRotateX, INT32_MIN); }),
            ExpectedRestChannel("rotateX", "xrot", INT32_MIN));
}

// The settings of a run that differ from the defaults, and the run they make.
struct RunCase {
  int32_t w, ncycles, startomit, endomit;
};
SwimRun RunOf(const RunCase& c) {
  SwimSettings s;
  s.wavelength = c.w;
  s.ncycles = c.ncycles;
  s.startomit = c.startomit;
  s.endomit = c.endomit;
  return MakeRun(s);
}

// A channel's entries take a faster path than a single key's: formatted into a buffer lengthened a
// block at a time, the end of an entry kept per angle met (six at most), a frame's leading digits
// kept per hundred.  Whatever the frames and angles and wherever a block ends, the channel must
// hold each key as "%d" renders it, in order, repeats and all, and a run's track the same when it
// is streamed from its recipe.
TEST(PoseTextTest, ChannelHoldsEachKeyAsPrintfRendersIt) {
  struct ChannelCase {
    std::string name;
    KeyTrack track;
    std::optional<SwimRun> run;  // given: the track is also streamed from recipe with this run
    TrackRecipe recipe;
  };
  const std::pair<const char*, KeyTrack> tracks[] = {
      {"empty", {}},
      {"digit counts change",
       {{8, 0},
        {9, 25},
        {10, -25},
        {11, 0},
        {98, 25},
        {99, 0},
        {100, -25},
        {101, 0},
        {9999, 1},
        {10000, 1},
        {99999999, 1},
        {100000000, 1},
        {999999999, -1},
        {1000000000, -1},
        {99999999, 0},
        {0, 0}}},
      {"negative frames and back",
       {{-2, 20}, {-1, -20}, {0, 20}, {1, -20}, {-10, 20}, {-100000000, -20}, {3, 20}}},
      {"extreme frames and angles",
       {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {0, INT32_MIN}, {INT32_MAX, 0}}},
      {"more angles than are kept",
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 1}, {9, 8}}},
  };
  std::vector<ChannelCase> cases;
  for (const auto& [name, track] : tracks) cases.push_back({name, track, std::nullopt, {}});
  // Entries of every length, the longest included, landing across many block ends.
  const int32_t values[] = {0,         7,         -7,         99,        -100,     12345678,
                            -99999999, 100000000, -100000000, INT32_MAX, INT32_MIN};
  const size_t n = std::size(values);
  KeyTrack every_length;
  for (size_t i = 0; i < 1000; ++i) every_length.push_back({values[i % n], values[(i / n) % n]});
  cases.push_back({"entries of every length", every_length, std::nullopt, {}});
  // Runs whose tracks are empty, go negative, repeat frames (W 2, W 0), or cross 9 to 10, 99 to 100
  // and so on.
  const RunCase runs[] = {{20, 1, 0, 0},  {20, -1, 0, 0},  {5, 1, 1, 0}, {20, 3, 1, 3},
                          {20, 60, 0, 0}, {2, 3, 0, 0},    {0, 2, 0, 0}, {-20, 3, 1, 0},
                          {7, 200, 3, 2}, {1000, 20, 2, 1}};
  for (const RunCase& r : runs) {
    const SwimRun run = RunOf(r);
    const std::string name = "W " + std::to_string(r.w) + " cycles " + std::to_string(r.ncycles);
    const int32_t a = FinQuarter0Angle(run.s, Side::kRight, true);
    cases.push_back({name + " thigh", ThighTrack(run.s, run.c, Side::kRight), run,
                     ThighRecipe(run.s, Side::kRight)});
    cases.push_back({name + " fin", FinBladeTrack(run.s, run.c, a), run, FinBladeRecipe(a)});
  }
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = ExpectedKeyedOpening("rotateX", "xrot");
    for (const Key& k : c.track) expected += ExpectedKey(k.frame, k.angle);
    expected += ExpectedKeyedClosing();
    EXPECT_EQ(
        InMemory([&](PoseTextWriter* w) { WriteKeyedChannel(w, Channel::kRotateX, c.track); }),
        expected);
    if (c.run) {
      EXPECT_EQ(InMemory([&](PoseTextWriter* w) {
                  WriteKeyedChannel(w, Channel::kRotateX, c.run->s, c.run->c, c.recipe);
                }),
                expected);
    }
  }
}

// Many keys: the sink gets them in blocks of the flush size while they are written, the buffer
// holding less than one block; the bytes are those of the same text written piece by piece.
TEST(PoseTextTest, StreamsLongChannelsInBlocks) {
  SwimSettings s;
  s.ncycles = 20000;  // 40,001 thigh keys, about 1.8 MB
  const SwimRun run = MakeRun(s);
  FailAfter sink;
  sink.limit = UINT64_MAX;

  PoseTextWriter w;
  OpenPoseFile(&w, FailAfterSink(&sink));
  WriteHeader(&w);
  OpenActor(&w, "rThigh");
  WriteKeyedChannel(&w, Channel::kRotateX, run.s, run.c, ThighRecipe(run.s, Side::kRight));
  EXPECT_LT(w.out.buf.size(), kPoseFlushSize);
  EXPECT_GT(sink.got.size(), 6 * kPoseFlushSize);
  EXPECT_GE(sink.calls, 6);
  CloseActor(&w);
  WriteTrailer(&w);
  ASSERT_TRUE(ClosePoseFile(&w));
  EXPECT_EQ(w.out.handed, sink.got.size());

  const std::string expected = InMemory([&](PoseTextWriter* m) {
    WriteHeader(m);
    OpenActor(m, "rThigh");
    WriteKeyedChannel(m, Channel::kRotateX, ThighTrack(run.s, run.c, Side::kRight));
    CloseActor(m);
    WriteTrailer(m);
  });
  EXPECT_EQ(sink.got, expected);
}

// A sink that refuses after some blocks: the rest is dropped unformatted, memory stays flat, no
// further block is offered, and the close says so.
TEST(PoseTextTest, ARefusalPartWayDropsTheRest) {
  SwimSettings s;
  s.ncycles = 20000;
  const SwimRun run = MakeRun(s);
  FailAfter sink;
  sink.limit = 3 * kPoseFlushSize + 100;
  PoseTextWriter w;
  OpenPoseFile(&w, FailAfterSink(&sink));
  WriteHeader(&w);
  OpenActor(&w, "rThigh");
  WriteKeyedChannel(&w, Channel::kRotateX, run.s, run.c, ThighRecipe(run.s, Side::kRight));
  EXPECT_TRUE(w.out.failed);
  EXPECT_TRUE(w.out.buf.empty());
  WriteKey(&w, {1, 2});
  CloseActor(&w);
  WriteTrailer(&w);
  EXPECT_FALSE(ClosePoseFile(&w));
  EXPECT_TRUE(w.out.buf.empty());
  EXPECT_EQ(sink.refused, 1);
  // Blocks of at least the flush size went out whole, in order, until the one that was refused.
  EXPECT_GE(sink.got.size(), 2 * kPoseFlushSize);
  const std::string whole = InMemory([&](PoseTextWriter* m) {
    WriteHeader(m);
    OpenActor(m, "rThigh");
    WriteKeyedChannel(m, Channel::kRotateX, run.s, run.c, ThighRecipe(run.s, Side::kRight));
  });
  EXPECT_EQ(sink.got, whole.substr(0, sink.got.size()));
}

}  // namespace
