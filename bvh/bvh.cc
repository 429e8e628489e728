#include "bvh/bvh.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A plausible adult of 1.80 m (H) in Poser's zero pose, with fins.  The heights and lengths follow
// the segment proportions of the classic anthropometric tables (as printed in D. A. Winter,
// "Biomechanics and Motor Control of Human Movement", fig. 4.1): hip joint 0.53 H above the floor,
// knee 0.285 H, ankle 0.039 H, shoulder 0.818 H, upper arm 0.186 H, forearm 0.146 H, hand 0.108 H,
// top of the head 1.0 H; the trunk's joints (abdomen, chest, neck, head) are spread between them.
// The shoulder joints sit 0.1 H off the middle (the arm span near the height), the hip joints 5 %
// of H.  Each fin's blade starts 16 cm ahead of the ankle, under the toes, and its two segments are
// 20 cm each, so a fin is about 60 cm from the heel of its foot pocket to the tip.
const BvhJoint kBvhJoints[kBvhJointCount] = {
    {"hip", 0, {0, 0, 0}, {0, 0, 0}},
    {"abdomen", 1, {0, 100, 0}, {0, 0, 0}},
    {"chest", 2, {0, 242, 0}, {0, 0, 0}},
    {"neck", 3, {0, 216, 0}, {0, 0, 0}},
    {"head", 4, {0, 90, 0}, {0, 198, 0}},
    {"rCollar", 3, {-30, 144, 0}, {0, 0, 0}},
    {"rShldr", 4, {-150, 32, 0}, {0, 0, 0}},
    {"rForeArm", 5, {-335, 0, 0}, {0, 0, 0}},
    {"rHand", 6, {-263, 0, 0}, {-194, 0, 0}},
    {"lCollar", 3, {30, 144, 0}, {0, 0, 0}},
    {"lShldr", 4, {150, 32, 0}, {0, 0, 0}},
    {"lForeArm", 5, {335, 0, 0}, {0, 0, 0}},
    {"lHand", 6, {263, 0, 0}, {194, 0, 0}},
    {"rThigh", 1, {-90, -36, 0}, {0, 0, 0}},
    {"rShin", 2, {0, -405, 0}, {0, 0, 0}},
    {"rFoot", 3, {0, -443, 0}, {0, 0, 0}},
    {"rToe", 4, {0, -50, 140}, {0, 0, 60}},
    {"rFinBlade1", 4, {0, -50, 160}, {0, 0, 0}},
    {"rFinBlade2", 5, {0, 0, 200}, {0, 0, 200}},
    {"lThigh", 1, {90, -36, 0}, {0, 0, 0}},
    {"lShin", 2, {0, -405, 0}, {0, 0, 0}},
    {"lFoot", 3, {0, -443, 0}, {0, 0, 0}},
    {"lToe", 4, {0, -50, 140}, {0, 0, 60}},
    {"lFinBlade1", 4, {0, -50, 160}, {0, 0, 0}},
    {"lFinBlade2", 5, {0, 0, 200}, {0, 0, 200}},
};

namespace {

BvhChannel Rest(int32_t degrees) {
  BvhChannel ch;
  ch.rest = degrees;
  return ch;
}

constexpr char kEol[] = "\r\n";

void Tabs(std::string* out, int32_t n) { out->append(static_cast<size_t>(n), '\t'); }

void AppendOffset(std::string* out, const int32_t mm[3]) {
  *out += "OFFSET";
  for (int a = 0; a < 3; ++a) {
    *out += ' ';
    AppendFixed4(out, int64_t{mm[a]} * 1000);  // millimetres as centimetres
  }
  *out += kEol;
}

// Closes the innermost open joint of the hierarchy.
void CloseJoint(std::string* out, int32_t* open) {
  --*open;
  Tabs(out, *open);
  *out += "}";
  *out += kEol;
}

std::string Hierarchy() {
  std::string out = "HIERARCHY";
  out += kEol;
  int32_t open = 0;  // joints opened and not yet closed: the depth of the next line
  for (size_t i = 0; i < kBvhJointCount; ++i) {
    const BvhJoint& j = kBvhJoints[i];
    while (open > j.depth) CloseJoint(&out, &open);
    Tabs(&out, j.depth);
    out += j.depth == 0 ? "ROOT " : "JOINT ";
    out += j.name;
    out += kEol;
    Tabs(&out, j.depth);
    out += "{";
    out += kEol;
    open = j.depth + 1;
    Tabs(&out, open);
    AppendOffset(&out, j.offset_mm);
    Tabs(&out, open);
    out += j.depth == 0 ? "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation"
                        : "CHANNELS 3 Zrotation Xrotation Yrotation";
    out += kEol;
    const bool leaf = i + 1 == kBvhJointCount || kBvhJoints[i + 1].depth <= j.depth;
    if (leaf) {
      Tabs(&out, open);
      out += "End Site";
      out += kEol;
      Tabs(&out, open);
      out += "{";
      out += kEol;
      Tabs(&out, open + 1);
      AppendOffset(&out, j.end_mm);
      Tabs(&out, open);
      out += "}";
      out += kEol;
      CloseJoint(&out, &open);
    }
  }
  while (open > 0) CloseJoint(&out, &open);
  return out;
}

// Inserts k among the keys after the frame asked last: in frame order, after the keys of its own
// frame (produced before it).  Past the last frame asked for only the first frame's key matters, so
// one key is kept there: the one of the smallest frame, the last produced of that frame.
void Insert(TrackPlayer* t, Key k) {
  std::vector<Key>& a = t->ahead;
  if (k.frame > t->last) {
    if (a.empty() || a.back().frame <= t->last) {
      a.push_back(k);
    } else if (k.frame <= a.back().frame) {
      a.back() = k;
    }
    return;
  }
  auto at = std::upper_bound(a.begin(), a.end(), k.frame,
                             [](int32_t frame, const Key& e) { return frame < e.frame; });
  a.insert(at, k);
}

// The keys at or before frame f leave ahead; the one that counts there becomes below.
void Pass(TrackPlayer* t, int64_t f) {
  std::vector<Key>& a = t->ahead;
  size_t n = 0;
  while (n < a.size() && a[n].frame <= f) ++n;
  if (n == 0) return;
  if (!t->has_below || a[n - 1].frame >= t->below.frame) t->below = a[n - 1];
  t->has_below = true;
  a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
}

// a + (b - a) * t / d in ten thousandths, exactly, rounded half away from zero; 0 <= t < d.
int64_t Between(int32_t a, int32_t b, int64_t t, int64_t d) {
  const int64_t delta = int64_t{b} - a;
  const uint64_t mag = static_cast<uint64_t>(delta < 0 ? -delta : delta);  // below 2^32
  // mag * t < 2^64: t is below d, and d below 2^32 (two 32-bit frames).
  const uint64_t x = mag * static_cast<uint64_t>(t);
  const uint64_t ud = static_cast<uint64_t>(d);
  const uint64_t scaled = x % ud * 10000;  // below 2^46
  // The value is n + sign * frac / d, with 0 <= frac < d.
  const uint64_t steps = x / ud * 10000 + scaled / ud;
  const uint64_t frac = scaled % ud;
  const int64_t n =
      int64_t{a} * 10000 + (delta < 0 ? -static_cast<int64_t>(steps) : static_cast<int64_t>(steps));
  // Half a step goes away from zero: up when the value is positive, down when negative.
  if (delta >= 0) return n + ((n >= 0 ? 2 * frac >= ud : 2 * frac > ud) ? 1 : 0);
  return n - ((n <= 0 ? 2 * frac >= ud : 2 * frac > ud) ? 1 : 0);
}

}  // namespace

BvhMotion MakeBvhMotion(const SwimSettings& s, const MotionSettings& motion) {
  BvhMotion m;  // every channel at rest at 0
  m.channel[kBvhHip][kBvhX] = Rest(90);
  m.channel[kBvhNeck][kBvhX] = Rest(-32);
  m.channel[kBvhHead][kBvhX] = Rest(-47);
  m.channel[kBvhRShldr][kBvhZ] = Rest(70);
  m.channel[kBvhLShldr][kBvhZ] = Rest(-70);
  m.channel[kBvhRFoot][kBvhX] = Rest(66);
  m.channel[kBvhLFoot][kBvhX] = Rest(70);
  // The channels the pose files key: the thighs' always, the knees', feet's and the thighs' other
  // turns as the kick has them.
  constexpr char kAxisName[kBvhAxisCount] = {'Z', 'X', 'Y'};
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    for (size_t a = 0; a < kBvhAxisCount; ++a) {
      BvhChannel& ch = m.channel[j][a];
      ch = BodyChannel(s, motion, kBvhJoints[j].name, kAxisName[a], ch.rest);
    }
  }
  m.channel[kBvhRFinBlade1][kBvhX] = FinChannel(s, motion, Side::kRight, FinSegment::kRoot);
  m.channel[kBvhRFinBlade2][kBvhX] = FinChannel(s, motion, Side::kRight, FinSegment::kTip);
  m.channel[kBvhLFinBlade1][kBvhX] = FinChannel(s, motion, Side::kLeft, FinSegment::kRoot);
  m.channel[kBvhLFinBlade2][kBvhX] = FinChannel(s, motion, Side::kLeft, FinSegment::kTip);
  return m;
}

int64_t BvhFrameCount(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m) {
  const std::optional<int32_t> length = AnimationLength(s, c);
  if (!length || *length < 1) return 1;
  return m.loop && *length > 1 ? *length - 1 : *length;
}

int64_t BvhTravel(const MotionSettings& m, int64_t f) {
  // mm/s * f / 30 s, as ten thousandths of a centimetre: mm * f * 100 / 3, rounded half up.
  const int64_t x = int64_t{m.speed} * f * 200;
  return (x + 3) / 6;
}

void StartTrackPlayer(TrackPlayer* t, const SwimSettings& s, const CycleMarks& c,
                      const TrackRecipe& r, int64_t last) {
  ChannelPlay play;
  play.keyed = true;
  play.recipe = r;
  StartTrackPlayer(t, s, c, play, last);
}

void StartTrackPlayer(TrackPlayer* t, const SwimSettings& s, const CycleMarks& c,
                      const ChannelPlay& play, int64_t last) {
  t->cursor = StartChannelKeys(s, c, play);
  t->more = true;
  t->last = last;
  t->has_below = false;
  t->ahead.clear();
}

int64_t PlayTrack(TrackPlayer* t, int64_t f) {
  // Read keys until none still to come can lie on or before the first frame after f that holds a
  // key: every key that decides the value at f has then been read.
  for (;;) {
    Pass(t, f);
    if (!t->more) break;
    const int64_t next = t->ahead.empty() ? INT64_MAX : t->ahead.front().frame;
    if (ChannelKeyFloor(t->cursor) > next) break;
    Key k;
    if (NextChannelKey(&t->cursor, &k)) {
      Insert(t, k);
    } else {
      t->more = false;
    }
  }
  const std::vector<Key>& a = t->ahead;
  if (a.empty()) return t->has_below ? int64_t{t->below.angle} * 10000 : 0;
  // The key that counts at the next keyed frame: the last of that frame's run.
  size_t n = 1;
  while (n < a.size() && a[n].frame == a[0].frame) ++n;
  const Key& after = a[n - 1];
  if (!t->has_below) return int64_t{after.angle} * 10000;
  return Between(t->below.angle, after.angle, f - t->below.frame,
                 int64_t{after.frame} - t->below.frame);
}

void AppendFixed4(std::string* out, int64_t v) {
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // Made from the right: up to 4 decimals (trailing zeros dropped), the point, the whole degrees.
  char text[32];
  char* end = text + sizeof text;
  char* at = end;
  uint32_t frac = static_cast<uint32_t>(mag % 10000);
  if (frac != 0) {
    int digits = 4;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    for (; digits > 0; --digits, frac /= 10) *--at = static_cast<char>('0' + frac % 10);
    *--at = '.';
  }
  uint64_t whole = mag / 10000;
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (v < 0) *--at = '-';
  out->append(at, static_cast<size_t>(end - at));
}

bool WriteBvh(const Sink& sink, const SwimSettings& s, const CycleMarks& c,
              const MotionSettings& motion) {
  SinkBuffer b;
  b.sink = sink;
  const int64_t frames = BvhFrameCount(s, c, motion);
  std::string text = Hierarchy();
  text += "MOTION";
  text += kEol;
  text += "Frames: " + std::to_string(frames);
  text += kEol;
  text += "Frame Time: 0.0333333";
  text += kEol;
  SinkBufferPut(&b, text);

  // Each frame's line: the root's place, then every channel; the text of a run of rest channels is
  // made once, and each keyed channel is played into its place.
  const BvhMotion m = MakeBvhMotion(s, motion);
  std::vector<std::string> fixed(1);  // fixed[i] precedes the i-th keyed channel; the last ends
  std::vector<TrackPlayer> players;
  std::string place = "0 ";  // the root's X and Y; its Z, the travel, follows
  AppendFixed4(&place, int64_t{kBvhHipHeightMm} * 1000);
  place += ' ';
  for (const auto& joint : m.channel) {
    for (const BvhChannel& ch : joint) {
      fixed.back() += ' ';
      if (ch.keyed) {
        players.emplace_back();
        StartTrackPlayer(&players.back(), s, c, ch, frames - 1);
        fixed.emplace_back();
      } else {
        AppendFixed4(&fixed.back(), int64_t{ch.rest} * 10000);
      }
    }
  }
  fixed.back() += kEol;

  std::string line;
  for (int64_t f = 0; f < frames && !b.failed; ++f) {
    line = place;
    AppendFixed4(&line, BvhTravel(motion, f));
    line += fixed[0];
    for (size_t i = 0; i < players.size(); ++i) {
      AppendFixed4(&line, PlayTrack(&players[i], f));
      line += fixed[i + 1];
    }
    SinkBufferPut(&b, line);
  }
  return SinkBufferFlush(&b);
}

uint64_t BvhBytes(const SwimSettings& s, const CycleMarks& c, const MotionSettings& motion) {
  uint64_t bytes = 0;
  const Sink count{[](void* ctx, const void*, size_t len) {
                     *static_cast<uint64_t*>(ctx) += len;
                     return true;
                   },
                   &bytes};
  WriteBvh(count, s, c, motion);
  return bytes;
}
