#include "pictures/preview.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/plot.h"
#include "swim/marks.h"

namespace {

// ---- A small XML reader: enough of XML to read the preview back, strict about what it reads.

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;  // the character data directly inside
  std::vector<std::unique_ptr<Element>> children;
  const Element* parent = nullptr;

  std::string Attr(const std::string& a) const {
    auto it = attrs.find(a);
    return it == attrs.end() ? std::string() : it->second;
  }
  // Every element below this one, depth first, in document order.
  void Walk(std::vector<const Element*>* all) const {
    for (const auto& c : children) {
      all->push_back(c.get());
      c->Walk(all);
    }
  }
};

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
         c == '.';
}

// Parses a whole document (an optional declaration and one root element); false with the reason.
bool ParseXml(const std::string& doc, Element* root, std::string* why) {
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    *why = what + " at byte " + std::to_string(i);
    return false;
  };
  auto skip_space = [&] {
    while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i]))) ++i;
  };
  auto name = [&] {
    const size_t start = i;
    while (i < doc.size() && IsNameChar(doc[i])) ++i;
    return doc.substr(start, i - start);
  };
  if (doc.compare(0, 5, "<?xml") == 0) {
    i = doc.find("?>");
    if (i == std::string::npos) return fail("unended declaration");
    i += 2;
  }
  skip_space();
  std::vector<Element*> open;
  bool seen_root = false;
  while (i < doc.size()) {
    if (doc[i] != '<') {
      if (open.empty()) {
        skip_space();
        if (i < doc.size()) return fail("text outside the root");
        break;
      }
      const size_t end = doc.find('<', i);
      if (end == std::string::npos) return fail("unended text");
      const std::string text = doc.substr(i, end - i);
      if (text.find('&') != std::string::npos || text.find('>') != std::string::npos)
        return fail("raw & or >");
      open.back()->text += text;
      i = end;
      continue;
    }
    ++i;
    if (i < doc.size() && doc[i] == '/') {
      ++i;
      const std::string n = name();
      if (open.empty() || open.back()->name != n) return fail("mismatched </" + n + ">");
      skip_space();
      if (i >= doc.size() || doc[i] != '>') return fail("bad end tag");
      ++i;
      open.pop_back();
      continue;
    }
    if (open.empty() && seen_root) return fail("a second root");
    Element* e = root;
    if (!open.empty()) {
      open.back()->children.push_back(std::make_unique<Element>());
      e = open.back()->children.back().get();
      e->parent = open.back();
    }
    seen_root = true;
    e->name = name();
    if (e->name.empty()) return fail("no element name");
    for (;;) {
      skip_space();
      if (i >= doc.size()) return fail("unended tag");
      if (doc[i] == '/' || doc[i] == '>') break;
      const std::string a = name();
      if (a.empty() || i >= doc.size() || doc[i] != '=') return fail("bad attribute");
      ++i;
      if (i >= doc.size() || doc[i] != '"') return fail("unquoted attribute");
      const size_t end = doc.find('"', i + 1);
      if (end == std::string::npos) return fail("unended attribute");
      const std::string v = doc.substr(i + 1, end - i - 1);
      if (v.find('<') != std::string::npos || v.find('&') != std::string::npos)
        return fail("raw < or & in a value");
      if (!e->attrs.emplace(a, v).second) return fail("attribute " + a + " twice");
      i = end + 1;
    }
    if (doc[i] == '/') {
      ++i;
      if (i >= doc.size() || doc[i] != '>') return fail("bad empty tag");
      ++i;
    } else {
      ++i;
      open.push_back(e);
    }
  }
  if (!open.empty()) return fail("unclosed <" + open.back()->name + ">");
  if (!seen_root) return fail("no root");
  return true;
}

std::vector<double> Numbers(const std::string& list, char sep) {
  std::vector<double> v;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, sep)) v.push_back(std::stod(item));
  return v;
}

// ---- The preview read back.

struct Part {
  std::string track;
  bool animated = false;
  double still = 0;  // the angle of its transform
  std::vector<double> values, times;
  std::string dur;
};

struct Preview {
  std::unique_ptr<Element> root = std::make_unique<Element>();
  std::string title;
  int64_t frames = 0;
  std::map<std::string, Part> parts;  // by data-part
  std::vector<const Element*> all;
  int animations = 0;
  int top_animations = 0;  // the outlines moving in the view from above
};

double RotateAngle(const std::string& transform) {
  EXPECT_EQ(transform.rfind("rotate(", 0), 0u) << transform;
  return std::stod(transform.substr(7));
}

void ReadPreview(const std::string& svg, Preview* p) {
  std::string why;
  ASSERT_TRUE(ParseXml(svg, p->root.get(), &why)) << why;
  ASSERT_EQ(p->root->name, "svg");
  EXPECT_EQ(p->root->Attr("xmlns"), "http://www.w3.org/2000/svg");
  p->frames = std::stoll(p->root->Attr("data-frames"));
  p->root->Walk(&p->all);
  for (const Element* e : p->all) {
    if (e->name == "title") p->title = e->text;
    if (e->name == "animateTransform" || e->name == "animate" || e->name == "set") ++p->animations;
    if (e->name == "animate" && e->parent && e->parent->Attr("class").rfind("top ", 0) == 0)
      ++p->top_animations;
    if (e->Attr("class") != "turn") continue;
    Part part;
    part.track = e->Attr("data-track");
    part.still = RotateAngle(e->Attr("transform"));
    for (const auto& c : e->children) {
      if (c->name != "animateTransform") continue;
      EXPECT_FALSE(part.animated) << "two animations on " << e->Attr("data-part");
      part.animated = true;
      EXPECT_EQ(c->Attr("type"), "rotate");
      EXPECT_EQ(c->Attr("calcMode"), "linear");
      EXPECT_EQ(c->Attr("repeatCount"), "indefinite");
      part.values = Numbers(c->Attr("values"), ';');
      part.times = Numbers(c->Attr("keyTimes"), ';');
      part.dur = c->Attr("dur");
    }
    EXPECT_TRUE(p->parts.emplace(e->Attr("data-part"), part).second);
  }
}

// The loop's length as a clock value: frames at 30 a second.
double DurFrames(const std::string& dur) {
  EXPECT_EQ(dur.back(), 's') << dur;
  return std::stod(dur.substr(0, dur.size() - 1)) * 30;
}

struct Expected {
  const char* name;
  SwimSettings s;
  int64_t frames;     // the loop's length; 1: a still picture
  const char* title;  // a part of the title
};

SwimSettings With(int32_t ncycles, int32_t w, int32_t so, int32_t eo, int32_t down, int32_t up,
                  int32_t bend) {
  return SwimSettings{ncycles, w, so, eo, up, down, bend};
}

// Each moving part holds its joint's played keys (which the side view's tests check against the
// tracks), in frame order, at times frame / length of the loop, and the last key's angle again at
// time 1; a still picture holds the angle of frame 0.
TEST(Preview, EachMovingPartPlaysItsTrack) {
  const Expected cases[] = {
      {"defaults", SwimSettings{}, 21, "21 frames at 30 fps, looping"},
      {"quarters left off and unequal angles", With(2, 20, 1, 3, 30, 20, 41), 21, "21 frames"},
      {"W 2", With(1, 2, 0, 0, 25, 25, 40), 3, "3 frames"},
      {"W 0", With(1, 0, 0, 0, 25, 25, 40), 1, "1 frame, shown still"},
      {"W 0, one quarter left off the start", With(1, 0, 1, 0, 25, 25, 40), 1, "shown still"},
      {"one quarter left off the start", With(1, 20, 1, 0, 25, 25, 40), 16, "16 frames"},
      {"one cycle, half of it left off each end", With(1, 20, 2, 2, 25, 25, 40), 1, "shown still"},
      {"three quarters left off the end", With(1, 20, 0, 3, 25, 25, 40), 6, "6 frames"},
      // Frames running backwards: only frame 0 lies in the animation.
      {"W -20", With(1, -20, 0, 0, 25, 25, 40), 1,
       "length is -19 frames, so frame 0 is shown still"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    Preview p;
    ReadPreview(PreviewSvg(c.s), &p);
    if (testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(p.frames, c.frames);
    EXPECT_NE(p.title.find(c.title), std::string::npos) << p.title;
    const SideViewPlay play = SideViewKeys(c.s);
    size_t side_joints = 0;
    for (size_t j = 0; j < kSideJoints; ++j) {
      const SideJoint joint = static_cast<SideJoint>(j);
      if (!InSideView(joint)) continue;
      ++side_joints;
      SCOPED_TRACE(SideJointPart(joint));
      ASSERT_TRUE(p.parts.contains(SideJointPart(joint)));
      const Part& got = p.parts.at(SideJointPart(joint));
      const std::vector<PlayedKey>& want = play.played[j];
      EXPECT_EQ(got.track, SideJointTrack(joint));
      if (want.empty()) {  // the knees and ankles of the flutter kick without them: still
        EXPECT_EQ(got.still, 0);
        EXPECT_FALSE(got.animated);
        continue;
      }
      // A positive angle turns the part up, counterclockwise on the screen.
      EXPECT_EQ(got.still, -want.front().angle);
      if (c.frames == 1) {
        EXPECT_FALSE(got.animated);
        continue;
      }
      ASSERT_TRUE(got.animated);
      EXPECT_NEAR(DurFrames(got.dur), static_cast<double>(c.frames), 1e-3);
      ASSERT_EQ(got.values.size(), want.size() + 1);
      ASSERT_EQ(got.times.size(), want.size() + 1);
      for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got.times[k] * static_cast<double>(c.frames),
                    static_cast<double>(want[k].frame), 1e-3)
            << k;
        EXPECT_EQ(got.values[k], -want[k].angle) << k;
      }
      EXPECT_EQ(got.times.back(), 1.0);
      EXPECT_EQ(got.values.back(), -want.back().angle);
    }
    EXPECT_EQ(p.parts.size(), side_joints);
    // One element a moving part, one a digit of the frame counter, and one for each leg's and fin's
    // outline seen from above that changes; none at all for a still picture.
    const int digits = c.frames > 10 ? 2 : 1;
    EXPECT_EQ(p.animations - p.top_animations, c.frames == 1 ? 0 : 6 + digits);
    EXPECT_LE(p.top_animations, c.frames == 1 ? 0 : 4);
  }
}

TEST(Preview, RunWithoutKeysIsTheStillRestPose) {
  SwimSettings s;
  s.ncycles = -1;
  Preview p;
  ReadPreview(PreviewSvg(s), &p);
  EXPECT_EQ(p.title, "Flutter kick preview: no keyframes, so he holds the still rest pose");
  EXPECT_EQ(p.animations, 0);
  ASSERT_EQ(p.parts.size(), 10u);  // the thighs, knees, ankles and blade segments
  for (const auto& [name, part] : p.parts) EXPECT_EQ(part.still, 0) << name;
}

// The frame counter's wheels show frame f from time f / length on: the ones every frame, the tens
// every ten frames.
TEST(Preview, FrameCounterStepsWithTheFrames) {
  Preview p;
  ReadPreview(PreviewSvg(SwimSettings{}), &p);
  std::map<int64_t, const Element*> wheels;
  for (const Element* e : p.all) {
    if (e->Attr("class") == "digit")
      wheels[std::stoll(e->Attr("data-place"))] = e->children.at(0).get();
  }
  ASSERT_EQ(wheels.size(), 2u);
  for (const auto& [place, wheel] : wheels) {
    const Element& anim = *wheel->children.back();
    ASSERT_EQ(anim.name, "animateTransform");
    EXPECT_EQ(anim.Attr("calcMode"), "discrete");
    EXPECT_NEAR(DurFrames(anim.Attr("dur")), 21, 1e-3);
    const std::vector<double> times = Numbers(anim.Attr("keyTimes"), ';');
    std::vector<std::string> values;
    std::stringstream in(anim.Attr("values"));
    for (std::string v; std::getline(in, v, ';');) values.push_back(v);
    ASSERT_EQ(times.size(), static_cast<size_t>((21 + place - 1) / place));
    ASSERT_EQ(values.size(), times.size());
    for (size_t k = 0; k < times.size(); ++k) {
      const int64_t frame = static_cast<int64_t>(k) * place;
      EXPECT_NEAR(times[k] * 21, static_cast<double>(frame), 1e-3);
      // A wheel of ten digits 18 pixels apart, moved up to show its digit.
      EXPECT_EQ(values[k], "0 " + std::to_string(-(frame / place % 10) * 18)) << place << " " << k;
    }
  }
}

// A long run plays its first ten cycles, and says so; a quarter left off the start puts the cut
// between two keys, where the angle is the straight line's.
TEST(Preview, LongRunPlaysItsFirstTenCycles) {
  SwimSettings s = With(50, 20, 1, 0, 25, 25, 40);
  Preview p;
  ReadPreview(PreviewSvg(s), &p);
  EXPECT_EQ(p.frames, 201);
  const Part& thigh = p.parts.at("far thigh");
  // frame 0, the extremes at 5, 15, ... 195, frame 200, and time 1
  ASSERT_EQ(thigh.values.size(), 23u);
  EXPECT_EQ(thigh.values[0], 0);
  EXPECT_EQ(thigh.values[1], 25);    // -25 at frame 5, turned down
  EXPECT_EQ(thigh.values[20], -25);  // 25 at frame 195
  EXPECT_EQ(thigh.values[21], 0);    // frame 200, halfway to -25 at frame 205
  EXPECT_NEAR(thigh.times[21] * 201, 200, 1e-3);
  bool said = false;
  for (const Element* e : p.all) {
    if (e->Attr("class") == "cut") {
      said = true;
      EXPECT_EQ(
          e->text,
          "only the first 10 of the 50 cycles are shown: frames 0 to 200 of the animation's 996");
    }
  }
  EXPECT_TRUE(said);

  s.ncycles = 10;  // ten cycles are played whole
  Preview whole;
  ReadPreview(PreviewSvg(s), &whole);
  EXPECT_EQ(whole.frames, 196);
  for (const Element* e : whole.all) EXPECT_NE(e->Attr("class"), "cut");
}

// The file stays small: its size follows the played keys, never the frames between them.
TEST(Preview, SizeFollowsTheKeysNotTheFrames) {
  SwimSettings s;
  s.ncycles = 10;
  const size_t short_cycles = PreviewSvg(s).size();
  s.wavelength = 200000;  // ten thousand times the frames; the counter counts in steps
  const size_t long_cycles = PreviewSvg(s).size();
  // ten cycles of the defaults, the side view with the view from above and its outlines
  EXPECT_LT(short_cycles, 32000u);
  EXPECT_LT(long_cycles, short_cycles + 40000);
  s.ncycles = 10000;  // the same frames played, the first ten cycles of many
  EXPECT_LT(PreviewSvg(s).size(), long_cycles + 200);
}

}  // namespace
