#include "swim/motion.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "swim/rounding.h"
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

// The recipe on a leg's own timing from one on the right leg's.
TrackRecipe OnTiming(const TrackRecipe& r, Side timing) {
  return timing == Side::kRight ? r : HalfCycleLater(r);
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
  int32_t knee_limit;  // the most the knees bend (degrees): a larger knee bend is taken as this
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
    play.recipe =
        FinsOf(m) == FinMotion::kFlex
            ? OnTiming(FlexBladeRecipe(s, ch.segment), timing)
            : FinBladeRecipe(FinQuarter0Angle(s, timing, ch.segment != FinSegment::kWhole));
    return play;
  }
  const int32_t knee = std::min(KneeBend(m), kind.knee_limit), ankle = AnkleTurn(m);
  if (ch.axis != 'X') return play;
  if (ch.part == LegPart::kThigh) {
    play.recipe = ThighRecipe(s, timing);
    if (kind.thigh_share != 1) {
      TrackRecipe& r = play.recipe;
      for (int32_t* a : {&r.quarter0, &r.lag0, &r.quarter1, &r.quarter2, &r.lag2, &r.quarter3})
        *a /= kind.thigh_share;
    }
  } else if (ch.part == LegPart::kShin && knee != 0) {
    play.recipe = OnTiming(kind.knee(knee), timing);
  } else if (ch.part == LegPart::kFoot && ankle != 0) {
    // The foot turns with its fin's blade, as the water pushes both: pointed at its rest while
    // the blade bends toward the back, brought back toward neutral while it bends the other way.
    play.recipe = OnTiming(FlutterFootRecipe(ch.rest, ankle), timing);
  } else {
    return play;
  }
  play.keyed = true;
  return play;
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

// The speed from metres a second with up to three decimals ("0.45", "1", ".5"), as millimetres
// a second into m->speed; false, m left alone, with the message in *err.
bool SetSpeed(MotionSettings* m, std::string_view typed, std::string* err) {
  int64_t mm = 0;
  size_t digits = 0, decimals = 0;
  bool point = false, ok = !typed.empty();
  for (char ch : typed) {
    if (ch == '.' && !point) {
      point = true;
    } else if (ch >= '0' && ch <= '9' && (!point || decimals < 3) && mm <= 5000000) {
      mm = mm * 10 + (ch - '0');
      ++digits;
      if (point) ++decimals;
    } else {
      ok = false;
    }
  }
  for (; decimals < 3; ++decimals) mm *= 10;
  if (!ok || digits == 0 || mm > 5000) {
    *err =
        "The speed must be a number of metres a second from 0 to 5, with up to 3 decimals "
        "(\"0.45\"); '" +
        std::string(typed) + "' is not";
    return false;
  }
  m->speed = static_cast<int32_t>(mm);
  return true;
}

std::string SpeedText(int32_t mm) {
  std::string out = std::to_string(mm / 1000);
  if (mm % 1000 != 0) {
    std::string frac = std::to_string(1000 + mm % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out;
}

std::optional<int32_t>* Amount(MotionSettings* m, MotionFieldId id) {
  return id == MotionFieldId::kKnee ? &m->knee : &m->ankle;
}

}  // namespace

ChannelPlay FlutterChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  return FlutterKindChannels(s, m, ch, {false, 1, WhipKnee, 140});
}

// The modified flutter kicks from the knee, the thighs nearly in line with the body: they swing a
// third of the hip angles.
ChannelPlay ModifiedChannels(const SwimSettings& s, const MotionSettings& m,
                             const KickChannel& ch) {
  return FlutterKindChannels(s, m, ch, {false, 3, BentKnee, 140});
}

ChannelPlay DolphinChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  // The wave arches the trunk back as the knees bend: past kDolphinKneeLimit the fins reach it.
  return FlutterKindChannels(s, m, ch, {true, 1, WhipKnee, kDolphinKneeLimit});
}

// The frog kick: in the recovery the knees go wide by the backward hip angle, the thighs
// turning back by a third of the forward one (as the flutter kicks turn them) and in by a third
// of the ankle turn, the knees bending by the knee bend so the shins stand near vertical, the
// feet flexing back toward neutral by the ankle turn so the soles face backwards; the push
// sweeps the legs out and back, straight and together again for the glide.  Flexing blades bend
// toward the shins under the push's load, most in its middle, and lie straight through the glide
// and the recovery; lagging ones are bent through the recovery and the push.
ChannelPlay FrogChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  ChannelPlay play;
  play.rest = ch.rest;
  play.curve = m.curve;
  if (ch.fin) {
    play.keyed = true;
    if (FinsOf(m) == FinMotion::kFlex) {
      play.recipe = FrogRecipe(0, 0, -SegmentBend(DownbeatBend(s), ch.segment));
    } else {
      const int32_t bend = ch.segment != FinSegment::kWhole ? HalfBend(s) : s.bendfin;
      play.recipe = FrogRecipe(0, -bend, -bend);
    }
    return play;
  }
  // Past kFrogKneeLimit the shins fold the feet in under the body, onto each other.
  const int32_t knee = std::min(KneeBend(m), kFrogKneeLimit), ankle = AnkleTurn(m);
  // The twist carries the feet out only as far as the knees are bent: a third of the ankle turn
  // at 90 degrees and more, none for straight legs (whose toes it would turn in, tip to tip).
  const int32_t twist = std::min(ankle / 3, ankle * knee / 270);
  const int32_t outward = ch.side == Side::kRight ? -1 : 1;
  const LegPart part = ch.part;
  const char axis = ch.axis;
  if (part == LegPart::kThigh && axis == 'X') {
    play.recipe = FrogRecipe(0, s.downleg / 3, s.downleg / 6);
  } else if (part == LegPart::kThigh && axis == 'Z' && s.upleg != 0) {
    play.recipe = FrogRecipe(0, outward * s.upleg, outward * (s.upleg / 3 * 2));
  } else if (part == LegPart::kThigh && axis == 'Y' && twist != 0) {
    // Turned in, so that the bent knees carry the feet out, wide of each other, not across.
    play.recipe = FrogRecipe(0, -outward * twist, -outward * (twist / 2));
  } else if (part == LegPart::kShin && axis == 'X' && knee != 0) {
    play.recipe = FrogRecipe(0, knee, knee / 2);
  } else if (part == LegPart::kFoot && axis == 'X' && ankle != 0) {
    play.recipe = FrogRecipe(ch.rest, -ankle, -(ankle / 2));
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

bool SetReadySwim(std::string_view name, SwimSettings* s, MotionSettings* m, std::string* err) {
  const std::string word = Lower(Trim(name));
  std::string names;
  for (size_t i = 0; i < std::size(kReadySwims); ++i) {
    const ReadySwim& r = kReadySwims[i];
    if (word == r.name) {
      s->wavelength = r.wavelength;
      m->kick = r.kick;
      m->knee = r.knee;
      m->ankle = r.ankle;
      m->curve = r.curve;
      m->fins = r.fins;
      m->arms = r.arms;
      return true;
    }
    if (i > 0) names += i + 1 == std::size(kReadySwims) ? " or " : ", ";
    names += r.name;
  }
  *err = "The ready-made swim must be " + names + "; '" + std::string(Trim(name)) +
         "' is none of them";
  return false;
}

std::string KickRateText(int32_t w) {
  if (w <= 0) return "no kick";
  // 30 / w to hundredths, rounded half up.
  const int64_t hundredths = (int64_t{6000} + w) / (int64_t{2} * w);
  std::string out = std::to_string(hundredths / 100);
  if (hundredths % 100 != 0) {
    out += "." + std::to_string(100 + hundredths % 100).substr(1);
    if (out.back() == '0') out.pop_back();
  }
  return out + (hundredths == 100 ? " kick a second" : " kicks a second");
}

const MotionField& MotionFieldOf(MotionFieldId id) {
  for (const MotionField& f : kMotionFields) {
    if (f.id == id) return f;
  }
  for (const MotionField& f : kMoreMotionFields) {
    if (f.id == id) return f;
  }
  return kMotionFields[0];
}

FinMotion StyleFins(KickStyle kick) {
  return kick == KickStyle::kFlutter ? FinMotion::kLag : FinMotion::kFlex;
}

FinMotion FinsOf(const MotionSettings& m) { return m.fins.value_or(StyleFins(m.kick)); }

ArmHold ArmsOf(const MotionSettings& m) { return m.arms.value_or(KickStyleOf(m.kick).arms); }

int32_t ArmRest(ArmHold hold, std::string_view actor, char axis, int32_t rest) {
  const auto i = static_cast<size_t>(hold);
  if (i >= std::size(kArmHolds) || actor.size() < 2 || (actor[0] != 'r' && actor[0] != 'l') ||
      axis < 'X' || axis > 'Z') {
    return rest;
  }
  const std::string_view part = actor.substr(1);
  const ArmHoldRow& row = kArmHolds[i];
  const int32_t* angles = part == "Shldr"     ? row.shoulder
                          : part == "ForeArm" ? row.forearm
                                              : nullptr;
  if (angles == nullptr) return rest;
  const int32_t a = angles[axis - 'X'];
  // The left arm mirrors the right: turns about X alike, about Y and Z the other way.
  return actor[0] == 'l' && axis != 'X' ? -a : a;
}

int32_t StyleKnee(KickStyle kick) { return KickStyleOf(kick).knee; }

int32_t StyleAnkle(KickStyle kick) { return KickStyleOf(kick).ankle; }

int32_t KneeBend(const MotionSettings& m) { return m.knee.value_or(StyleKnee(m.kick)); }

int32_t AnkleTurn(const MotionSettings& m) { return m.ankle.value_or(StyleAnkle(m.kick)); }

bool SetMotionField(MotionSettings* m, MotionFieldId id, std::string_view text, std::string* err) {
  const MotionField& f = MotionFieldOf(id);
  const std::string_view typed = Trim(text);
  if (id == MotionFieldId::kFins && typed.empty()) {
    m->fins.reset();
    return true;
  }
  if (id == MotionFieldId::kArms && typed.empty()) {
    m->arms.reset();
    return true;
  }
  if (id == MotionFieldId::kSpeed) return SetSpeed(m, typed, err);
  if (!f.words.empty()) {
    const std::string word = Lower(typed);
    for (size_t i = 0; i < f.words.size(); ++i) {
      if (word == f.words[i]) {
        if (id == MotionFieldId::kKick) m->kick = static_cast<KickStyle>(i);
        if (id == MotionFieldId::kCurve) m->curve = static_cast<KickCurve>(i);
        if (id == MotionFieldId::kFins) m->fins = static_cast<FinMotion>(i);
        if (id == MotionFieldId::kArms) m->arms = static_cast<ArmHold>(i);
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
    case MotionFieldId::kFins:
      return m.fins ? f.words[static_cast<size_t>(*m.fins)] : "";
    case MotionFieldId::kArms:
      return m.arms ? f.words[static_cast<size_t>(*m.arms)] : "";
    case MotionFieldId::kSpeed:
      return SpeedText(m.speed);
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
  const bool fins_in = !m.fins || static_cast<uint32_t>(*m.fins) < std::size(kFinsWords);
  const bool arms_in = !m.arms || static_cast<uint32_t>(*m.arms) < std::size(kArmsWords);
  if (!kick_in || !curve_in || !fins_in || !arms_in) {
    const MotionField& f = MotionFieldOf(!kick_in    ? MotionFieldId::kKick
                                         : !curve_in ? MotionFieldId::kCurve
                                         : !fins_in  ? MotionFieldId::kFins
                                                     : MotionFieldId::kArms);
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
  if (m.speed < 0 || m.speed > 5000) {
    *err = "The speed must be from 0 to 5 metres a second; " + std::to_string(m.speed) +
           " mm/s is outside that range";
    return false;
  }
  return true;
}

std::string MotionCaption(const MotionSettings& m) {
  std::string out = KickStyleOf(m.kick).caption;
  const int32_t knee = KneeBend(m), ankle = AnkleTurn(m);
  if (knee != 0) out += ", knee " + std::to_string(knee) + "\u00b0";
  if (ankle != 0) out += ", ankle " + std::to_string(ankle) + "\u00b0";
  if (m.curve == KickCurve::kSmooth) out += ", smooth";
  if (FinsOf(m) != StyleFins(m.kick)) {
    out += FinsOf(m) == FinMotion::kFlex ? ", flexing fins" : ", lagging fins";
  }
  if (ArmsOf(m) != KickStyleOf(m.kick).arms) {
    out += std::string(", arms ") + kArmsWords[static_cast<size_t>(ArmsOf(m))];
  }
  if (m.speed != 0) out += ", " + SpeedText(m.speed) + " m/s";
  return out;
}

namespace {

// A channel as the kick's row plays it.  The thighs' X and the fins' blades of the flutter kick
// with a straight curve are the seven settings' own tracks, every mark keyed as they have it;
// every other track ends with the run's length.
ChannelPlay KickPlays(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch) {
  ChannelPlay play = KickStyleOf(m.kick).channels(s, m, ch);
  const bool seven_own =
      m.kick == KickStyle::kFlutter && m.curve == KickCurve::kStraight &&
      (ch.fin ? FinsOf(m) == FinMotion::kLag : ch.part == LegPart::kThigh && ch.axis == 'X');
  play.to_length = play.keyed && !seven_own;
  return play;
}

}  // namespace

ChannelPlay LegChannel(const SwimSettings& s, const MotionSettings& m, Side side, LegPart part,
                       char axis, int32_t rest) {
  KickChannel ch;
  ch.side = side;
  ch.part = part;
  ch.axis = axis;
  ch.rest = rest;
  return KickPlays(s, m, ch);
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
  play.rest = ArmsOf(m) == ArmHold::kSides ? rest : ArmRest(ArmsOf(m), actor, axis, rest);
  // The dolphin kick's wave runs down the trunk into the legs, the head holding its pitch.
  static const struct {
    const char* actor;
    TrunkJoint joint;
  } kTrunk[] = {{"abdomen", TrunkJoint::kAbdomen},
                {"chest", TrunkJoint::kChest},
                {"neck", TrunkJoint::kNeck}};
  if (m.kick != KickStyle::kDolphin || axis != 'X') return play;
  for (const auto& t : kTrunk) {
    if (actor != t.actor) continue;
    play.recipe = DolphinTrunkRecipe(s, t.joint, rest);
    play.keyed = play.recipe.quarter0 != rest || play.recipe.lag0 != rest ||
                 play.recipe.quarter1 != rest || play.recipe.lag2 != rest;
    play.curve = m.curve;
    play.to_length = play.keyed;  // a track the kick adds ends with the run's length
  }
  return play;
}

ChannelPlay FinChannel(const SwimSettings& s, const MotionSettings& m, Side fin, FinSegment seg) {
  KickChannel ch;
  ch.side = fin;
  ch.fin = true;
  ch.segment = seg;
  return KickPlays(s, m, ch);
}

namespace {

// An unsigned whole number of up to 192 bits, 32-bit limbs from the lowest: room for the eased
// curve's exact numerator at any two 32-bit frames.
struct Wide {
  uint32_t limb[6] = {};
};

Wide WideOf(uint64_t v) {
  Wide w;
  w.limb[0] = static_cast<uint32_t>(v);
  w.limb[1] = static_cast<uint32_t>(v >> 32);
  return w;
}

// a * m, m below 2^32; the product below 2^192.
Wide Times32(const Wide& a, uint32_t m) {
  Wide out;
  uint64_t carry = 0;
  for (size_t i = 0; i < 6; ++i) {
    const uint64_t x = uint64_t{a.limb[i]} * m + carry;
    out.limb[i] = static_cast<uint32_t>(x);
    carry = x >> 32;
  }
  return out;
}

Wide Plus(const Wide& a, const Wide& b) {
  Wide out;
  uint64_t carry = 0;
  for (size_t i = 0; i < 6; ++i) {
    const uint64_t x = uint64_t{a.limb[i]} + b.limb[i] + carry;
    out.limb[i] = static_cast<uint32_t>(x);
    carry = x >> 32;
  }
  return out;
}

// a - b, b not above a.
Wide Minus(const Wide& a, const Wide& b) {
  Wide out;
  int64_t borrow = 0;
  for (size_t i = 0; i < 6; ++i) {
    int64_t x = int64_t{a.limb[i]} - b.limb[i] - borrow;
    borrow = x < 0 ? 1 : 0;
    if (x < 0) x += int64_t{1} << 32;
    out.limb[i] = static_cast<uint32_t>(x);
  }
  return out;
}

// a * m, m below 2^64.
Wide Times(const Wide& a, uint64_t m) {
  const Wide hi = Times32(a, static_cast<uint32_t>(m >> 32));
  Wide shifted;
  for (size_t i = 1; i < 6; ++i) shifted.limb[i] = hi.limb[i - 1];
  return Plus(Times32(a, static_cast<uint32_t>(m)), shifted);
}

bool Below(const Wide& a, const Wide& b) {
  for (size_t i = 6; i-- > 0;) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  }
  return false;
}

// a * 2^bits, bits below 32.
Wide Shifted(const Wide& a, int32_t bits) {
  return bits == 0 ? a : Times32(a, uint32_t{1} << bits);
}

// a / d rounded down, the quotient below 2^36.
uint64_t Quotient(Wide a, const Wide& d) {
  uint64_t q = 0;
  for (int32_t bit = 35; bit >= 0; --bit) {
    const Wide step =
        bit >= 32 ? Shifted(Times32(d, uint32_t{1} << 31), bit - 31) : Shifted(d, bit);
    if (!Below(a, step)) {
      a = Minus(a, step);
      q |= uint64_t{1} << bit;
    }
  }
  return q;
}

}  // namespace

int32_t EasedAngle(int32_t a, int32_t b, int64_t i, int64_t n) {
  // The angle times n^3 is a n^3 + (b - a) i^2 (3n - 2i): a magnitude and a sign for each part.
  const uint64_t un = static_cast<uint64_t>(n), ui = static_cast<uint64_t>(i);
  const Wide cube = Times(Times(WideOf(un), un), un);
  const int64_t d = int64_t{b} - a;
  const Wide start = Times(cube, static_cast<uint64_t>(a < 0 ? -int64_t{a} : int64_t{a}));
  const Wide move =
      Times(Times(Times(WideOf(ui), ui), 3 * un - 2 * ui), static_cast<uint64_t>(d < 0 ? -d : d));
  Wide mag;
  bool negative;
  if ((a < 0) == (d < 0)) {
    mag = Plus(start, move);
    negative = a < 0;
  } else if (!Below(start, move)) {
    mag = Minus(start, move);
    negative = a < 0;
  } else {
    mag = Minus(move, start);
    negative = d < 0;
  }
  // Half a degree more, then down: the nearest, halves away from zero.
  const Wide twice = Shifted(cube, 1);
  const uint64_t rounded = Quotient(Plus(Shifted(mag, 1), cube), twice);
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(rounded))
                  : static_cast<int32_t>(rounded);
}

int64_t ChannelKeyLimit(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  if (!play.to_length) return INT64_MAX;
  const std::optional<int32_t> length = AnimationLength(s, c);
  return length ? int64_t{*length} - 1 : INT64_MAX;
}

ChannelCursor StartChannelKeys(const SwimSettings& s, const CycleMarks& c,
                               const ChannelPlay& play) {
  ChannelCursor t;
  t.marks = StartKeys(s, c, play.recipe);
  t.keyed = play.keyed;
  t.smooth = play.curve == KickCurve::kSmooth;
  t.limit = ChannelKeyLimit(s, c, play);
  if (t.limit != INT64_MAX && s.wavelength < 0) {
    // A cycle running backward keys its first passes after the limit: they are passed over, from
    // the first pass whose lowest offset (no lower than W) can lie at or before it.
    const int64_t w = s.wavelength;
    const int64_t lowest = std::min({c.p[0], c.p[1], c.p[2], c.p[3], c.q[0], c.q[2]});
    SkipToPass(&t.marks, std::max<int64_t>(0, CeilDiv(lowest - c.l - t.limit, -w)));
  }
  return t;
}

bool NextChannelKey(ChannelCursor* t, Key* out) {
  if (!t->keyed) return false;
  if (t->easing) {
    const int64_t len = int64_t{t->next.frame} - t->prev.frame;
    if (t->step < t->steps) {
      // The key's own frame, and the curve's angle there: cut frames are not evenly apart
      // when the steps do not divide the frames between the marks.
      const int64_t at = t->step * len / t->steps;
      *out = Key{static_cast<int32_t>(t->prev.frame + at),
                 EasedAngle(t->prev.angle, t->next.angle, at, len)};
      ++t->step;
      return true;
    }
    t->easing = false;
    t->prev = t->next;
    *out = t->next;
    return true;
  }
  Key k;
  do {
    if (!NextKey(&t->marks, &k)) return false;
  } while (k.frame > t->limit);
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

int64_t ChannelKeyCeiling(const ChannelCursor& t) {
  const int64_t ceiling = KeyCeiling(t.marks);
  // The eased keys still to come lie before the mark key they lead to, which is still to come.
  return t.easing ? std::max<int64_t>(ceiling, t.next.frame) : ceiling;
}

KeyTrack ChannelTrack(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  KeyTrack track;
  ProduceChannelKeys(s, c, play, [&](Key k) { track.push_back(k); });
  return track;
}

namespace {

// A key run cut to the frames at or before limit: the keys first_frame + n*W for n from 0 to
// count - 1.
struct RunCut {
  int64_t w, limit;
  void (*run)(void* ctx, int64_t first_frame, int64_t count, int32_t angle);
  void* ctx;
};

void CutRun(void* ctx, int64_t first, int64_t count, int32_t angle) {
  const RunCut& cut = *static_cast<const RunCut*>(ctx);
  int64_t from = 0, to = count;  // the keys n = from .. to - 1 lie at or before the limit
  if (cut.limit == INT64_MAX) {
    // no limit
  } else if (cut.w > 0) {
    to = first > cut.limit ? 0 : std::min(count, (cut.limit - first) / cut.w + 1);
  } else if (cut.w == 0) {
    if (first > cut.limit) to = 0;
  } else if (first > cut.limit) {
    from = CeilDiv(first - cut.limit, -cut.w);
  }
  if (to > from) cut.run(cut.ctx, first + from * cut.w, to - from, angle);
}

}  // namespace

// A straight channel's runs are its recipe's, cut at the length.  A smooth channel's keys follow
// its marks' keys, each eased key belonging to the pass of the mark key it leads to; a pass of the
// run's regular ones that follows another holds the same keys as the one before it, a cycle on
// (the last regular pass aside, which the keys cut at the length can reach).  So the keys of the
// first passes and of the last ones are produced, and one pass in the middle stands for all of
// them.  A cycle of no more than 0 frames eases no key: its marks' keys never lie 2 frames apart
// going forward, so it plays them straight.
void ForEachChannelKeyRun(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play,
                          void (*run)(void* ctx, int64_t first_frame, int64_t count, int32_t angle),
                          void* ctx) {
  if (!play.keyed) return;
  if (play.curve == KickCurve::kStraight || s.wavelength <= 0) {
    RunCut cut{s.wavelength, ChannelKeyLimit(s, c, play), run, ctx};
    ForEachKeyRun(s, c, play.recipe, CutRun, &cut);
    return;
  }
  const PassSpan regular = RegularPasses(s, c);
  // The passes from and .. to - 1 of the middle, each holding the keys of the first of them.
  const int64_t from = regular.first + 1, to = regular.last;
  ChannelCursor t = StartChannelKeys(s, c, play);
  if (to - from < 2) {
    for (Key k; NextChannelKey(&t, &k);) run(ctx, k.frame, 1, k.angle);
    return;
  }
  Key k{};
  while (NextChannelKey(&t, &k) && t.marks.i < from) run(ctx, k.frame, 1, k.angle);
  // k is the first key of pass from (a regular pass holds keys).
  do {
    run(ctx, k.frame, to - from, k.angle);
  } while (NextChannelKey(&t, &k) && t.marks.i == from);
  t = StartChannelKeys(s, c, play);
  SkipToPass(&t.marks, to - 1);
  while (NextChannelKey(&t, &k)) {
    if (t.marks.i >= to) run(ctx, k.frame, 1, k.angle);
  }
}

int64_t ChannelKeyCount(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  int64_t keys = 0;
  ForEachChannelKeyRun(
      s, c, play,
      [](void* ctx, int64_t, int64_t count, int32_t) { *static_cast<int64_t*>(ctx) += count; },
      &keys);
  return keys;
}
