#include "gltf/gltf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "bvh/bvh.h"

namespace {

constexpr int64_t kOne = int64_t{1} << 30;  // 1 in the units of directions, sines and quaternions

// a / b rounded to the nearest, halves away from zero; b > 0.
int64_t DivRound(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

// a * b / 2^30, rounded; the product must fit in 63 bits.
int64_t MulQ(int64_t a, int64_t b) { return DivRound(a * b, kOne); }

uint64_t ISqrt(uint64_t n) {
  if (n < 2) return n;
  uint64_t x = uint64_t{1} << ((65 - std::countl_zero(n)) / 2);  // at least the root
  for (;;) {
    const uint64_t y = (x + n / x) / 2;
    if (y >= x) return x;
    x = y;
  }
}

using Vec = std::array<int64_t, 3>;

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// v (a length, any unit) times the fraction f of 2^30.
Vec Scale(const Vec& v, int64_t f) { return {MulQ(v[0], f), MulQ(v[1], f), MulQ(v[2], f)}; }
// The cross product of two directions in units of 2^-30.
Vec CrossQ(const Vec& a, const Vec& b) {
  return {MulQ(a[1], b[2]) - MulQ(a[2], b[1]), MulQ(a[2], b[0]) - MulQ(a[0], b[2]),
          MulQ(a[0], b[1]) - MulQ(a[1], b[0])};
}

// v's direction in units of 2^-30 (v not zero, its parts below 2^40).
Vec Unit(const Vec& v) {
  int64_t big = 0;
  for (int64_t x : v) big = std::max(big, x < 0 ? -x : x);
  int shift = 0;  // v * 2^shift has its largest part in [2^29, 2^30)
  while ((big << shift) < (int64_t{1} << 29)) ++shift;
  while (shift <= 0 && (big >> -shift) >= (int64_t{1} << 30)) --shift;
  Vec s;
  for (int i = 0; i < 3; ++i)
    s[static_cast<size_t>(i)] =
        shift >= 0 ? v[static_cast<size_t>(i)] << shift : v[static_cast<size_t>(i)] >> -shift;
  const uint64_t sq = static_cast<uint64_t>(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  const int64_t len = static_cast<int64_t>(ISqrt(sq));
  return {DivRound(s[0] * kOne, len), DivRound(s[1] * kOne, len), DivRound(s[2] * kOne, len)};
}

// The length of v (micrometres).
int64_t Length(const Vec& v) {
  return static_cast<int64_t>(
      ISqrt(static_cast<uint64_t>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
}

}  // namespace

uint32_t GltfFloatBits(int64_t num, int64_t den) {
  if (num == 0) return 0;
  const uint32_t sign = num < 0 ? 0x80000000u : 0u;
  const uint64_t mag = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  const uint64_t d = static_cast<uint64_t>(den);
  if ((d & (d - 1)) == 0) {
    // A power of two: mag's own bits, shifted.
    const int top = 63 - std::countl_zero(mag);
    const int e = top - std::countr_zero(d);
    const int drop = top - 23;
    uint64_t mant = drop > 0 ? mag >> drop : mag << -drop;
    if (drop > 0) {
      const uint64_t rest = mag & ((uint64_t{1} << drop) - 1);
      const uint64_t half = uint64_t{1} << (drop - 1);
      if (rest > half || (rest == half && (mant & 1) != 0)) ++mant;
    }
    const int e2 = mant == uint64_t{1} << 24 ? e + 1 : e;
    if (mant == uint64_t{1} << 24) mant >>= 1;
    return sign | static_cast<uint32_t>(e2 + 127) << 23 | static_cast<uint32_t>(mant & 0x7FFFFF);
  }
  // The first 25 significant bits of mag / d (24 and the rounding bit), the rest only as "any".
  uint64_t whole = mag / d;
  uint64_t rem = mag % d;
  uint64_t m = 0;
  int bits = 0;
  int e = 0;  // the power of two of the leading bit
  bool sticky = false;
  if (whole != 0) {
    e = 63 - std::countl_zero(whole);
    if (e >= 25) {
      m = whole >> (e - 24);
      sticky = (whole & ((uint64_t{1} << (e - 24)) - 1)) != 0;
      bits = 25;
    } else {
      m = whole;
      bits = e + 1;
    }
  } else {
    do {
      --e;
      rem *= 2;
    } while (rem < d);
    rem -= d;
    m = 1;
    bits = 1;
  }
  for (; bits < 25; ++bits) {
    rem *= 2;
    const bool bit = rem >= d;
    if (bit) rem -= d;
    m = m * 2 + (bit ? 1 : 0);
  }
  sticky = sticky || rem != 0;
  uint64_t mant = m >> 1;
  if ((m & 1) != 0 && (sticky || (mant & 1) != 0)) ++mant;
  if (mant == uint64_t{1} << 24) {
    mant >>= 1;
    ++e;
  }
  return sign | static_cast<uint32_t>(e + 127) << 23 | static_cast<uint32_t>(mant & 0x7FFFFF);
}

std::string GltfFloatText(uint32_t bits) {
  std::string out = (bits & 0x80000000u) != 0 ? "-" : "";
  const int exp = static_cast<int>(bits >> 23 & 0xFF);
  const uint64_t frac = bits & 0x7FFFFF;
  if (exp == 0 && frac == 0) return out + "0";
  const uint64_t mant = exp == 0 ? frac : frac | 1u << 23;
  const int p = (exp == 0 ? 1 : exp) - 127 - 23;       // the value is mant * 2^p
  if (p >= 0) return out + std::to_string(mant << p);  // below 2^40 for the values written here
  const int s = -p;
  if (s > 59) return out + "0";  // far below anything written here
  out += std::to_string(mant >> s);
  uint64_t rest = mant & ((uint64_t{1} << s) - 1);
  if (rest != 0) out += '.';
  while (rest != 0) {
    rest *= 10;
    out += static_cast<char>('0' + (rest >> s));
    rest &= (uint64_t{1} << s) - 1;
  }
  return out;
}

void GltfSinCos(int64_t num, int64_t den, int64_t* sin, int64_t* cos) {
  // Into [-180, 180] degrees, then into [-90, 90] (the cosine's sign kept aside).
  const int64_t full = 360 * den;
  int64_t t = num % full;
  if (t > 180 * den) t -= full;
  if (t < -180 * den) t += full;
  bool flip = false;
  if (t > 90 * den) {
    t = 180 * den - t;
    flip = true;
  } else if (t < -90 * den) {
    t = -180 * den - t;
    flip = true;
  }
  constexpr int64_t kRadianPerDegree = 19190098069;  // pi / 180 in units of 2^-40
  const int64_t x = DivRound(t * kRadianPerDegree, den << 10);
  const int64_t x2 = MulQ(x, x);
  int64_t term = x;
  int64_t s = x;
  for (int64_t k = 1; term != 0; ++k) {
    term = -DivRound(MulQ(term, x2), (2 * k) * (2 * k + 1));
    s += term;
  }
  term = kOne;
  int64_t c = kOne;
  for (int64_t k = 1; term != 0; ++k) {
    term = -DivRound(MulQ(term, x2), (2 * k - 1) * (2 * k));
    c += term;
  }
  *sin = s;
  *cos = flip ? -c : c;
}

void GltfJointRotation(int64_t z, int64_t x, int64_t y, int64_t q[4]) {
  int64_t sz, cz, sx, cx, sy, cy;
  GltfSinCos(z, 20000, &sz, &cz);  // half the angle
  GltfSinCos(x, 20000, &sx, &cx);
  GltfSinCos(y, 20000, &sy, &cy);
  // (0, 0, sz, cz) (sx, 0, 0, cx), then times (0, sy, 0, cy).
  const int64_t ax = MulQ(cz, sx), ay = MulQ(sz, sx), az = MulQ(sz, cx), aw = MulQ(cz, cx);
  q[0] = MulQ(ax, cy) - MulQ(az, sy);
  q[1] = MulQ(aw, sy) + MulQ(ay, cy);
  q[2] = MulQ(az, cy) + MulQ(ax, sy);
  q[3] = MulQ(aw, cy) - MulQ(ay, sy);
}

namespace {

// ---- The figure.

using Part = GltfFigure::Part;
using Vertex = GltfFigure::Vertex;

// One ring of a surface turned about an axis: its radius and height along the axis (micrometres),
// the normal's radial and axial parts (2^-30), and whether it joins the ring before it.  A ring of
// radius 0 is a pole: one vertex.
struct Ring {
  int64_t r, h, nr, nh;
  bool join;
};

void AddVertex(Part* part, const Vec& p, const Vec& n, uint8_t joint) {
  part->vertices.push_back(Vertex{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}, joint});
}

void AddTriangle(Part* part, size_t a, size_t b, size_t c) {
  for (size_t i : {a, b, c}) part->indices.push_back(static_cast<uint16_t>(i));
}

// The surface of rings turned about the axis u from base (v, w across it, v x w = u), each full
// ring of around vertices; rings from the bottom pole up the outside, so the faces look out.
void Revolve(Part* part, uint8_t joint, const Vec& base, const Vec& u, const Vec& v, const Vec& w,
             const std::vector<Ring>& rings, int around) {
  std::vector<int64_t> cos(static_cast<size_t>(around)), sin(cos.size());
  for (int j = 0; j < around; ++j)
    GltfSinCos(int64_t{360} * j, around, &sin[static_cast<size_t>(j)],
               &cos[static_cast<size_t>(j)]);
  size_t prev = 0;  // the first vertex of the ring before
  bool prev_pole = false;
  const size_t n = static_cast<size_t>(around);
  for (size_t k = 0; k < rings.size(); ++k) {
    const Ring& g = rings[k];
    const size_t first = part->vertices.size();
    const bool pole = g.r == 0;
    for (size_t j = 0; j < (pole ? 1 : n); ++j) {
      const Vec across = Add(Scale(v, cos[j]), Scale(w, sin[j]));  // unit, radial at angle j
      const Vec p = Add(base, Add(Scale(across, g.r), Scale(u, g.h)));
      const Vec nv = Add(Scale(across, g.nr), Scale(u, g.nh));
      AddVertex(part, p, nv, joint);
    }
    if (k > 0 && g.join) {
      for (size_t j = 0; j < n; ++j) {
        const size_t j1 = (j + 1) % n;
        const size_t a = prev_pole ? prev : prev + j, b = prev_pole ? prev : prev + j1;
        const size_t c = pole ? first : first + j1, d = pole ? first : first + j;
        if (!prev_pole) AddTriangle(part, a, b, c);
        if (!pole) AddTriangle(part, a, c, d);
      }
    }
    prev = first;
    prev_pole = pole;
  }
}

// v and w across the unit u, with v x w = u.
void Across(const Vec& u, Vec* v, Vec* w) {
  // Crossed with the axis u leans on least.
  size_t least = 0;
  for (size_t i = 1; i < 3; ++i) {
    if ((u[i] < 0 ? -u[i] : u[i]) < (u[least] < 0 ? -u[least] : u[least])) least = i;
  }
  Vec axis{0, 0, 0};
  axis[least] = kOne;
  *v = Unit(CrossQ(u, axis));
  *w = CrossQ(u, *v);
}

constexpr int kCapRings = 3;  // rings of a capsule's end from its pole to its rim

// A capsule of radius r (micrometres) round the segment from a to b.
void Capsule(Part* part, uint8_t joint, const Vec& a, const Vec& b, int64_t r) {
  const Vec d = Sub(b, a);
  const Vec u = Unit(d);
  Vec v, w;
  Across(u, &v, &w);
  std::vector<Ring> rings;
  const int64_t len = Length(d);
  for (int i = 0; i <= kCapRings; ++i) {  // the lower end: pole to rim
    int64_t s, c;
    GltfSinCos(int64_t{90} * (kCapRings - i), kCapRings, &s, &c);
    rings.push_back(Ring{i == 0 ? 0 : MulQ(r, c), -MulQ(r, s), i == 0 ? 0 : c, -s, true});
  }
  for (int i = kCapRings; i >= 0; --i) {  // the upper end: rim to pole
    int64_t s, c;
    GltfSinCos(int64_t{90} * (kCapRings - i), kCapRings, &s, &c);
    rings.push_back(Ring{i == 0 ? 0 : MulQ(r, c), len + MulQ(r, s), i == 0 ? 0 : c, s, true});
  }
  Revolve(part, joint, a, u, v, w, rings, 12);
}

// A sphere of radius r round centre, its poles up and down.
void Sphere(Part* part, uint8_t joint, const Vec& centre, int64_t r, int rings_per_half,
            int around) {
  std::vector<Ring> rings;
  for (int i = -rings_per_half; i <= rings_per_half; ++i) {
    int64_t s, c;
    GltfSinCos(int64_t{90} * i, rings_per_half, &s, &c);
    const bool pole = i == -rings_per_half || i == rings_per_half;
    rings.push_back(Ring{pole ? 0 : MulQ(r, c), MulQ(r, s), pole ? 0 : c, s, true});
  }
  Revolve(part, joint, centre, {0, kOne, 0}, {0, 0, kOne}, {kOne, 0, 0}, rings, around);
}

// An upright cylinder of radius r from base up by len, with flat ends.
void Cylinder(Part* part, uint8_t joint, const Vec& base, int64_t r, int64_t len, int around) {
  const std::vector<Ring> rings = {
      {0, 0, 0, -kOne, true},  {r, 0, 0, -kOne, true},   {r, 0, kOne, 0, false},
      {r, len, kOne, 0, true}, {r, len, 0, kOne, false}, {0, len, 0, kOne, true},
  };
  Revolve(part, joint, base, {0, kOne, 0}, {0, 0, kOne}, {kOne, 0, 0}, rings, around);
}

// A solid of six flat faces on eight corners (corner i: bit 0 the high x side, bit 1 high y, bit 2
// high z), each face turned to look out.
void Block(Part* part, uint8_t joint, const Vec (&corner)[8]) {
  constexpr size_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                   {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  Vec mid{0, 0, 0};
  for (const Vec& c : corner) mid = Add(mid, c);
  for (const auto& face : kFaces) {
    Vec p[4];
    Vec centre{0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
      p[i] = corner[face[i]];
      centre = Add(centre, p[i]);
    }
    const Vec d1 = Sub(p[2], p[0]), d2 = Sub(p[3], p[1]);
    const Vec cross{d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                    d1[0] * d2[1] - d1[1] * d2[0]};
    Vec n = Unit(cross);
    const Vec out = Sub(Scale(centre, kOne / 4), Scale(mid, kOne / 8));
    const bool inward =
        n[0] * (out[0] / 1024) + n[1] * (out[1] / 1024) + n[2] * (out[2] / 1024) < 0;
    if (inward) {
      std::swap(p[1], p[3]);
      n = {-n[0], -n[1], -n[2]};
    }
    const size_t first = part->vertices.size();
    for (const Vec& q : p) AddVertex(part, q, n, joint);
    AddTriangle(part, first, first + 1, first + 2);
    AddTriangle(part, first, first + 2, first + 3);
  }
}

// An upright box of the sizes (micrometres) round centre.
void Box(Part* part, uint8_t joint, const Vec& centre, const Vec& size) {
  Vec corner[8];
  for (size_t i = 0; i < 8; ++i) {
    for (size_t a = 0; a < 3; ++a) {
      corner[i][a] = centre[a] + ((i >> a & 1) != 0 ? size[a] / 2 : -size[a] / 2);
    }
  }
  Block(part, joint, corner);
}

// A fin blade plate from the joint at a forward by len, thick up and down, widening from w0 at its
// start to w1 at its end.
void FinPlate(Part* part, uint8_t joint, const Vec& a, int64_t len, int64_t w0, int64_t w1,
              int64_t thick) {
  Vec corner[8];
  for (size_t i = 0; i < 8; ++i) {
    const bool far = (i & 4) != 0;
    const int64_t half = (far ? w1 : w0) / 2;
    corner[i] = {a[0] + ((i & 1) != 0 ? half : -half), a[1] + ((i & 2) != 0 ? thick : -thick) / 2,
                 a[2] + (far ? len : 0)};
  }
  Block(part, joint, corner);
}

int64_t Um(int32_t mm) { return int64_t{mm} * 1000; }

Vec OffsetUm(const int32_t mm[3]) { return {Um(mm[0]), Um(mm[1]), Um(mm[2])}; }

// Each joint's place in the zero pose (micrometres).
std::array<Vec, kBvhJointCount> JointPlaces() {
  std::array<Vec, kBvhJointCount> at{};
  std::array<size_t, 8> chain{};  // the last joint seen at each depth
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    const BvhJoint& joint = kBvhJoints[j];
    const size_t depth = static_cast<size_t>(joint.depth);
    at[j] = depth == 0 ? Vec{0, Um(kBvhHipHeightMm), 0}
                       : Add(at[chain[depth - 1]], OffsetUm(joint.offset_mm));
    chain[depth] = j;
  }
  return at;
}

// The parent of each joint (the root its own).
std::array<size_t, kBvhJointCount> Parents() {
  std::array<size_t, kBvhJointCount> parent{};
  std::array<size_t, 8> chain{};
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    const size_t depth = static_cast<size_t>(kBvhJoints[j].depth);
    parent[j] = depth == 0 ? j : chain[depth - 1];
    chain[depth] = j;
  }
  return parent;
}

// The part name of a joint: its name without the side ("rThigh" and "lThigh" are "Thigh").
std::string_view PartOf(const char* name) {
  const std::string_view n(name);
  if (n.size() > 1 && (n[0] == 'r' || n[0] == 'l') && n[1] >= 'A' && n[1] <= 'Z')
    return n.substr(1);
  return n;
}

// The suit's radius round each limb (millimetres), by the joint it runs from.
struct Limb {
  const char* part;
  int32_t radius_mm;
};
constexpr Limb kLimbs[] = {{"hip", 130},   {"abdomen", 135}, {"chest", 150},  {"neck", 55},
                           {"Collar", 60}, {"Shldr", 55},    {"ForeArm", 45}, {"Hand", 40},
                           {"Thigh", 80},  {"Shin", 60},     {"Foot", 50},    {"Toe", 40}};

enum PartId : uint8_t { kSuit, kGlove, kMask, kGlass, kTank, kValve, kFin, kPartCount };

struct Material {
  const char* name;
  const char* color;  // baseColorFactor: linear red, green, blue and alpha
  const char* roughness;
};
constexpr Material kMaterials[kPartCount] = {
    {"suit", "[0.0212,0.0356,0.0482,1]", "0.8"}, {"glove", "[0.0437,0.0685,0.0887,1]", "0.8"},
    {"mask", "[0.0033,0.0056,0.007,1]", "0.5"},  {"glass", "[0.2016,0.5711,0.7682,1]", "0.1"},
    {"tank", "[0.8879,0.4452,0.0331,1]", "0.4"}, {"valve", "[0.3231,0.3712,0.402,1]", "0.3"},
    {"fin", "[0.7758,0.0953,0.0273,1]", "0.6"},
};

}  // namespace

GltfFigure MakeGltfFigure() {
  GltfFigure fig;
  fig.parts.resize(kPartCount);
  for (size_t i = 0; i < kPartCount; ++i) fig.parts[i].material = kMaterials[i].name;
  const std::array<Vec, kBvhJointCount> at = JointPlaces();
  const std::array<size_t, kBvhJointCount> parent = Parents();
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    const BvhJoint& joint = kBvhJoints[j];
    const uint8_t id = static_cast<uint8_t>(j);
    const std::string_view part = PartOf(joint.name);
    // The joint's children, and its End Site when it has none.
    std::vector<Vec> ends;
    std::vector<std::string_view> child_parts;
    for (size_t k = j + 1; k < kBvhJointCount && kBvhJoints[k].depth > joint.depth; ++k) {
      if (parent[k] != j) continue;
      ends.push_back(at[k]);
      child_parts.push_back(PartOf(kBvhJoints[k].name));
    }
    if (ends.empty()) {
      ends.push_back(Add(at[j], OffsetUm(joint.end_mm)));
      child_parts.emplace_back("");
    }
    for (size_t e = 0; e < ends.size(); ++e) {
      const Vec dir = Sub(ends[e], at[j]);
      if (dir == Vec{0, 0, 0}) continue;
      const std::string_view child = child_parts[e];
      if (part == "head") {
        // A hooded ball, the mask's frame and glass on its face.
        const Vec centre = Add(at[j], Scale(dir, kOne * 45 / 100));
        Sphere(&fig.parts[kSuit], id, centre, 115000, 5, 16);
        const Vec frame = Add(centre, {0, 20000, 110000});
        Box(&fig.parts[kMask], id, frame, {140000, 75000, 30000});
        Box(&fig.parts[kGlass], id, Add(frame, {0, 0, 16000}), {120000, 55000, 10000});
      } else if (part == "FinBlade1" || part == "FinBlade2") {
        const bool first = part == "FinBlade1";
        FinPlate(&fig.parts[kFin], id, at[j], Length(dir), first ? 130000 : 190000,
                 first ? 190000 : 230000, 12000);
      } else if (!(part == "hip" && child == "Thigh") && !(part == "chest" && child == "Collar") &&
                 !(part == "Foot" && child == "FinBlade1")) {
        for (const Limb& limb : kLimbs) {
          if (part != limb.part) continue;
          Capsule(&fig.parts[part == "Hand" ? kGlove : kSuit], id, at[j], ends[e],
                  Um(limb.radius_mm));
        }
      }
      if (part == "chest" && child == "neck") {
        // The tank upright on his back, its valve on top.
        const int64_t back = -(150000 + 90000 + 5000);
        const int64_t mid = dir[1] * 35 / 100;
        Cylinder(&fig.parts[kTank], id, Add(at[j], {0, mid - 300000, back}), 90000, 600000, 20);
        Cylinder(&fig.parts[kValve], id, Add(at[j], {0, mid + 300000 - 5000, back}), 20000, 70000,
                 10);
      }
    }
  }
  return fig;
}

namespace {

// ---- The file.

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void PutF32(std::string* out, int64_t num, int64_t den) { PutU32(out, GltfFloatBits(num, den)); }

// n / 10^digits in decimal, no trailing zero ("-0.09", "0.954", "0").
std::string FixedText(int64_t n, int digits) {
  int64_t unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  std::string out = n < 0 ? "-" : "";
  const int64_t mag = n < 0 ? -n : n;
  out += std::to_string(mag / unit);
  int64_t frac = mag % unit;
  if (frac == 0) return out;
  while (frac % 10 == 0) {
    frac /= 10;
    --digits;
  }
  const std::string tail = std::to_string(frac);
  return out + "." + std::string(static_cast<size_t>(digits) - tail.size(), '0') + tail;
}

// mm / 1000: millimetres as metres.
std::string MetresText(int64_t mm) { return FixedText(mm, 3); }

// v / 2^30 to 9 decimals.
std::string QText(int64_t v) { return FixedText(DivRound(v * 1000000000, kOne), 9); }

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string N(uint64_t v) { return std::to_string(v); }

// What the file holds beyond the figure: its frames and the joints the motion turns.
struct Plan {
  BvhMotion motion;
  int64_t frames = 1;
  std::vector<size_t> turned;  // joints with a keyed channel, in the skeleton's order
  bool travels = false;        // the hip moves forward: its place at every frame too
  GltfFigure figure;
  uint64_t vertices = 0, indices = 0;
  std::string json;  // padded with blanks to a multiple of 4
  uint64_t bin = 0;  // the binary chunk's length
  uint64_t total = 0;
};

constexpr int64_t kFps = 30;

uint64_t Pad4(uint64_t n) { return (n + 3) / 4 * 4; }

// The rest rotation of joint j (its node's own, which the animation overrides for a turned
// joint): every channel at its rest value, so that the file's JSON needs no key played.
void RestRotation(const Plan& p, size_t j, int64_t q[4]) {
  const auto& ch = p.motion.channel[j];
  GltfJointRotation(int64_t{ch[kBvhZ].rest} * 10000, int64_t{ch[kBvhX].rest} * 10000,
                    int64_t{ch[kBvhY].rest} * 10000, q);
}

Plan MakePlan(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m,
              std::string_view name, int64_t frames_at_most) {
  Plan p;
  p.motion = MakeBvhMotion(s, m);
  p.frames = std::max<int64_t>(1, std::min(BvhFrameCount(s, c, m), frames_at_most));
  p.travels = m.speed != 0;
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    bool keyed = false;
    for (const BvhChannel& ch : p.motion.channel[j]) keyed = keyed || ch.keyed;
    if (keyed) p.turned.push_back(j);
  }
  p.figure = MakeGltfFigure();
  for (const Part& part : p.figure.parts) {
    p.vertices += part.vertices.size();
    p.indices += part.indices.size();
  }
  const uint64_t frames = static_cast<uint64_t>(p.frames);
  const uint64_t V = p.vertices;
  // The binary chunk: places, normals, joints, weights, indices, inverse bind matrices, times,
  // then each turned joint's rotations.
  const uint64_t views[] = {
      12 * V, 12 * V, 4 * V, 4 * V, Pad4(2 * p.indices), 64 * uint64_t{kBvhJointCount}, 4 * frames};
  constexpr const char* kTargets[] = {",\"byteStride\":12,\"target\":34962",
                                      ",\"byteStride\":12,\"target\":34962",
                                      ",\"byteStride\":4,\"target\":34962",
                                      ",\"byteStride\":4,\"target\":34962",
                                      ",\"target\":34963",
                                      "",
                                      ""};
  std::string bv;
  uint64_t at = 0;
  for (size_t i = 0; i < std::size(views); ++i) {
    bv += (i == 0 ? "" : ",");
    bv += "{\"buffer\":0,\"byteOffset\":" + N(at) +
          ",\"byteLength\":" + N(i == 4 ? 2 * p.indices : views[i]) + kTargets[i] + "}";
    at += views[i];
  }
  for (size_t i = 0; i < p.turned.size(); ++i) {
    bv += ",{\"buffer\":0,\"byteOffset\":" + N(at) + ",\"byteLength\":" + N(16 * frames) + "}";
    at += 16 * frames;
  }
  if (p.travels) {
    bv += ",{\"buffer\":0,\"byteOffset\":" + N(at) + ",\"byteLength\":" + N(12 * frames) + "}";
    at += 12 * frames;
  }
  p.bin = at;

  // Accessors: each part's place, normal, joints, weights and indices; the matrices; the times;
  // the rotations.
  std::string acc, meshes, mats;
  uint64_t first_vertex = 0, first_index = 0;
  size_t n_acc = 0;
  for (size_t k = 0; k < p.figure.parts.size(); ++k) {
    const Part& part = p.figure.parts[k];
    const uint64_t count = part.vertices.size();
    int64_t lo[3], hi[3];
    for (size_t a = 0; a < 3; ++a) {
      lo[a] = INT64_MAX;
      hi[a] = INT64_MIN;
      for (const Vertex& v : part.vertices) {
        lo[a] = std::min(lo[a], v.p[a]);
        hi[a] = std::max(hi[a], v.p[a]);
      }
    }
    auto triple = [](const int64_t(&v)[3]) {
      std::string t = "[";
      for (size_t a = 0; a < 3; ++a) {
        t += (a ? "," : "") + GltfFloatText(GltfFloatBits(v[a], 1000000));
      }
      return t + "]";
    };
    if (k) acc += ",";
    acc += "{\"bufferView\":0,\"byteOffset\":" + N(12 * first_vertex) +
           ",\"componentType\":5126,\"count\":" + N(count) +
           ",\"type\":\"VEC3\",\"min\":" + triple(lo) + ",\"max\":" + triple(hi) + "}";
    acc += ",{\"bufferView\":1,\"byteOffset\":" + N(12 * first_vertex) +
           ",\"componentType\":5126,\"count\":" + N(count) + ",\"type\":\"VEC3\"}";
    acc += ",{\"bufferView\":2,\"byteOffset\":" + N(4 * first_vertex) +
           ",\"componentType\":5121,\"count\":" + N(count) + ",\"type\":\"VEC4\"}";
    acc += ",{\"bufferView\":3,\"byteOffset\":" + N(4 * first_vertex) +
           ",\"componentType\":5121,\"normalized\":true,\"count\":" + N(count) +
           ",\"type\":\"VEC4\"}";
    acc += ",{\"bufferView\":4,\"byteOffset\":" + N(2 * first_index) +
           ",\"componentType\":5123,\"count\":" + N(part.indices.size()) + ",\"type\":\"SCALAR\"}";
    meshes += std::string(k ? "," : "") + "{\"attributes\":{\"POSITION\":" + N(n_acc) +
              ",\"NORMAL\":" + N(n_acc + 1) + ",\"JOINTS_0\":" + N(n_acc + 2) +
              ",\"WEIGHTS_0\":" + N(n_acc + 3) + "},\"indices\":" + N(n_acc + 4) +
              ",\"material\":" + N(k) + "}";
    const Material& mat = kMaterials[k];
    mats += std::string(k ? "," : "") + "{\"name\":\"" + mat.name +
            "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":" + mat.color +
            ",\"metallicFactor\":0,\"roughnessFactor\":" + mat.roughness + "}}";
    n_acc += 5;
    first_vertex += count;
    first_index += part.indices.size();
  }
  const size_t ibm = n_acc++;
  acc += ",{\"bufferView\":5,\"componentType\":5126,\"count\":" + N(kBvhJointCount) +
         ",\"type\":\"MAT4\"}";
  const size_t times = n_acc++;
  acc += ",{\"bufferView\":6,\"componentType\":5126,\"count\":" + N(frames) +
         ",\"type\":\"SCALAR\",\"min\":[0],\"max\":[" +
         GltfFloatText(GltfFloatBits(p.frames - 1, kFps)) + "]}";
  std::string samplers, channels;
  for (size_t i = 0; i < p.turned.size(); ++i) {
    acc += ",{\"bufferView\":" + N(7 + i) + ",\"componentType\":5126,\"count\":" + N(frames) +
           ",\"type\":\"VEC4\"}";
    samplers += std::string(i ? "," : "") + "{\"input\":" + N(times) +
                ",\"output\":" + N(n_acc + i) + ",\"interpolation\":\"LINEAR\"}";
    channels += std::string(i ? "," : "") + "{\"sampler\":" + N(i) +
                ",\"target\":{\"node\":" + N(p.turned[i]) + ",\"path\":\"rotation\"}}";
  }
  if (p.travels) {
    // The hip's place (its translation from the floor under it), travelling forward.
    const size_t i = p.turned.size();
    acc += ",{\"bufferView\":" + N(7 + i) + ",\"componentType\":5126,\"count\":" + N(frames) +
           ",\"type\":\"VEC3\"}";
    samplers += ",{\"input\":" + N(times) + ",\"output\":" + N(n_acc + i) +
                ",\"interpolation\":\"LINEAR\"}";
    channels += ",{\"sampler\":" + N(i) + ",\"target\":{\"node\":" + N(kBvhHip) +
                ",\"path\":\"translation\"}}";
  }

  // Nodes: the joints (by BvhJointId), then the figure.
  const std::array<size_t, kBvhJointCount> parent = Parents();
  std::string nodes;
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    const BvhJoint& joint = kBvhJoints[j];
    int64_t q[4];
    RestRotation(p, j, q);
    nodes += std::string(j ? "," : "") + "{\"name\":" + JsonString(joint.name);
    std::string kids;
    for (size_t k = j + 1; k < kBvhJointCount; ++k) {
      if (parent[k] == j) kids += (kids.empty() ? "" : ",") + N(k);
    }
    if (!kids.empty()) nodes += ",\"children\":[" + kids + "]";
    const int64_t t[3] = {joint.offset_mm[0],
                          joint.depth == 0 ? kBvhHipHeightMm : joint.offset_mm[1],
                          joint.offset_mm[2]};
    nodes += ",\"translation\":[" + MetresText(t[0]) + "," + MetresText(t[1]) + "," +
             MetresText(t[2]) + "],\"rotation\":[" + QText(q[0]) + "," + QText(q[1]) + "," +
             QText(q[2]) + "," + QText(q[3]) + "]}";
  }
  nodes += ",{\"name\":\"diver\",\"mesh\":0,\"skin\":0}";
  std::string joints;
  for (size_t j = 0; j < kBvhJointCount; ++j) joints += (j ? "," : "") + N(j);

  std::string& js = p.json;
  js = "{\"asset\":{\"generator\":\"kickpose\",\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{"
       "\"name\":" +
       JsonString(name) + ",\"nodes\":[0," + N(kBvhJointCount) + "]}],\"nodes\":[" + nodes +
       "],\"meshes\":[{\"name\":\"diver\",\"primitives\":[" + meshes + "]}],\"materials\":[" +
       mats + "],\"skins\":[{\"inverseBindMatrices\":" + N(ibm) + ",\"skeleton\":0,\"joints\":[" +
       joints + "]}],\"animations\":[{\"name\":" + JsonString(name) + ",\"samplers\":[" + samplers +
       "],\"channels\":[" + channels + "]}],\"accessors\":[" + acc + "],\"bufferViews\":[" + bv +
       "],\"buffers\":[{\"byteLength\":" + N(p.bin) + "}]}";
  js.append(static_cast<size_t>(Pad4(js.size()) - js.size()), ' ');
  p.total = 12 + 8 + js.size() + 8 + p.bin;
  return p;
}

}  // namespace

uint64_t GltfBytes(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m,
                   std::string_view name, int64_t frames_at_most) {
  return MakePlan(s, c, m, name, frames_at_most).total;
}

bool WriteGltf(const Sink& sink, const SwimSettings& s, const CycleMarks& c,
               const MotionSettings& m, std::string_view name, std::string* why,
               int64_t frames_at_most) {
  why->clear();
  const Plan p = MakePlan(s, c, m, name, frames_at_most);
  if (p.total > kGltfMaxBytes) {
    *why = "the glTF file would be larger than 4 GiB, the most a .glb file can hold";
    return false;
  }
  if (p.frames > kGltfMaxFrames) {
    *why = "the animation would have " + std::to_string(p.frames) +
           " frames; a glTF file's times "
           "keep rising for " +
           std::to_string(kGltfMaxFrames) + " frames at most";
    return false;
  }
  SinkBuffer b;
  b.sink = sink;
  std::string out = "glTF";
  PutU32(&out, 2);
  PutU32(&out, static_cast<uint32_t>(p.total));
  PutU32(&out, static_cast<uint32_t>(p.json.size()));
  out += "JSON";
  out += p.json;
  PutU32(&out, static_cast<uint32_t>(p.bin));
  out += std::string_view("BIN\0", 4);
  SinkBufferPut(&b, out);

  // The figure: places (metres), normals, joints, weights, indices.
  out.clear();
  for (const Part& part : p.figure.parts) {
    for (const Vertex& v : part.vertices) {
      for (int64_t x : v.p) PutF32(&out, x, 1000000);
    }
  }
  for (const Part& part : p.figure.parts) {
    for (const Vertex& v : part.vertices) {
      for (int64_t x : v.n) PutF32(&out, x, kOne);
    }
  }
  for (const Part& part : p.figure.parts) {
    for (const Vertex& v : part.vertices) PutU32(&out, v.joint);
  }
  for (const Part& part : p.figure.parts) {
    for (size_t i = 0; i < part.vertices.size(); ++i) PutU32(&out, 0xFF);
  }
  for (const Part& part : p.figure.parts) {
    for (uint16_t i : part.indices) {
      out.push_back(static_cast<char>(i & 0xFF));
      out.push_back(static_cast<char>(i >> 8));
    }
  }
  out.append(static_cast<size_t>(Pad4(2 * p.indices) - 2 * p.indices), '\0');
  // Each joint's inverse bind matrix: the zero pose's place taken away (column-major).
  const std::array<Vec, kBvhJointCount> at = JointPlaces();
  for (const Vec& place : at) {
    for (size_t i = 0; i < 12; ++i) PutF32(&out, i % 5 == 0 ? 1 : 0, 1);
    for (int64_t x : place) PutF32(&out, -x, 1000000);
    PutF32(&out, 1, 1);
  }
  SinkBufferPut(&b, out);

  out.clear();
  for (int64_t f = 0; f < p.frames && !b.failed; ++f) {
    PutF32(&out, f, kFps);
    if (out.size() >= 4096) {
      SinkBufferPut(&b, out);
      out.clear();
    }
  }
  SinkBufferPut(&b, out);
  // Each turned joint's rotation at every frame, its channels played as the motion file plays
  // them.
  for (const size_t j : p.turned) {
    TrackPlayer players[kBvhAxisCount];
    int64_t v[kBvhAxisCount];
    for (size_t a = 0; a < kBvhAxisCount; ++a) {
      const BvhChannel& ch = p.motion.channel[j][a];
      if (ch.keyed) StartTrackPlayer(&players[a], s, c, ch, p.frames - 1);
      v[a] = int64_t{ch.rest} * 10000;
    }
    int64_t last[kBvhAxisCount] = {INT64_MIN, 0, 0};
    uint32_t bits[4] = {};
    out.clear();
    for (int64_t f = 0; f < p.frames && !b.failed; ++f) {
      for (size_t a = 0; a < kBvhAxisCount; ++a) {
        if (p.motion.channel[j][a].keyed) v[a] = PlayTrack(&players[a], f);
      }
      if (v[0] != last[0] || v[1] != last[1] || v[2] != last[2]) {
        int64_t q[4];
        GltfJointRotation(v[kBvhZ], v[kBvhX], v[kBvhY], q);
        for (size_t i = 0; i < 4; ++i) bits[i] = GltfFloatBits(q[i], kOne);
        for (size_t a = 0; a < kBvhAxisCount; ++a) last[a] = v[a];
      }
      for (uint32_t x : bits) PutU32(&out, x);
      if (out.size() >= 4096) {
        SinkBufferPut(&b, out);
        out.clear();
      }
    }
    SinkBufferPut(&b, out);
  }
  // The hip's place at every frame (micrometres as metres), the motion file's root channels.
  out.clear();
  for (int64_t f = 0; p.travels && f < p.frames && !b.failed; ++f) {
    PutF32(&out, 0, 1);
    PutF32(&out, int64_t{kBvhHipHeightMm} * 1000, 1000000);
    PutF32(&out, BvhTravel(m, f), 1000000);  // ten thousandths of a centimetre: micrometres
    if (out.size() >= 4096) {
      SinkBufferPut(&b, out);
      out.clear();
    }
  }
  SinkBufferPut(&b, out);
  return SinkBufferFlush(&b);
}
