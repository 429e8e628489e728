#include "bvh/bvh.h"

#include <algorithm>
#include <cstdlib>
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

}  // namespace

// a + (b - a) * t / d in ten thousandths, exactly, rounded half away from zero; 0 <= t < d.
int64_t PlayedBetween(int32_t a, int32_t b, int64_t t, int64_t d) {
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
  t->keys_read = 0;
  t->skip_from = t->skip_to = 0;
  if (s.wavelength == 0) {
    // Every pass keys frames 0 and 1 alone, and the regular ones the same keys: of each frame's
    // keys the last produced counts, which the last of them produces again.
    const PassSpan regular = RegularPasses(s, c);
    if (regular.last > regular.first) {
      t->skip_from = regular.first;
      t->skip_to = regular.last;
    }
  }
}

int64_t PlayTrack(TrackPlayer* t, int64_t f) {
  // Read keys until none still to come can lie on or before the first frame after f that holds a
  // key: every key that decides the value at f has then been read.
  for (;;) {
    Pass(t, f);
    if (!t->more) break;
    // A cycle running forward: no key to come lies before the next keyed frame.  Backward: none
    // lies at or after the key that counts at f.
    const int64_t next = t->ahead.empty() ? INT64_MAX : t->ahead.front().frame;
    if (ChannelKeyFloor(t->cursor) > next) break;
    if (t->has_below && ChannelKeyCeiling(t->cursor) < t->below.frame) break;
    const int64_t pass = t->cursor.marks.i;
    if (pass >= t->skip_from && pass < t->skip_to) SkipToPass(&t->cursor.marks, t->skip_to);
    Key k;
    if (NextChannelKey(&t->cursor, &k)) {
      ++t->keys_read;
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
  return PlayedBetween(t->below.angle, after.angle, f - t->below.frame,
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

namespace {

// The root's X and Y, before its Z (the travel) at the start of each frame's line.
std::string Place() {
  std::string place = "0 ";
  AppendFixed4(&place, int64_t{kBvhHipHeightMm} * 1000);
  place += ' ';
  return place;
}

// The text of each frame's line after the root's place but its keyed channels' values: every
// channel, the text of a run of rest channels made once; fixed[i] precedes the i-th keyed channel
// (*keyed lists them), and the last ends the line.
std::vector<std::string> FrameText(const BvhMotion& m, std::vector<const BvhChannel*>* keyed) {
  std::vector<std::string> fixed(1);
  for (const auto& joint : m.channel) {
    for (const BvhChannel& ch : joint) {
      fixed.back() += ' ';
      if (ch.keyed) {
        keyed->push_back(&ch);
        fixed.emplace_back();
      } else {
        AppendFixed4(&fixed.back(), int64_t{ch.rest} * 10000);
      }
    }
  }
  fixed.back() += kEol;
  return fixed;
}

// The text before the first frame's line.
std::string Head(int64_t frames) {
  std::string text = Hierarchy();
  text += "MOTION";
  text += kEol;
  text += "Frames: " + std::to_string(frames);
  text += kEol;
  text += "Frame Time: 0.0333333";
  text += kEol;
  return text;
}

}  // namespace

bool WriteBvh(const Sink& sink, const SwimSettings& s, const CycleMarks& c,
              const MotionSettings& motion) {
  SinkBuffer b;
  b.sink = sink;
  const int64_t frames = BvhFrameCount(s, c, motion);
  SinkBufferPut(&b, Head(frames));

  const BvhMotion m = MakeBvhMotion(s, motion);
  std::vector<const BvhChannel*> keyed;
  const std::vector<std::string> fixed = FrameText(m, &keyed);
  std::vector<TrackPlayer> players(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i)
    StartTrackPlayer(&players[i], s, c, *keyed[i], frames - 1);

  const std::string place = Place();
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

uint64_t Fixed4Bytes(int64_t v) {
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t bytes = v < 0 ? 2 : 1;  // the sign and the first whole digit
  for (uint64_t whole = mag / 10000; whole >= 10; whole /= 10) ++bytes;
  uint32_t frac = static_cast<uint32_t>(mag % 10000);
  if (frac == 0) return bytes;
  bytes += 5;  // the point and four decimals, less the zeros dropped
  for (; frac % 10 == 0; frac /= 10) --bytes;
  return bytes;
}

namespace {

// An unsigned 128-bit number, for the sums of the lines' values: a frame count times a scaled angle
// passes 64 bits.
struct U128 {
  uint64_t hi, lo;
};

U128 Mul(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xffffffffu)};
}

U128 Add(U128 x, uint64_t y) {
  const uint64_t lo = x.lo + y;
  return {x.hi + (lo < x.lo ? 1 : 0), lo};
}

// x / m, its low 64 bits, and x % m, for m from 1 to 2^48: sixteen bits at a time from the top.
void DivMod(U128 x, uint64_t m, uint64_t* q, uint64_t* r) {
  uint64_t rem = 0, quot = 0;
  for (int i = 7; i >= 0; --i) {
    const uint64_t word = i >= 4 ? x.hi : x.lo;
    const uint64_t cur = (rem << 16) | ((word >> (16 * (i % 4))) & 0xffffu);
    quot = (quot << 16) | (cur / m);
    rem = cur % m;
  }
  *q = quot;
  *r = rem;
}

// The sum of floor((a*u + b) / m) for u from 0 to n - 1, modulo 2^64 (a difference of two such
// sums is then exact whenever the difference itself is below 2^64); n below 2^40, m from 1 to
// 2^47.
uint64_t FloorSum(uint64_t n, uint64_t m, uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  for (;;) {
    if (a >= m) {
      const uint64_t pairs = n % 2 == 0 ? n / 2 * (n - 1) : (n - 1) / 2 * n;  // n (n - 1) / 2
      sum += pairs * (a / m);
      a %= m;
    }
    if (b >= m) {
      sum += n * (b / m);
      b %= m;
    }
    const U128 top = Add(Mul(a, n), b);
    if (top.hi == 0 && top.lo < m) return sum;
    DivMod(top, m, &n, &b);
    std::swap(m, a);
  }
}

// How many u from 0 to n - 1 make floor((alpha*u + beta) / div) a multiple of mult: those where
// rounding that quotient over mult up and down agree.  beta is the 128-bit base; alpha, div*mult
// below 2^47.
uint64_t MultiplesAt(uint64_t n, uint64_t alpha, U128 beta, uint64_t div, uint64_t mult) {
  const uint64_t mu = div * mult;
  auto sum = [&](uint64_t extra) {
    uint64_t q, r;
    DivMod(Add(beta, extra), mu, &q, &r);
    return n * q + FloorSum(n, mu, alpha, r);
  };
  return n - (sum(div * (mult - 1)) - sum(0));
}

// The first t in [lo, hi) where the rising test holds (hi when none).
template <typename Test>
int64_t FirstWhere(int64_t lo, int64_t hi, Test&& test) {
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (test(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The lines no longer than this are counted value by value.
constexpr int64_t kCountedLine = 48;

}  // namespace

// v(t) = PlayedBetween(a, b, t, d) never falls (or never rises) with t, so where it is negative
// and where its whole degrees reach each number of digits are found by halving.  Its decimals: of
// the bytes "." and four decimals, a decimal zero at the end is dropped for each of 10, 100, 1000
// that divides v, and the point as well when 10000 does; v is a*10000 plus or minus
// floor((2Gt + e) / 2d) with G = |b - a| * 10000 and e = d, or d - 1 where the truncated value's
// sign turns a half the other way, so the multiples are counted by floor sums.
uint64_t LineBytes(int32_t a, int32_t b, int64_t d, int64_t t0, int64_t t1) {
  if (t1 <= t0) return 0;
  if (a == b) return Fixed4Bytes(int64_t{a} * 10000) * static_cast<uint64_t>(t1 - t0);
  if (t1 - t0 <= kCountedLine) {
    uint64_t bytes = 0;
    for (int64_t t = t0; t < t1; ++t) bytes += Fixed4Bytes(PlayedBetween(a, b, t, d));
    return bytes;
  }
  const bool rising = b > a;
  auto v = [&](int64_t t) { return PlayedBetween(a, b, t, d); };
  auto count_where = [&](auto&& holds_from_there) {  // t in [t0, t1) where a rising test holds
    return static_cast<uint64_t>(t1 - FirstWhere(t0, t1, holds_from_there));
  };
  const uint64_t n = static_cast<uint64_t>(t1 - t0);
  uint64_t bytes = 6 * n;  // a whole digit, the point and four decimals
  // The negative values.
  bytes += rising ? n - count_where([&](int64_t t) { return v(t) >= 0; })
                  : count_where([&](int64_t t) { return v(t) < 0; });
  // A whole digit more for each power of ten from 10 up that the magnitude reaches.
  const int64_t most = std::max(std::abs(v(t0)), std::abs(v(t1 - 1)));
  for (int64_t at = 100000; at <= most; at *= 10) {
    if (rising) {
      bytes += count_where([&](int64_t t) { return v(t) >= at; });
      bytes += n - count_where([&](int64_t t) { return v(t) > -at; });
    } else {
      bytes += count_where([&](int64_t t) { return v(t) <= -at; });
      bytes += n - count_where([&](int64_t t) { return v(t) < at; });
    }
  }
  // The decimals.  The truncated value a*10000 +- floor(G t / d) is at least 0 from tn on (rising),
  // or above 0 before it (falling).
  const uint64_t mag = static_cast<uint64_t>(rising ? int64_t{b} - a : int64_t{a} - b);
  const uint64_t g = mag * 10000, ud = static_cast<uint64_t>(d);
  const int64_t base = int64_t{a} * 10000;
  auto truncated = [&](int64_t t) {
    const uint64_t x = mag * static_cast<uint64_t>(t);
    const int64_t steps = static_cast<int64_t>(x / ud * 10000 + x % ud * 10000 / ud);
    return rising ? base + steps : base - steps;
  };
  const int64_t tn = rising ? FirstWhere(t0, t1, [&](int64_t t) { return truncated(t) >= 0; })
                            : FirstWhere(t0, t1, [&](int64_t t) { return truncated(t) <= 0; });
  // Rising: ties go up from tn on (e = d), down before (e = d - 1); falling: ties go down from tn
  // on (e = d), up before.
  auto multiples = [&](int64_t from, int64_t to, uint64_t e, uint64_t mult) -> uint64_t {
    if (to <= from) return 0;
    const U128 beta = Add(Mul(2 * g, static_cast<uint64_t>(from)), e);
    return MultiplesAt(static_cast<uint64_t>(to - from), 2 * g, beta, 2 * ud, mult);
  };
  for (const uint64_t mult : {uint64_t{10}, uint64_t{100}, uint64_t{1000}, uint64_t{10000}}) {
    const uint64_t drop = mult == 10000 ? 2 : 1;
    bytes -= drop * (multiples(t0, tn, ud - 1, mult) + multiples(tn, t1, ud, mult));
  }
  return bytes;
}

namespace {

// The bytes of the root's travel at frames 0 .. frames - 1 (the speed 0 or more, as checked): the
// travel floor((200 speed f + 3) / 6) never falls, so its whole digits are found by halving and
// its dropped decimal zeros counted by floor sums, as a line's.
uint64_t TravelBytes(const MotionSettings& m, int64_t frames) {
  const uint64_t n = static_cast<uint64_t>(frames);
  if (m.speed <= 0) return n;  // "0" on every frame
  uint64_t bytes = 6 * n;      // a whole digit, the point and four decimals
  const int64_t most = BvhTravel(m, frames - 1);
  for (int64_t at = 100000; at <= most; at *= 10) {
    bytes += static_cast<uint64_t>(
        frames - FirstWhere(0, frames, [&](int64_t f) { return BvhTravel(m, f) >= at; }));
  }
  const uint64_t alpha = static_cast<uint64_t>(m.speed) * 200;
  for (const uint64_t mult : {uint64_t{10}, uint64_t{100}, uint64_t{1000}, uint64_t{10000}}) {
    const uint64_t drop = mult == 10000 ? 2 : 1;
    bytes -= drop * MultiplesAt(n, alpha, U128{0, 3}, 6, mult);
  }
  return bytes;
}

// The bytes of a channel's values at frames f0 .. f1 - 1 (rising from those asked of t before),
// line by line between its keys.
uint64_t PlayedBytes(TrackPlayer* t, int64_t f0, int64_t f1) {
  uint64_t bytes = 0;
  for (int64_t f = f0; f < f1;) {
    const int64_t v = PlayTrack(t, f);
    const std::vector<Key>& a = t->ahead;
    const int64_t end = a.empty() ? f1 : std::min(f1, int64_t{a.front().frame});
    if (a.empty() || !t->has_below) {
      bytes += Fixed4Bytes(v) * static_cast<uint64_t>(end - f);
    } else {
      size_t n = 1;
      while (n < a.size() && a[n].frame == a[0].frame) ++n;
      const int64_t from = t->below.frame;
      bytes += LineBytes(t->below.angle, a[n - 1].angle, int64_t{a[0].frame} - from, f - from,
                         end - from);
    }
    f = end;
  }
  return bytes;
}

// The bytes of one keyed channel's values over the file's frames.  With a cycle running forward,
// each of the regular passes but the first and the last two plays over its cycle's frames what
// the one before it played a cycle earlier (its keys, the eased ones too, are theirs a cycle on,
// and those that decide its frames lie in it and its neighbours): one of them is counted for all.
uint64_t ChannelBytes(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play,
                      int64_t frames) {
  TrackPlayer t;
  StartTrackPlayer(&t, s, c, play, frames - 1);
  const PassSpan regular = RegularPasses(s, c);
  const int64_t first = regular.first + 1, alike = regular.last - 2 - regular.first;
  const int64_t w = s.wavelength;
  if (w <= 0 || alike < 3) return PlayedBytes(&t, 0, frames);
  const int64_t start = first * w - c.l, later = (first + alike) * w - c.l;
  uint64_t bytes = PlayedBytes(&t, 0, start);
  bytes += static_cast<uint64_t>(alike) * PlayedBytes(&t, start, start + w);
  StartTrackPlayer(&t, s, c, play, frames - 1);
  SkipToPass(&t.cursor.marks, first + alike - 3);
  return bytes + PlayedBytes(&t, later, frames);
}

}  // namespace

uint64_t BvhBytes(const SwimSettings& s, const CycleMarks& c, const MotionSettings& motion) {
  const int64_t frames = BvhFrameCount(s, c, motion);
  const BvhMotion m = MakeBvhMotion(s, motion);
  std::vector<const BvhChannel*> keyed;
  uint64_t line = Place().size();
  for (const std::string& text : FrameText(m, &keyed)) line += text.size();
  uint64_t bytes = Head(frames).size() + line * static_cast<uint64_t>(frames);
  bytes += TravelBytes(motion, frames);
  for (const BvhChannel* ch : keyed) bytes += ChannelBytes(s, c, *ch, frames);
  return bytes;
}
