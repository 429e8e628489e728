#include "app/poseset.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bvh/bvh.h"
#include "gz/gz.h"
#include "naming/naming.h"
#include "pictures/plot.h"
#include "pictures/preview.h"
#include "sink/test_sinks.h"
#include "swim/tracks.h"
#ifdef KICKPOSE_TEST_PNG
#include "png/png_thumbnail.h"
#endif

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PNG thumbnails where the set links libpng, and the extras a front end adds: the console's
// chart and preview.
#ifdef KICKPOSE_TEST_PNG
constexpr bool kPng = true;
#else
constexpr bool kPng = false;
#endif

SetChoices Choices(std::initializer_list<OptionalFileId> ids) {
  SetChoices c;
  for (OptionalFileId id : ids) Choose(&c, id, true);
  return c;
}

const SetChoices kWithPng = kPng ? Choices({OptionalFileId::kPngThumbnails}) : SetChoices{};

std::vector<ExtraFile> Pictures() {
  return {ExtraFile{"chart.svg", nullptr, [](void*, const SwimSettings& s) { return PlotBytes(s); },
                    [](void*, const SwimSettings& s, Sink sink, std::string*) {
                      return WritePlot(sink, s);
                    }},
          ExtraFile{"preview.svg", nullptr,
                    [](void*, const SwimSettings& s) { return PreviewBytes(s); },
                    [](void*, const SwimSettings& s, Sink sink, std::string*) {
                      return WritePreview(sink, s);
                    }}};
}

// Where a PNG's IEND chunk ends, walking its chunks from the signature (each a 4-byte big-endian
// length, a 4-byte type, the data and a 4-byte CRC); 0 when bytes is no PNG or has no IEND.
uint64_t PngEnd(const std::string& bytes) {
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return 0;
  size_t at = 8;  // never past the end: a chunk longer than what is left ends the walk
  while (bytes.size() - at >= 12) {
    uint64_t length = 0;
    for (size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
    const std::string type = bytes.substr(at + 4, 4);
    if (length > bytes.size() - at - 12) return 0;
    at += 12 + static_cast<size_t>(length);
    if (type == "IEND") return at;
  }
  return 0;
}

SwimSettings Odd() {
  SwimSettings odd;
  odd.wavelength = 7;
  odd.ncycles = 2;
  odd.startomit = 1;
  odd.endomit = 3;
  odd.downleg = -30;
  odd.upleg = 20;
  odd.bendfin = 41;
  NormalizeAngles(&odd);
  return odd;
}

const std::string kPoses[3] = {"swim.pz2", "swim_lFin.pz2", "swim_rFin.pz2"};

// The set in its order: for each pose its thumbnail, its companion and the pose file, then the
// extras; the pose files know their side, the others the pose they stand beside.
TEST(PoseSet, ListsEachPosesFilesThenTheExtras) {
  const PoseSetFiles set =
      ListPoseSet(SwimSettings{}, &kPoses, Pictures(), MotionSettings{}, kWithPng);
  std::vector<std::string> want;
  for (const std::string& pose : kPoses) {
    want.push_back(pose.substr(0, pose.size() - 3) + "rsr");
    if (kPng) want.push_back(PngPathFor(pose));
    want.push_back(pose);
  }
  want.push_back("chart.svg");
  want.push_back("preview.svg");
  std::vector<std::string> got;
  uint64_t total = 0;
  for (const SetFile& f : set.files) {
    got.push_back(f.path);
    total += f.bytes;
    EXPECT_EQ(f.format->is_pose, f.path == f.pose) << f.path;
    EXPECT_EQ(f.pose.empty(), f.of == SetPose::kNone) << f.path;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(set.total, total);
  EXPECT_EQ(set.files[kPng ? 5 : 3].of, SetPose::kLeftFin);
  EXPECT_EQ(set.files.back().of, SetPose::kNone);

  // Without poses, only the extras; a pose path too short for a thumbnail lends it its own path.
  EXPECT_EQ(ListPoseSet(SwimSettings{}, nullptr, Pictures()).files.size(), 2u);
  const std::string short_poses[3] = {"ab", "c.pz2", "d.pz2"};
  const PoseSetFiles odd = ListPoseSet(SwimSettings{}, &short_poses, {});
  EXPECT_EQ(odd.files[0].path, "ab");
  EXPECT_EQ(odd.files[0].format->role, std::string("thumbnail"));
}

// Every format of the set through the same checks: its bytes are those of the golden files (the
// pose files, thumbnails and preview) or of the format made whole (the chart), a PNG ends where its
// listed size says, its size is the one listed, and a sink that refuses at any point stops it,
// reported as the sink's failure, with nothing offered after the refusal and what was taken a true
// beginning of the file.
TEST(PoseSet, EveryFormatFillsItsFileAndStopsWhereTheSinkRefuses) {
  const struct {
    const char* golden;  // the folder of tests/data
    SwimSettings s;
  } runs[] = {{"default", SwimSettings{}}, {"odd", Odd()}};
  for (const auto& run : runs) {
    const PoseSetFiles set = ListPoseSet(run.s, &kPoses, Pictures(), MotionSettings{}, kWithPng);
    for (const SetFile& f : set.files) {
      SCOPED_TRACE(std::string(run.golden) + " " + f.path);
      std::string bytes, why;
      ASSERT_TRUE(FillSetFile(set, f, StringSink(&bytes), &why)) << why;
      EXPECT_EQ(bytes.size(), f.bytes);
      const std::string ext = f.path.substr(f.path.rfind('.'));
      if (ext == ".pz2" || ext == ".rsr" || f.path == "preview.svg") {
        const std::string want = ReadFile(fs::path(KICKPOSE_TEST_DATA) / run.golden / f.path);
        ASSERT_FALSE(want.empty()) << "no golden file";
        EXPECT_TRUE(bytes == want) << "the bytes differ from the golden file";
      } else if (f.path == "chart.svg") {
        EXPECT_EQ(bytes, PlotSvg(run.s));
      } else if (ext == ".png") {
        EXPECT_EQ(PngEnd(bytes), f.bytes) << "the listed size is where the PNG's IEND chunk ends";
      }
      for (const uint64_t limit : {uint64_t{0}, uint64_t{1}, f.bytes / 2, f.bytes - 1}) {
        SCOPED_TRACE(limit);
        FailAfter sink;
        sink.limit = limit;
        why = "stale";
        EXPECT_FALSE(FillSetFile(set, f, FailAfterSink(&sink), &why));
        EXPECT_EQ(why, "") << "a refusal is the sink's to explain";
        EXPECT_EQ(sink.refused, 1) << "nothing is offered after the refusal";
        EXPECT_LE(sink.got.size(), limit);
        EXPECT_EQ(sink.got, bytes.substr(0, sink.got.size()));
      }
    }
  }
}

// A long run's files stream: the body pose reaches the sink in blocks as it is made, and a sink
// that refuses early stops it long before the end, whatever the length.
TEST(PoseSet, ALongPoseStreamsAndStopsEarly) {
  SwimSettings s;
  s.ncycles = 100000;  // a body pose of some 36 MB
  const PoseSetFiles set = ListPoseSet(s, &kPoses, {});
  const SetFile& body = set.files[1];
  ASSERT_EQ(body.path, "swim.pz2");
  uint64_t counted = 0;
  std::string why;
  ASSERT_TRUE(FillSetFile(set, body, CountSink(&counted), &why));
  EXPECT_EQ(counted, body.bytes);
  FailAfter sink;
  sink.limit = 1000000;
  EXPECT_FALSE(FillSetFile(set, body, FailAfterSink(&sink), &why));
  // Blocks of 256 KiB reached the sink before the refusal; none was offered after it.
  EXPECT_GE(sink.got.size(), 3u * 256 * 1024);
  EXPECT_LT(sink.calls, 6);
  EXPECT_EQ(sink.refused, 1);
}

std::string Gunzip(const std::string& member) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<error>";
  std::string out(1 << 16, '\0');
  std::string got;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    got.append(out.data(), out.size() - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.avail_in == 0 ? got : "<error>";
}

// With the choices, the poses become NAME.p2z (their thumbnails keep their names), each the gzip of
// exactly its .pz2, and the motion file MAIN.bvh follows the poses; the sizes listed bound what is
// written, and a refusing sink stops each as it stops the others.
TEST(PoseSet, CompressedPosesAndTheMotionFile) {
  const struct {
    const char* golden;
    SwimSettings s;
  } runs[] = {{"default", SwimSettings{}}, {"odd", Odd()}};
  for (const auto& run : runs) {
    const PoseSetFiles set = ListPoseSet(run.s, &kPoses, Pictures(), MotionSettings{},
                                         Choices({OptionalFileId::kBvh, OptionalFileId::kP2z}));
    std::vector<std::string> paths;
    for (const SetFile& f : set.files) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"swim.rsr", "swim.p2z", "swim_lFin.rsr",
                                               "swim_lFin.p2z", "swim_rFin.rsr", "swim_rFin.p2z",
                                               "swim.bvh", "chart.svg", "preview.svg"}));
    for (const SetFile& f : set.files) {
      SCOPED_TRACE(std::string(run.golden) + " " + f.path);
      std::string bytes, why;
      ASSERT_TRUE(FillSetFile(set, f, StringSink(&bytes), &why)) << why;
      EXPECT_LE(bytes.size(), f.bytes);
      const bool packed = f.path.ends_with(".p2z");
      EXPECT_EQ(f.gzip, packed);
      if (packed) {
        const fs::path golden = fs::path(KICKPOSE_TEST_DATA) / run.golden /
                                (f.pose.substr(0, f.pose.size() - 4) + ".pz2");
        const std::string want = ReadFile(golden);
        ASSERT_FALSE(want.empty()) << "no golden file";
        EXPECT_TRUE(Gunzip(bytes) == want) << "gunzip differs from the golden file";
        EXPECT_LT(bytes.size(), want.size() / 3);
        // Without a compressor (the page's list) the file's bytes are the pose's, uncompressed.
        PoseSetFiles plain = set;
        plain.gzip = nullptr;
        std::string raw;
        ASSERT_TRUE(FillSetFile(plain, f, StringSink(&raw), &why));
        EXPECT_TRUE(raw == want);
      } else if (f.path == "swim.bvh") {
        EXPECT_EQ(f.format->role, std::string("motion file"));
        EXPECT_EQ(f.of, SetPose::kMain);
        EXPECT_EQ(bytes.size(), f.bytes);  // exact
        std::string want;
        ASSERT_TRUE(WriteBvh(StringSink(&want), set.settings, set.marks, set.motion));
        EXPECT_EQ(bytes, want);
      }
      for (const uint64_t limit :
           {uint64_t{0}, uint64_t{1}, uint64_t{bytes.size() / 2}, uint64_t{bytes.size() - 1}}) {
        SCOPED_TRACE(limit);
        FailAfter sink;
        sink.limit = limit;
        why = "stale";
        EXPECT_FALSE(FillSetFile(set, f, FailAfterSink(&sink), &why));
        EXPECT_EQ(why, "");
        EXPECT_EQ(sink.refused, 1);
        EXPECT_EQ(sink.got, bytes.substr(0, sink.got.size()));
      }
    }
  }
  // The choices alone leave the golden set as it is; a run of extras alone has no motion file.
  const PoseSetFiles none = ListPoseSet(SwimSettings{}, &kPoses, {});
  EXPECT_EQ(none.files.size(), 6u);
  EXPECT_EQ(ListPoseSet(SwimSettings{}, nullptr, Pictures(), MotionSettings{},
                        Choices({OptionalFileId::kBvh, OptionalFileId::kP2z}))
                .files.size(),
            2u);
}

// ---- The optional files' table against what the front ends show and write.

TEST(OptionalFiles, EachRowIsListedWhereItsPlaceSaysAndFilledByItsFormat) {
  std::set<std::string> flags;
  for (const OptionalFile& o : OptionalFiles()) {
    SCOPED_TRACE(o.flag);
    EXPECT_EQ(&OptionalFileOf(o.id), &o);
    EXPECT_TRUE(flags.insert(o.flag).second) << "a flag of its own";
    SetChoices only;
    Choose(&only, o.id, true);
    EXPECT_TRUE(Chosen(only, o.id));
    const PoseSetFiles set = ListPoseSet(SwimSettings{}, &kPoses, {}, MotionSettings{}, only);
    std::vector<std::string> mine;
    for (const SetFile& f : set.files) {
      if (f.optional == &o) mine.push_back(f.path);
    }
    std::vector<std::string> want;
    switch (o.place) {
      case FilePlace::kBesideEachPose:
      case FilePlace::kInPlaceOfEachPose:
        for (const std::string& pose : kPoses) want.push_back(o.path_for(pose));
        break;
      case FilePlace::kBesideMain:
        want.push_back(o.path_for(kPoses[0]));
        break;
    }
    EXPECT_EQ(mine, want);
    // Six files and this row's: the poses' own are renamed, the others added.
    EXPECT_EQ(set.files.size(), 6 + (o.place == FilePlace::kInPlaceOfEachPose ? 0 : want.size()));
    if (o.place == FilePlace::kBesideMain) {
      // Alone, as the page's download gives it: the same file.
      const PoseSetFiles one = ListOneFile(SwimSettings{}, kPoses[0], MotionSettings{}, o.id);
      ASSERT_EQ(one.files.size(), 1u);
      EXPECT_EQ(one.files[0].path, want[0]);
      std::string a, b, why;
      ASSERT_TRUE(FillSetFile(one, one.files[0], StringSink(&a), &why)) << why;
      const auto in_set = std::find_if(set.files.begin(), set.files.end(),
                                       [&](const SetFile& f) { return f.optional == &o; });
      ASSERT_TRUE(FillSetFile(set, *in_set, StringSink(&b), &why)) << why;
      EXPECT_EQ(a, b);
      EXPECT_EQ(a.size(), one.total);
    }
  }
  EXPECT_FALSE(Chosen(SetChoices{}, OptionalFileId::kBvh));
}

// A row's compressed says what deflate makes of its files: hardly anything for a compressed one
// (the page's zip keeps those as they are), a good deal for the others.
TEST(OptionalFiles, ACompressedRowsFilesDoNotDeflate) {
  for (const OptionalFile& o : OptionalFiles()) {
    SCOPED_TRACE(o.flag);
    if (o.id == OptionalFileId::kPngThumbnails && !kPng) continue;  // no libpng to fill them
    SetChoices only;
    Choose(&only, o.id, true);
    const PoseSetFiles set = ListPoseSet(SwimSettings{}, &kPoses, {}, MotionSettings{}, only);
    for (const SetFile& f : set.files) {
      if (f.optional != &o) continue;
      std::string bytes, why;
      ASSERT_TRUE(FillSetFile(set, f, StringSink(&bytes), &why)) << why;
      std::vector<Bytef> out(compressBound(static_cast<uLong>(bytes.size())));
      uLongf packed = static_cast<uLongf>(out.size());
      ASSERT_EQ(compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uLong>(bytes.size()), 6),
                Z_OK);
      if (o.compressed) {
        EXPECT_GT(packed, bytes.size() * 95 / 100) << f.path;
      } else {
        EXPECT_LT(packed, bytes.size() / 2) << f.path;
      }
    }
  }
}

// A format the set does not link is the front end's, through the one hook; without the hook the
// file is refused by name rather than written empty.
TEST(OptionalFiles, AFormatLentByTheFrontEndFillsItsFiles) {
  struct Loan {
    std::vector<OptionalFileId> asked;
  } loan;
  const LentFormat lent{&loan,
                        [](void* ctx, OptionalFileId id) {
                          static_cast<Loan*>(ctx)->asked.push_back(id);
                          return uint64_t{5};
                        },
                        [](void* ctx, OptionalFileId id, Sink sink, std::string*) {
                          static_cast<Loan*>(ctx)->asked.push_back(id);
                          return SinkWrite(sink, "lent!", 5);
                        }};
  const SetChoices png = Choices({OptionalFileId::kPngThumbnails});
  const PoseSetFiles set = ListPoseSet(SwimSettings{}, &kPoses, {}, MotionSettings{}, png, &lent);
  ASSERT_EQ(set.files.size(), 9u);
  const SetFile& f = set.files[1];
  EXPECT_EQ(f.path, "swim.png");
  std::string bytes, why;
  ASSERT_TRUE(FillSetFile(set, f, StringSink(&bytes), &why)) << why;
  if (kPng) {
    // The set's own libpng: the loan is never asked.
    EXPECT_TRUE(loan.asked.empty());
    EXPECT_EQ(bytes.compare(0, 4, "\x89PNG"), 0);
  } else {
    EXPECT_EQ(bytes, "lent!");
    EXPECT_EQ(f.bytes, 5u);
    EXPECT_EQ(loan.asked.size(), 4u);  // three sizes, one fill
    const PoseSetFiles unlent = ListPoseSet(SwimSettings{}, &kPoses, {}, MotionSettings{}, png);
    EXPECT_FALSE(FillSetFile(unlent, unlent.files[1], StringSink(&bytes), &why));
    EXPECT_EQ(why, "this program cannot write the PNG thumbnail");
  }
}

// The Windows program's "options" menu and its motion dialog's check boxes are in its resource
// script; each is the table's row of the program's offer, at the id the program reads it by.
std::string Unquoted(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return out;
}

TEST(OptionalFiles, TheWindowsMenuAndCheckBoxesAreTheTables) {
  const fs::path resources = fs::path(KICKPOSE_SOURCE) / "resources";
  std::map<std::string, int> ids;
  const std::string defines = ReadFile(fs::path(KICKPOSE_SOURCE) / "app" / "DEFINES.h");
  const std::regex define(R"(#define (\w+) (\d+))");
  for (auto m = std::sregex_iterator(defines.begin(), defines.end(), define);
       m != std::sregex_iterator(); ++m) {
    ids[(*m)[1]] = std::stoi((*m)[2]);
  }
  ASSERT_EQ(ids.count("CM_BVH"), 1u);
  ASSERT_EQ(ids.count("ID_BVH"), 1u);

  const std::string rc = ReadFile(resources / "KICKPOSE.rc");
  const size_t popup = rc.find("POPUP \"&options\"");
  ASSERT_NE(popup, std::string::npos);
  const std::string options = rc.substr(popup, rc.find("\n  END", popup) - popup);
  std::map<int, std::string> menu;
  const std::regex item(R"re(MENUITEM "((?:[^"]|"")*)", (\w+))re");
  for (auto m = std::sregex_iterator(options.begin(), options.end(), item);
       m != std::sregex_iterator(); ++m) {
    ASSERT_EQ(ids.count((*m)[2]), 1u) << (*m)[2];
    menu[ids[(*m)[2]]] = Unquoted((*m)[1]);
  }
  const std::string motion = ReadFile(resources / "MOTION.rc");
  std::map<int, std::string> boxes;
  const std::regex box(R"re(CONTROL "((?:[^"]|"")*)", (\w+), "BUTTON", BS_AUTOCHECKBOX)re");
  for (auto m = std::sregex_iterator(motion.begin(), motion.end(), box);
       m != std::sregex_iterator(); ++m) {
    ASSERT_EQ(ids.count((*m)[2]), 1u) << (*m)[2];
    boxes[ids[(*m)[2]]] = Unquoted((*m)[1]);
  }
  const std::vector<const OptionalFile*> offered = MenuFiles();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(menu.size(), offered.size());
  EXPECT_EQ(boxes.size(), offered.size());
  for (size_t k = 0; k < offered.size(); ++k) {
    SCOPED_TRACE(offered[k]->flag);
    EXPECT_EQ(menu[ids["CM_BVH"] + static_cast<int>(k)], offered[k]->menu);
    EXPECT_EQ(boxes[ids["ID_BVH"] + static_cast<int>(k)], offered[k]->menu);  // its letter too
  }
  EXPECT_EQ(WithoutMnemonic("&a && b"), "a & b");
}

// The settings dialog "BOX1" is kept in the resource script as it stands; its caption, note and
// seven prompts are the settings' table's, in its order, each prompt's field the id after it.
TEST(SettingsTable, TheWindowsSettingsDialogIsTheTables) {
  const std::string defines = ReadFile(fs::path(KICKPOSE_SOURCE) / "app" / "DEFINES.h");
  std::map<std::string, int> ids;
  const std::regex define(R"(#define (\w+) (\d+))");
  for (auto m = std::sregex_iterator(defines.begin(), defines.end(), define);
       m != std::sregex_iterator(); ++m) {
    ids[(*m)[1]] = std::stoi((*m)[2]);
  }
  const std::string rc = ReadFile(fs::path(KICKPOSE_SOURCE) / "resources" / "KICKPOSE.rc");
  const size_t at = rc.find("\nBOX1 DIALOG");
  ASSERT_NE(at, std::string::npos);
  const std::string box = rc.substr(at, rc.find("\nEND", at) - at);
  std::smatch caption;
  ASSERT_TRUE(std::regex_search(box, caption, std::regex(R"re(CAPTION "((?:[^"]|"")*)")re")));
  EXPECT_EQ(Unquoted(caption[1]), kSettingsHeading);
  std::vector<std::string> prompts;
  std::vector<int> prompt_ids, field_ids;
  const std::regex control(R"re(CONTROL "((?:[^"]|"")*)", (\w+), "(STATIC|EDIT)")re");
  for (auto m = std::sregex_iterator(box.begin(), box.end(), control); m != std::sregex_iterator();
       ++m) {
    ASSERT_EQ(ids.count((*m)[2]), 1u) << (*m)[2];
    const int id = ids[(*m)[2]];
    if ((*m)[3] == "EDIT") {
      field_ids.push_back(id);
    } else if ((*m)[2] == "ID_STARTNOTE") {
      EXPECT_EQ(Unquoted((*m)[1]), kSettingsNote);
    } else if ((*m)[2] != "ID_PREVIEWNOTE") {
      prompts.push_back(Unquoted((*m)[1]));
      prompt_ids.push_back(id);
    }
  }
  ASSERT_EQ(prompts.size(), std::size(kSettingPrompts));
  ASSERT_EQ(field_ids.size(), std::size(kSettingPrompts));
  for (size_t i = 0; i < std::size(kSettingPrompts); ++i) {
    EXPECT_EQ(prompts[i], kSettingPrompts[i].prompt);
    EXPECT_EQ(field_ids[i], prompt_ids[i] + 1) << prompts[i];
  }
}

TEST(PoseSet, CompletionMessageGivesTheLength) {
  EXPECT_NE(CompletionMessage(21).find("They are 21 frames long."), std::string::npos);
  EXPECT_NE(CompletionMessage(INT32_MAX).find("They are 2147483647 frames long."),
            std::string::npos);
  EXPECT_NE(CompletionMessage(std::nullopt).find("no keyframes"), std::string::npos);
}

// The choices of the motion file and the compressed poses.
SetChoices Chose(bool bvh, bool p2z) {
  SetChoices c;
  Choose(&c, OptionalFileId::kBvh, bvh);
  Choose(&c, OptionalFileId::kP2z, p2z);
  return c;
}

// The same poses in the other form: the .p2z beside a set of .pz2 poses and the other way round,
// as each form names a pose path, whatever its ending.
TEST(PoseSet, TheOtherFormOfEachPoseIsNamed) {
  const std::string poses[3] = {"a.pz2", "b/l.PZ2", "left.txt"};
  EXPECT_EQ(OtherFormPaths(ListPoseSet(SwimSettings{}, &poses, {})),
            (std::vector<std::string>{"a.p2z", "b/l.p2z", "left.txt.p2z"}));
  EXPECT_EQ(
      OtherFormPaths(ListPoseSet(SwimSettings{}, &poses, {}, MotionSettings{}, Chose(true, true))),
      (std::vector<std::string>{"a.pz2", "b/l.PZ2", "left.txt"}));
  EXPECT_TRUE(OtherFormPaths(ListPoseSet(SwimSettings{}, nullptr, {})).empty());
}

// The default set's message is the one line it always was; anything chosen beyond the seven
// settings is named on a second line, the kick first.
TEST(PoseSet, CompletionMessageNamesWhatIsInEffectBeyondTheDefaults) {
  const std::string first =
      "I have made the movie pose files. They are 21 frames long. When applying them, make sure "
      "that the current animation length is set long enough, counting from the frame that Poser is "
      "looking at when you apply the poses.";
  MotionSettings frog;
  frog.kick = KickStyle::kFrog;
  MotionSettings knee;
  knee.knee = 30;
  MotionSettings smooth;
  smooth.curve = KickCurve::kSmooth;
  const struct {
    MotionSettings motion;
    SetChoices choices;
    const char* second;  // "": none
  } kCases[] = {
      {{}, {}, ""},
      {{}, Chose(true, false), "\nIn effect: flutter kick; with the BVH motion file."},
      {{}, Chose(false, true), "\nIn effect: flutter kick; the poses compressed (.p2z)."},
      {knee, {}, "\nIn effect: flutter kick, knee 30\u00b0."},
      {smooth, {}, "\nIn effect: flutter kick, smooth."},
      {frog, Chose(true, true),
       "\nIn effect: frog kick, knee 90\u00b0, ankle 30\u00b0; with the BVH motion file; the poses "
       "compressed (.p2z)."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(CompletionMessage(21, c.motion, c.choices), first + c.second);
    const std::string none = CompletionMessage(std::nullopt, c.motion, c.choices);
    EXPECT_EQ(none.substr(none.size() - std::strlen(c.second)), c.second);
    EXPECT_EQ(none.find('\n') == std::string::npos, c.second[0] == '\0');
  }
}

}  // namespace
