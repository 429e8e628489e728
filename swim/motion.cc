#include "swim/motion.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "text/wholenumber.h"

namespace {

// The marks' values of a track made of a pattern, shifted by base (a foot's rest).
TrackRecipe Marks(TrackKind kind, int32_t base, int32_t q0, int32_t lag0, int32_t q1, int32_t q2,
                  int32_t lag2, int32_t q3) {
  return {kind, base + q0, base + lag0, base + q1, base + q2, base + lag2, base + q3};
}

// The recipe shifted half a cycle: what quarters 0 and 2 (and their lags), 1 and 3 hold swapped.
TrackRecipe HalfCycleLater(const TrackRecipe& r) {
  return {r.kind, r.quarter2, r.lag2, r.quarter3, r.quarter0, r.lag0, r.quarter1};
}

// The knee of a flutter kick on the right leg, whose backward extreme (thigh rotateX +D) is at
// quarter 0, for a knee bend of k; the left leg's is the same half a cycle later.
using FlutterKnee = TrackRecipe (*)(int32_t k);

// The whip: bending as the thigh reaches its backward extreme, the peak an eighth of a cycle
// after it, straight again by the middle of the downbeat and through the upbeat.
TrackRecipe WhipKnee(int32_t k) { return Marks(TrackKind::kEveryMark, 0, 0, k, 0, 0, 0, 0); }

// Bent throughout: held at k while the hip starts the downbeat, opened to k/2 by its end, bent
// again through the upbeat; the ends' midway keys lie on those lines.
TrackRecipe BentKnee(int32_t k) {
  return Marks(TrackKind::kFinBlade, 0, k, k, k - k / 6, k / 2, k / 2, k / 2 + k / 6);
}

// How a kick of the flutter's kind moves the legs: in turn or (in_phase) both as the right one,
// the thighs swinging the hip angles divided by thigh_share, the knee as knee says.
struct FlutterKind {
  bool in_phase;
  int32_t thigh_share;
  FlutterKnee knee;
};

// A kick of the flutter's kind: only the X channels move; a leg or fin keeps its own side's
// timing, or the right one's when the kick is in phase.
ChannelPlay FlutterKindChannels(const SwimSettings& s, const MotionSettings& m,
                                const KickChannel& ch, const FlutterKind& kind) {
  ChannelPlay play;
  play.rest = ch.rest;
  play.curve = m.curve;
  const Side timing = kind.in_phase ? Side::kRight : ch.side;
  if (ch.fin) {
    play.keyed = true;
    play.recipe = FinBladeRecipe(FinQuarter0Angle(s, timing, ch.half_bend));
    return play;
  }
  const int32_t knee = KneeBend(m), ankle = AnkleTurn(m);
  if (ch.axis != 'X') return play;
  if (ch.part == LegPart::kThigh) {
    play.recipe = ThighRecipe(s, timing);
    if (kind.thigh_share != 1) {
      TrackRecipe& r = play.recipe;
      for (int32_t* a : {&r.quarter0, &r.lag0, &r.quarter1, &r.quarter2, &r.lag2, &r.quarter3})
        *a /= kind.thigh_share;
    }
  } else if (ch.part == LegPart::kShin && knee != 0) {
    const TrackRecipe r = kind.knee(knee);
    play.recipe = timing == Side::kRight ? r : HalfCycleLater(r);
  } else if (ch.part == LegPart::kFoot && ankle != 0) {
    // The foot turns with its fin's blade, as the water pushes both: pointed further while the
    // blade bends toward the back, back toward its rest while it bends the other way.
    const TrackRecipe r = FinBladeRecipe(timing == Side::kRight ? -ankle : ankle);
    play.recipe =
        Marks(r.kind, ch.rest, r.quarter0, r.lag0, r.quarter1, r.quarter2, r.lag2, r.quarter3);
  } else {
    return play;
  }
  play.keyed = true;
  return play;
}

// The frog kick's pattern, the same on both legs but for the sign: the glide from the lag after
// quarter 2 to the lag after quarter 0, the recovery to quarter 2 (full at quarter 2), the power
// back to the glide by the lag after it.  The ends' midway keys lie on those lines.
TrackRecipe FrogMarks(int32_t base, int32_t full) {
  return Marks(TrackKind::kFinBlade, base, 0, 0, full / 3, full, 0, 0);
}

std::string Lower(std::string_view text) {
  std::string out;
  for (char ch : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Capitalised(std::string what) {
  what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
  return what;
}

std::optional<int32_t>* Amount(MotionSettings* m, MotionFieldId id) {
  return id == MotionFieldId::kKnee ? &m->knee : &m->ankle;
}

}  // namespace

ChannelPlay FlutterChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  return FlutterKindChannels(s, m, ch, {false, 1, WhipKnee});
}

// The modified flutter kicks from the knee, the thighs nearly in line with the body: they swing a
// third of the hip angles.
ChannelPlay ModifiedChannels(const SwimSettings& s, const MotionSettings& m,
                             const KickChannel& ch) {
  return FlutterKindChannels(s, m, ch, {false, 3, BentKnee});
}

ChannelPlay DolphinChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  return FlutterKindChannels(s, m, ch, {true, 1, WhipKnee});
}

// The frog kick: the thighs come forward by the forward hip angle and open by the backward one,
// twisting out by the ankle turn; the knees bend by the knee bend, the feet flex by the ankle
// turn so that the soles face backwards.  The blades are edge-on through the glide and the
// recovery, bent toward the shins by the push as the power begins, straight again as the fins come
// together.
ChannelPlay FrogChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  ChannelPlay play;
  play.rest = ch.rest;
  play.curve = m.curve;
  if (ch.fin) {
    play.keyed = true;
    play.recipe = FrogMarks(0, -(ch.half_bend ? HalfBend(s) : s.bendfin));
    return play;
  }
  const int32_t knee = KneeBend(m), ankle = AnkleTurn(m);
  const int32_t outward = ch.side == Side::kRight ? -1 : 1;
  const LegPart part = ch.part;
  const char axis = ch.axis;
  if (part == LegPart::kThigh && axis == 'X') {
    play.recipe = FrogMarks(0, -s.downleg);
  } else if (part == LegPart::kThigh && axis == 'Z' && s.upleg != 0) {
    play.recipe = FrogMarks(0, outward * s.upleg);
  } else if (part == LegPart::kThigh && axis == 'Y' && ankle != 0) {
    play.recipe = FrogMarks(0, outward * ankle);
  } else if (part == LegPart::kShin && axis == 'X' && knee != 0) {
    play.recipe = FrogMarks(0, knee);
  } else if (part == LegPart::kFoot && axis == 'X' && ankle != 0) {
    play.recipe = FrogMarks(ch.rest, -ankle);
  } else {
    return play;
  }
  play.keyed = true;
  return play;
}

const KickStyleRow& KickStyleOf(KickStyle kick) {
  const auto i = static_cast<size_t>(kick);
  return i < kKickStyleCount ? kKickStyles[i] : kKickStyles[0];
}

std::string MotionChoices(const MotionField& f) {
  std::string out;
  const size_t n = f.words.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += i + 1 == n ? " or " : ", ";
    out += f.words[i];
  }
  return out;
}

std::string MotionPrompt(const MotionField& f) {
  if (f.words.empty()) return f.prompt;
  return std::string(f.prompt) + " (" + MotionChoices(f) + ")";
}

const MotionField& MotionFieldOf(MotionFieldId id) {
  for (const MotionField& f : kMotionFields) {
    if (f.id == id) return f;
  }
  return kMotionFields[0];
}

int32_t StyleKnee(KickStyle kick) { return KickStyleOf(kick).knee; }

int32_t StyleAnkle(KickStyle kick) { return KickStyleOf(kick).ankle; }

int32_t KneeBend(const MotionSettings& m) { return m.knee.value_or(StyleKnee(m.kick)); }

int32_t AnkleTurn(const MotionSettings& m) { return m.ankle.value_or(StyleAnkle(m.kick)); }

bool SetMotionField(MotionSettings* m, MotionFieldId id, std::string_view text, std::string* err) {
  const MotionField& f = MotionFieldOf(id);
  const std::string_view typed = Trim(text);
  if (!f.words.empty()) {
    const std::string word = Lower(typed);
    for (size_t i = 0; i < f.words.size(); ++i) {
      if (word == f.words[i]) {
        if (id == MotionFieldId::kKick) m->kick = static_cast<KickStyle>(i);
        if (id == MotionFieldId::kCurve) m->curve = static_cast<KickCurve>(i);
        return true;
      }
    }
    *err = Capitalised(f.what) + " must be " + MotionChoices(f) + "; '" + std::string(typed) +
           "' is none of them";
    return false;
  }
  if (typed.empty()) {
    Amount(m, id)->reset();
    return true;
  }
  const WholeNumber n = ReadWholeNumber(typed);
  if (n.kind != WholeNumberKind::kValue) {
    *err = Capitalised(f.what) + ": " + WholeNumberProblem(typed, n.kind);
    return false;
  }
  if (n.value < f.lo || n.value > f.hi) {
    *err = RangeMessage(f.what, f.lo, f.hi, n.value, " (degrees)");
    return false;
  }
  *Amount(m, id) = n.value;
  return true;
}

std::string MotionFieldText(const MotionSettings& m, MotionFieldId id) {
  const MotionField& f = MotionFieldOf(id);
  switch (id) {
    case MotionFieldId::kKick:
      return KickStyleOf(m.kick).word;
    case MotionFieldId::kCurve:
      return f.words[static_cast<size_t>(m.curve)];
    case MotionFieldId::kKnee:
    case MotionFieldId::kAnkle: {
      const std::optional<int32_t>& v = id == MotionFieldId::kKnee ? m.knee : m.ankle;
      return v ? std::to_string(*v) : "";
    }
  }
  return "";
}

bool CheckMotion(const MotionSettings& m, std::string* err) {
  // Cast to unsigned, a negative value lies outside too.
  const bool kick_in = static_cast<uint32_t>(m.kick) < kKickStyleCount;
  const bool curve_in = static_cast<uint32_t>(m.curve) < std::size(kCurveWords);
  if (!kick_in || !curve_in) {
    const MotionField& f = MotionFieldOf(kick_in ? MotionFieldId::kCurve : MotionFieldId::kKick);
    *err = Capitalised(f.what) + " must be " + MotionChoices(f);
    return false;
  }
  for (MotionFieldId id : {MotionFieldId::kKnee, MotionFieldId::kAnkle}) {
    const MotionField& f = MotionFieldOf(id);
    const std::optional<int32_t>& v = id == MotionFieldId::kKnee ? m.knee : m.ankle;
    if (v && (*v < f.lo || *v > f.hi)) {
      *err = RangeMessage(f.what, f.lo, f.hi, *v, " (degrees)");
      return false;
    }
  }
  return true;
}

std::string MotionCaption(const MotionSettings& m) {
  std::string out = KickStyleOf(m.kick).caption;
  const int32_t knee = KneeBend(m), ankle = AnkleTurn(m);
  if (knee != 0) out += ", knee " + std::to_string(knee) + "\u00b0";
  if (ankle != 0) out += ", ankle " + std::to_string(ankle) + "\u00b0";
  if (m.curve == KickCurve::kSmooth) out += ", smooth";
  return out;
}

ChannelPlay LegChannel(const SwimSettings& s, const MotionSettings& m, Side side, LegPart part,
                       char axis, int32_t rest) {
  KickChannel ch;
  ch.side = side;
  ch.part = part;
  ch.axis = axis;
  ch.rest = rest;
  return KickStyleOf(m.kick).channels(s, m, ch);
}

ChannelPlay BodyChannel(const SwimSettings& s, const MotionSettings& m, std::string_view actor,
                        char axis, int32_t rest) {
  static const struct {
    const char* actor;
    Side side;
    LegPart part;
  } kLegs[] = {
      {"rThigh", Side::kRight, LegPart::kThigh}, {"rShin", Side::kRight, LegPart::kShin},
      {"rFoot", Side::kRight, LegPart::kFoot},   {"lThigh", Side::kLeft, LegPart::kThigh},
      {"lShin", Side::kLeft, LegPart::kShin},    {"lFoot", Side::kLeft, LegPart::kFoot},
  };
  for (const auto& leg : kLegs) {
    if (actor == leg.actor) return LegChannel(s, m, leg.side, leg.part, axis, rest);
  }
  ChannelPlay play;
  play.rest = rest;
  return play;
}

ChannelPlay FinChannel(const SwimSettings& s, const MotionSettings& m, Side fin, bool half_bend) {
  KickChannel ch;
  ch.side = fin;
  ch.fin = true;
  ch.half_bend = half_bend;
  return KickStyleOf(m.kick).channels(s, m, ch);
}

int32_t EasedAngle(int32_t a, int32_t b, int32_t i, int32_t n) {
  const int64_t n3 = int64_t{n} * n * n;
  const int64_t num =
      int64_t{a} * n3 + (int64_t{b} - a) * (3 * int64_t{i} * i * n - 2 * int64_t{i} * i * i);
  const int64_t rounded = num >= 0 ? (2 * num + n3) / (2 * n3) : -((-2 * num + n3) / (2 * n3));
  return static_cast<int32_t>(rounded);
}

ChannelCursor StartChannelKeys(const SwimSettings& s, const CycleMarks& c,
                               const ChannelPlay& play) {
  ChannelCursor t;
  t.marks = StartKeys(s, c, play.recipe);
  t.keyed = play.keyed;
  t.smooth = play.curve == KickCurve::kSmooth;
  return t;
}

bool NextChannelKey(ChannelCursor* t, Key* out) {
  if (!t->keyed) return false;
  if (t->easing) {
    const int64_t len = int64_t{t->next.frame} - t->prev.frame;
    if (t->step < t->steps) {
      *out = Key{static_cast<int32_t>(t->prev.frame + t->step * len / t->steps),
                 EasedAngle(t->prev.angle, t->next.angle, t->step, t->steps)};
      ++t->step;
      return true;
    }
    t->easing = false;
    t->prev = t->next;
    *out = t->next;
    return true;
  }
  Key k;
  if (!NextKey(&t->marks, &k)) return false;
  const int64_t len = t->has_prev ? int64_t{k.frame} - t->prev.frame : 0;
  if (t->smooth && t->has_prev && len >= 2 && k.angle != t->prev.angle) {
    t->easing = true;
    t->next = k;
    t->steps = static_cast<int32_t>(std::min<int64_t>(len, kSmoothSteps));
    t->step = 1;
    return NextChannelKey(t, out);
  }
  t->has_prev = true;
  t->prev = k;
  *out = k;
  return true;
}

int64_t ChannelKeyFloor(const ChannelCursor& t) {
  const int64_t floor = KeyFloor(t.marks);
  // The eased keys still to come lie after the last mark key given, the mark key they lead to
  // after them.
  return t.easing ? std::min<int64_t>(floor, t.prev.frame + 1) : floor;
}

KeyTrack ChannelTrack(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  KeyTrack track;
  ProduceChannelKeys(s, c, play, [&](Key k) { track.push_back(k); });
  return track;
}

namespace {

// The keys of a smooth channel counted one by one, for settings t (a few passes).
int64_t CountedKeys(const SwimSettings& t, const ChannelPlay& play) {
  int64_t keys = 0;
  ProduceChannelKeys(t, MakeCycleMarks(t), play, [&](Key) { ++keys; });
  return keys;
}

}  // namespace

// A smooth channel's keys follow the marks' keys, and every pass between the run's two ends holds
// the same keys a cycle on, so the count grows by the same number for each pass more.  Where the
// loop's passes reach past the last written step (endomit -3 or more) the keys depend on the steps
// written, k, alone: counted for a run of a few passes with the same start and k mod 4, and k
// made up pass by pass.  Where the passes end first (a more negative endomit), the keys depend on
// the passes: counted for two short runs, and the rest made up pass by pass.
int64_t ChannelKeyCount(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  if (!play.keyed) return 0;
  if (play.curve == KickCurve::kStraight) return KeyCount(s, c, play.recipe);
  constexpr int64_t kSteps = 24;  // written steps that hold both ends apart
  SwimSettings t = s;
  if (s.ncycles < 0) return 0;
  if (s.endomit >= -3) {
    // steps j = 0 .. k on passes up to (k + startomit) / 4: a run of k steps with passes to spare
    auto with_steps = [&](int64_t k) {
      const int64_t passes = (std::max<int64_t>(k, 0) + s.startomit) / 4 + 2;
      t.ncycles = static_cast<int32_t>(passes);
      t.endomit = static_cast<int32_t>(4 * passes - s.startomit - k);
      return CountedKeys(t, play);
    };
    const int64_t k = c.k;
    if (k <= kSteps + 4) return with_steps(k);
    const int64_t k0 = kSteps + (k - kSteps) % 4;
    const int64_t first = with_steps(k0);
    return first + (k - k0) / 4 * (with_steps(k0 + 4) - first);
  }
  constexpr int32_t kPasses = kSteps / 4 + 2;
  if (s.ncycles <= kPasses + 1) return CountedKeys(s, play);
  t.ncycles = kPasses;
  const int64_t first = CountedKeys(t, play);
  t.ncycles = kPasses + 1;
  return first + int64_t{s.ncycles - kPasses} * (CountedKeys(t, play) - first);
}
