#include "gltf/gltf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "bvh/bvh.h"
#include "sink/test_sinks.h"

namespace {

SwimSettings Settings(int32_t w, int32_t ncycles, int32_t so = 0, int32_t eo = 0) {
  SwimSettings s;
  s.wavelength = w;
  s.ncycles = ncycles;
  s.startomit = so;
  s.endomit = eo;
  s.downleg = 25;
  s.upleg = 25;
  s.bendfin = 40;
  NormalizeAngles(&s);
  return s;
}

MotionSettings Kick(KickStyle k, KickCurve curve = KickCurve::kStraight) {
  MotionSettings m;
  m.kick = k;
  m.curve = curve;
  return m;
}

std::string Glb(const SwimSettings& s, const MotionSettings& m = MotionSettings{}) {
  std::string out, why;
  EXPECT_TRUE(WriteGltf(StringSink(&out), s, MakeCycleMarks(s), m, "swim", &why)) << why;
  return out;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

float F32(const std::string& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(GltfFloatBits, TheNearestSingleTiesToEven) {
  struct Case {
    int64_t num, den;
  };
  const Case cases[] = {{1, 1},
                        {1, 3},
                        {-2, 3},
                        {29, 30},
                        {954000, 1000000},
                        {-90000, 1000000},
                        {1, 1 << 30},
                        {(1 << 30) - 7, 1 << 30},
                        {3000000, 30},
                        {123456789, 1000},
                        {-5, 1000000},
                        {7, 1}};
  for (const Case& c : cases) {
    // Not ties: the double's rounding to single is the nearest.
    EXPECT_EQ(FromBits(GltfFloatBits(c.num, c.den)),
              static_cast<float>(static_cast<double>(c.num) / static_cast<double>(c.den)))
        << c.num << "/" << c.den;
  }
  // Halfway between two singles: the even one.
  EXPECT_EQ(FromBits(GltfFloatBits((1 << 24) + 1, 1)), 16777216.0f);
  EXPECT_EQ(FromBits(GltfFloatBits((1 << 24) + 3, 1)), 16777220.0f);
  EXPECT_EQ(FromBits(GltfFloatBits((1 << 25) + 2, 2)), 16777216.0f);  // the half after a division
  // Just past halfway (a remainder beyond the rounding bit): up.
  EXPECT_EQ(FromBits(GltfFloatBits(2 * ((1 << 24) + 1) + 1, 2)), 16777218.0f);
  EXPECT_EQ(GltfFloatBits(0, 5), 0u);
}

TEST(GltfFloatText, ReadBackIsTheSingleExactly) {
  for (const int64_t num : {0, 1, -1, 29, 2999, 1234567, -954000, 89999999}) {
    for (const int64_t den : {1, 30, 1000000, 1 << 30}) {
      const uint32_t bits = GltfFloatBits(num, den);
      const std::string text = GltfFloatText(bits);
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), static_cast<double>(FromBits(bits))) << text;
    }
  }
  EXPECT_EQ(GltfFloatText(GltfFloatBits(1, 30)), "0.0333333350718021392822265625");
  EXPECT_EQ(GltfFloatText(GltfFloatBits(-1, 2)), "-0.5");
  EXPECT_EQ(GltfFloatText(GltfFloatBits(2, 1)), "2");
}

TEST(GltfSinCos, WithinAFewUnitsOfTheMathLibrary) {
  const double unit = std::ldexp(1.0, -30);
  for (int64_t a = -4000000; a <= 4000000; a += 12347) {  // ten thousandths, past a turn each way
    int64_t s, c;
    GltfSinCos(a, 10000, &s, &c);
    const double r = static_cast<double>(a) / 10000 * std::numbers::pi / 180;
    EXPECT_NEAR(static_cast<double>(s) * unit, std::sin(r), 8 * unit) << a;
    EXPECT_NEAR(static_cast<double>(c) * unit, std::cos(r), 8 * unit) << a;
  }
  for (const int64_t deg : {-180, -90, 0, 90, 180, 270}) {  // the quarter turns, exact
    int64_t s, c;
    GltfSinCos(deg, 1, &s, &c);
    EXPECT_NEAR(static_cast<double>(s) * unit,
                std::round(std::sin(static_cast<double>(deg) * std::numbers::pi / 180)), 4 * unit);
    EXPECT_NEAR(static_cast<double>(c) * unit,
                std::round(std::cos(static_cast<double>(deg) * std::numbers::pi / 180)), 4 * unit);
  }
}

// The matrix Rz Rx Ry of the motion file's channels (degrees), applied to v.
std::array<double, 3> TurnZXY(double z, double x, double y, std::array<double, 3> v) {
  auto rot = [](int axis, double deg, std::array<double, 3> p) {
    const double r = deg * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    std::array<double, 3> out = p;
    out[static_cast<size_t>(i)] = c * p[static_cast<size_t>(i)] - s * p[static_cast<size_t>(j)];
    out[static_cast<size_t>(j)] = s * p[static_cast<size_t>(i)] + c * p[static_cast<size_t>(j)];
    return out;
  };
  return rot(2, z, rot(0, x, rot(1, y, v)));
}

// v turned by the quaternion x, y, z, w.
std::array<double, 3> TurnQ(const double q[4], std::array<double, 3> v) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]),
               tz = 2 * (x * v[1] - y * v[0]);
  return {v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz),
          v[2] + w * tz + (x * ty - y * tx)};
}

TEST(GltfJointRotation, TurnsAsTheMotionFilesChannelsZThenXThenY) {
  const int64_t angles[][3] = {{0, 0, 0},
                               {900000, 0, 0},
                               {0, 900000, 0},
                               {0, 0, 900000},
                               {700000, -320000, 0},
                               {123456, -654321, 333333},
                               {-1799999, 1799999, 45},
                               {0, 660000, 0}};
  for (const auto& a : angles) {
    int64_t q[4];
    GltfJointRotation(a[0], a[1], a[2], q);
    double d[4];
    for (size_t i = 0; i < 4; ++i) d[i] = std::ldexp(static_cast<double>(q[i]), -30);
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3], 1.0, 1e-8);
    for (const std::array<double, 3>& v :
         {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -0.5, 0.8}}) {
      const auto want = TurnZXY(static_cast<double>(a[0]) / 1e4, static_cast<double>(a[1]) / 1e4,
                                static_cast<double>(a[2]) / 1e4, v);
      const auto got = TurnQ(d, v);
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-8) << a[0] << " " << a[1];
    }
  }
}

TEST(GltfFigure, ClosedOutwardFacingPartsOfModestSize) {
  const GltfFigure fig = MakeGltfFigure();
  size_t triangles = 0;
  std::vector<std::string> names;
  for (const GltfFigure::Part& part : fig.parts) {
    names.emplace_back(part.material);
    ASSERT_FALSE(part.vertices.empty()) << part.material;
    ASSERT_LT(part.vertices.size(), size_t{65536});
    ASSERT_EQ(part.indices.size() % 3, 0u);
    triangles += part.indices.size() / 3;
    for (const GltfFigure::Vertex& v : part.vertices) {
      ASSERT_LT(v.joint, kBvhJointCount);
      const double len = std::hypot(std::ldexp(static_cast<double>(v.n[0]), -30),
                                    std::ldexp(static_cast<double>(v.n[1]), -30),
                                    std::ldexp(static_cast<double>(v.n[2]), -30));
      EXPECT_NEAR(len, 1.0, 1e-7) << part.material;
    }
    for (size_t t = 0; t < part.indices.size(); t += 3) {
      const GltfFigure::Vertex* v[3];
      for (size_t i = 0; i < 3; ++i) {
        ASSERT_LT(part.indices[t + i], part.vertices.size());
        v[i] = &part.vertices[part.indices[t + i]];
      }
      // The triangle's own normal (by its winding) leans the way its vertices' normals do, and it
      // has an area: no sliver at a pole or a seam.
      double e1[3], e2[3], n[3] = {0, 0, 0};
      for (size_t a = 0; a < 3; ++a) {
        e1[a] = static_cast<double>(v[1]->p[a] - v[0]->p[a]);
        e2[a] = static_cast<double>(v[2]->p[a] - v[0]->p[a]);
        for (size_t i = 0; i < 3; ++i) n[a] += static_cast<double>(v[i]->n[a]);
      }
      const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
      const double area = std::hypot(cross[0], cross[1], cross[2]);
      EXPECT_GT(area, 1e6) << part.material << " triangle " << t / 3;  // above 0.5 mm^2
      EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0)
          << part.material << " triangle " << t / 3;
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"suit", "glove", "mask", "glass", "tank", "valve", "fin"}));
  EXPECT_GT(triangles, 1000u);
  EXPECT_LT(triangles, 6000u);
  // The fins hang on the four blade joints, the gloves on the hands.
  std::map<std::string, std::vector<int>> joints;
  for (const GltfFigure::Part& part : fig.parts) {
    std::vector<int>& seen = joints[part.material];
    for (const GltfFigure::Vertex& v : part.vertices) {
      if (std::find(seen.begin(), seen.end(), v.joint) == seen.end()) seen.push_back(v.joint);
    }
    std::sort(seen.begin(), seen.end());
  }
  EXPECT_EQ(joints["fin"],
            (std::vector<int>{kBvhRFinBlade1, kBvhRFinBlade2, kBvhLFinBlade1, kBvhLFinBlade2}));
  EXPECT_EQ(joints["glove"], (std::vector<int>{kBvhRHand, kBvhLHand}));
}

// The settings the file is checked for: defaults, each kick, a cut run, a short and a long cycle,
// and cycles that do not run forward.
struct GlbRun {
  const char* name;
  SwimSettings s;
  MotionSettings m;
};
std::vector<GlbRun> Runs() {
  return {
      {"defaults", Settings(20, 4), {}},
      {"modified", Settings(20, 2), Kick(KickStyle::kModified, KickCurve::kSmooth)},
      {"frog", Settings(40, 2), Kick(KickStyle::kFrog)},
      {"dolphin", Settings(20, 2), Kick(KickStyle::kDolphin)},
      {"cut", Settings(20, 2, 1, 3), {}},
      {"W 2", Settings(2, 3), {}},
      {"W 30", Settings(30, 2, 1), {}},
      {"W 0", Settings(0, 3), {}},
      {"W -1", Settings(-1, 3), {}},
      {"no keys", Settings(20, 0, 2, 2), {}},
      {"travelling, looped", Settings(20, 3),
       [] {
         MotionSettings m;
         m.speed = 1234;
         m.loop = true;
         return m;
       }()},
  };
}

// What the file's JSON says, read by patterns (its layout is the writer's own, one line).
struct Layout {
  std::string json;
  std::vector<size_t> view_offset, view_length;
  std::vector<std::pair<int, int>> channels;  // (sampler, node) of the rotations
  int translation = -1;                       // the sampler of the hip's place, if any
};

Layout Read(const std::string& glb) {
  Layout l;
  const uint32_t json_len = U32(glb, 12);
  l.json = glb.substr(20, json_len);
  const std::regex view(R"re(\{"buffer":0,"byteOffset":(\d+),"byteLength":(\d+))re");
  for (std::sregex_iterator i(l.json.begin(), l.json.end(), view), end; i != end; ++i) {
    l.view_offset.push_back(static_cast<size_t>(std::stoull((*i)[1])));
    l.view_length.push_back(static_cast<size_t>(std::stoull((*i)[2])));
  }
  const std::regex channel(R"re(\{"sampler":(\d+),"target":\{"node":(\d+),"path":"(\w+)")re");
  for (std::sregex_iterator i(l.json.begin(), l.json.end(), channel), end; i != end; ++i) {
    if ((*i)[3] == "rotation") l.channels.emplace_back(std::stoi((*i)[1]), std::stoi((*i)[2]));
    if ((*i)[3] == "translation") l.translation = std::stoi((*i)[1]);
  }
  return l;
}

TEST(GltfFile, ItsListedSizeIsWhatIsWrittenAndItsChunksAddUp) {
  for (const GlbRun& r : Runs()) {
    const std::string glb = Glb(r.s, r.m);
    EXPECT_EQ(glb.size(), GltfBytes(r.s, MakeCycleMarks(r.s), r.m, "swim")) << r.name;
    ASSERT_GE(glb.size(), 28u);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_EQ(U32(glb, 4), 2u);
    EXPECT_EQ(U32(glb, 8), glb.size());
    const uint32_t json_len = U32(glb, 12);
    EXPECT_EQ(glb.substr(16, 4), "JSON");
    EXPECT_EQ(json_len % 4, 0u);
    const size_t bin = 20 + json_len;
    EXPECT_EQ(U32(glb, bin), glb.size() - bin - 8) << r.name;
    EXPECT_EQ(glb.substr(bin + 4, 4), std::string("BIN\0", 4));
    const Layout l = Read(glb);
    EXPECT_NE(l.json.find("\"buffers\":[{\"byteLength\":" + std::to_string(U32(glb, bin)) + "}]"),
              std::string::npos);
    // The views follow each other, each on a 4-byte boundary, and fill the chunk.
    uint64_t at = 0;
    for (size_t i = 0; i < l.view_offset.size(); ++i) {
      EXPECT_EQ(l.view_offset[i], at) << r.name << " view " << i;
      at = (l.view_offset[i] + l.view_length[i] + 3) / 4 * 4;
    }
    EXPECT_EQ(at, U32(glb, bin)) << r.name;
    const int64_t frames = BvhFrameCount(r.s, MakeCycleMarks(r.s), r.m);
    EXPECT_EQ(l.view_length[6], uint64_t(4 * frames)) << r.name;
  }
}

TEST(GltfFile, TheAnimationIsTheMotionFileFrameByFrame) {
  for (const GlbRun& r : Runs()) {
    const std::string glb = Glb(r.s, r.m);
    const Layout l = Read(glb);
    const size_t bin = 28 + U32(glb, 12);
    // The motion file of the same run, its frames as numbers.
    std::string bvh;
    ASSERT_TRUE(WriteBvh(StringSink(&bvh), r.s, MakeCycleMarks(r.s), r.m));
    std::vector<std::vector<double>> rows;
    const size_t motion = bvh.find("Frame Time:");
    for (size_t at = bvh.find("\r\n", motion) + 2; at < bvh.size();) {
      const size_t end = bvh.find("\r\n", at);
      std::vector<double> row;
      const char* p = bvh.c_str() + at;
      char* next = nullptr;
      for (double v = std::strtod(p, &next); next != p; v = std::strtod(p, &next)) {
        row.push_back(v);
        p = next;
      }
      rows.push_back(row);
      at = end + 2;
    }
    const int64_t frames = BvhFrameCount(r.s, MakeCycleMarks(r.s), r.m);
    ASSERT_EQ(rows.size(), size_t(frames)) << r.name;
    for (int64_t f = 0; f < frames; ++f) {
      EXPECT_EQ(F32(glb, bin + l.view_offset[6] + 4 * size_t(f)), float(f) / 30) << r.name;
    }
    // The hip in place, or where the motion file's root channels put it at each frame.
    bool travels = false;
    for (const auto& row : rows) travels = travels || row[2] != rows[0][2];
    EXPECT_EQ(l.translation >= 0, travels) << r.name;
    for (int64_t f = 0; l.translation >= 0 && f < frames; ++f) {
      const size_t at = bin + l.view_offset[7 + size_t(l.translation)] + 12 * size_t(f);
      for (size_t a = 0; a < 3; ++a) {
        EXPECT_NEAR(F32(glb, at + 4 * a), rows[size_t(f)][a] / 100, 1e-6) << r.name << " " << f;
      }
    }
    // Every joint whose channels move in the motion file is turned by the animation, at each
    // frame as its channels turn it.
    std::map<int, size_t> view_of;  // node -> the view of its rotations
    for (const auto& [sampler, node] : l.channels) view_of[node] = 7 + size_t(sampler);
    for (size_t j = 0; j < kBvhJointCount; ++j) {
      const size_t col = 3 + 3 * j;  // Z, X, Y after the root's place
      bool moves = false;
      for (const auto& row : rows) {
        for (size_t a = 0; a < 3; ++a) moves = moves || row[col + a] != rows[0][col + a];
      }
      if (!view_of.count(int(j))) {
        EXPECT_FALSE(moves) << r.name << " " << kBvhJoints[j].name;
        continue;
      }
      for (int64_t f = 0; f < frames; ++f) {
        const auto& row = rows[size_t(f)];
        double q[4];
        for (size_t i = 0; i < 4; ++i) {
          q[i] = F32(glb, bin + l.view_offset[view_of[int(j)]] + 16 * size_t(f) + 4 * i);
        }
        for (const std::array<double, 3>& v :
             {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
          const auto want = TurnZXY(row[col], row[col + 1], row[col + 2], v);
          const auto got = TurnQ(q, v);
          for (size_t i = 0; i < 3; ++i) {
            ASSERT_NEAR(got[i], want[i], 2e-6)
                << r.name << " " << kBvhJoints[j].name << " frame " << f;
          }
        }
      }
    }
  }
}

TEST(GltfFile, TheSameBytesOnEveryPlatform) {
  // A digest of the default file made natively: the Windows builds' tests (under Wine) and the
  // page's check the same bytes, as the figure and the rotations are worked in whole numbers.
  const std::string glb = Glb(Settings(20, 4));
  uint64_t h = 14695981039346656037u;
  for (const char c : glb) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
  EXPECT_EQ(glb.size(), GltfBytes(Settings(20, 4), MakeCycleMarks(Settings(20, 4)), {}, "swim"));
  EXPECT_EQ(h, 4880188858346514059u) << glb.size();
}

TEST(GltfFile, TheNameIsEscapedInTheJson) {
  const SwimSettings s = Settings(20, 1);
  std::string out, why;
  ASSERT_TRUE(WriteGltf(StringSink(&out), s, MakeCycleMarks(s), {}, "a \"b\\c\x01 Änne", &why));
  EXPECT_NE(out.find(R"("name":"a \"b\\c\u0001 Änne")"), std::string::npos);
  EXPECT_EQ(out.size(), GltfBytes(s, MakeCycleMarks(s), {}, "a \"b\\c\x01 Änne"));
}

TEST(GltfFile, ASinkThatRefusesStopsTheWriterWithTheBytesBeforeIt) {
  const SwimSettings s = Settings(20, 400);
  const std::string whole = Glb(s);
  for (const uint64_t limit :
       {uint64_t{0}, uint64_t{100}, uint64_t{300000}, uint64_t{whole.size() - 1}}) {
    FailAfter f;
    f.limit = limit;
    std::string why;
    EXPECT_FALSE(WriteGltf(FailAfterSink(&f), s, MakeCycleMarks(s), {}, "swim", &why));
    EXPECT_EQ(why, "");
    EXPECT_EQ(f.refused, 1) << limit;  // not asked again after its refusal
    EXPECT_EQ(f.got, whole.substr(0, f.got.size()));
    EXPECT_LE(f.got.size(), limit);
  }
}

TEST(GltfFile, CutAfterItsFirstFramesItHoldsThoseOfTheWholeFile) {
  const SwimSettings s = Settings(20, 3);
  const CycleMarks c = MakeCycleMarks(s);
  const std::string whole = Glb(s);
  const Layout w = Read(whole);
  for (const int64_t cap : {int64_t{-5}, int64_t{1}, int64_t{7}, int64_t{60}, int64_t{61}}) {
    std::string cut, why;
    ASSERT_TRUE(WriteGltf(StringSink(&cut), s, c, {}, "swim", &why, cap));
    const int64_t frames = std::max<int64_t>(1, std::min<int64_t>(cap, 61));
    EXPECT_EQ(cut.size(), GltfBytes(s, c, {}, "swim", cap)) << cap;
    const Layout l = Read(cut);
    ASSERT_EQ(l.view_length.size(), w.view_length.size());
    EXPECT_EQ(l.view_length[6], uint64_t(4 * frames)) << cap;
    const size_t bin = 28 + U32(cut, 12), wbin = 28 + U32(whole, 12);
    for (size_t v = 6; v < l.view_length.size(); ++v) {
      EXPECT_EQ(cut.substr(bin + l.view_offset[v], l.view_length[v]),
                whole.substr(wbin + w.view_offset[v], l.view_length[v]))
          << cap << " view " << v;
    }
  }
}

TEST(GltfFile, MoreFramesThanItsTimesHoldIsRefusedBeforeAByteIsWritten) {
  // The singles of the frames' times, f / 30: rising up to the limit, some equal just after it.
  bool equal_after = false;
  for (int64_t f = kGltfMaxFrames - 100; f < kGltfMaxFrames + 100; ++f) {
    const float a = FromBits(GltfFloatBits(f - 1, 30)), b = FromBits(GltfFloatBits(f, 30));
    if (f < kGltfMaxFrames) {
      EXPECT_LT(a, b) << f;
    }
    equal_after = equal_after || (f > kGltfMaxFrames && a == b);
  }
  EXPECT_TRUE(equal_after);
  const SwimSettings s = Settings(100, 160000);  // 16,000,001 frames, under 4 GiB
  const CycleMarks c = MakeCycleMarks(s);
  ASSERT_GT(BvhFrameCount(s, c), kGltfMaxFrames);
  ASSERT_LT(GltfBytes(s, c, {}, "swim"), kGltfMaxBytes);
  FailAfter f;
  f.limit = UINT64_MAX;
  std::string why;
  EXPECT_FALSE(WriteGltf(FailAfterSink(&f), s, c, {}, "swim", &why));
  EXPECT_EQ(f.calls, 0);
  EXPECT_NE(why.find("15728640 frames at most"), std::string::npos) << why;
}

TEST(GltfFile, TooLargeForAGlbIsRefusedBeforeAByteIsWritten) {
  const SwimSettings s = Settings(100, 2000000);
  ASSERT_GT(GltfBytes(s, MakeCycleMarks(s), {}, "swim"), kGltfMaxBytes);
  FailAfter f;
  f.limit = UINT64_MAX;
  std::string why;
  EXPECT_FALSE(WriteGltf(FailAfterSink(&f), s, MakeCycleMarks(s), {}, "swim", &why));
  EXPECT_EQ(f.calls, 0);
  EXPECT_NE(why.find("4 GiB"), std::string::npos);
}

}  // namespace
