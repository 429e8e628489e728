/*
 * Lists the files of a run as plain data first, then streams each into a sink on request. Each
 * kind of file is a pair of functions, one to measure and one to fill, and every listed file
 * points at its pair. ListPoseSet and ListOneFile choose the files, give them their paths and add
 * up the sizes; FillSetFile later runs a file's fill, through a gzip filter where needed. The
 * optional files are rows of one constant table indexed by id, which the listing, the menu and the
 * messages all walk, so its order shows in each of them.
 */
#include "app/poseset.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "bvh/bvh.h"
#include "gltf/gltf.h"
#include "gz/gz.h"  // GzipBound, and kGzipFilter where zlib is linked
#include "naming/naming.h"
#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "swim/tracks.h"
#include "thumbnail/diver.h"
#include "thumbnail/thumbnail.h"
#if KICKPOSE_SET_PNG
#include "png/png_thumbnail.h"
#endif

namespace {

// Which fin a fin pose's file is.
Side FinSide(const SetFile& f) { return f.of == SetPose::kLeftFin ? Side::kLeft : Side::kRight; }

// ---- The kinds of file, each measured and filled from the set.

const SetFormat kThumbnailFile = {
    "thumbnail", false, [](const PoseSetFiles&, const SetFile&) { return ThumbnailBytes(); },
    [](const PoseSetFiles&, const SetFile&, Sink sink, std::string*) {
      return WriteThumbnailFor(sink);
    }};

// Both functions branch on f.of in the same way, so the size measured is that of the file written.
// Whatever is not kMain counts as a fin, and FinSide takes whatever is not kLeftFin as the right
// one, so a file with this format must carry one of the three poses.
const SetFormat kPoseFile = {
    "pose file", true,
    [](const PoseSetFiles& set, const SetFile& f) {
      return f.of == SetPose::kMain ? BodyPoseBytes(set.settings, set.marks, set.motion)
                                    : FinPoseBytes(FinSide(f), set.settings, set.marks, set.motion);
    },
    [](const PoseSetFiles& set, const SetFile& f, Sink sink, std::string*) {
      return f.of == SetPose::kMain
                 ? WriteBodyPose(sink, set.settings, set.marks, set.motion)
                 : WriteFinPose(sink, FinSide(f), set.settings, set.marks, set.motion);
    }};

const SetFormat kExtraFile = {
    "", false,
    [](const PoseSetFiles& set, const SetFile& f) {
      // An index, not a pointer, ties the file to its extra, so it still holds after the set is
      // moved or copied. Its default 0 in other files means nothing.
      const ExtraFile& x = set.extras[f.extra];
      return x.bytes(x.ctx, set.settings);
    },
    [](const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
      const ExtraFile& x = set.extras[f.extra];
      return x.fill(x.ctx, set.settings, sink, why);
    }};

// The PNG thumbnail: libpng's where it is linked, else the front end's (the page draws its own).
#if KICKPOSE_SET_PNG
constexpr SetFormat kPngFormat = {
    "PNG thumbnail", false, [](const PoseSetFiles&, const SetFile&) { return PngThumbnailBytes(); },
    [](const PoseSetFiles&, const SetFile&, Sink sink, std::string* why) {
      return WritePngThumbnail(sink, why);
    }};
#else
// A format this build does not link, from the front end's loan; refused without one.
uint64_t LentBytes(const PoseSetFiles& set, const SetFile& f) {
  // Without a loan the file counts as 0 bytes in the total, and FillLent refuses it later.
  // f.optional must be set, as it is for each file listed from a table row.
  return set.lent ? set.lent->bytes(set.lent->ctx, f.optional->id) : 0;
}

bool FillLent(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
  // The refusal needs its own words in *why, since an empty *why on failure means that the sink
  // refused bytes.
  if (set.lent) return set.lent->fill(set.lent->ctx, f.optional->id, sink, why);
  *why = std::string("this program cannot write the ") + f.format->role;
  return false;
}

constexpr SetFormat kPngFormat = {"PNG thumbnail", false, LentBytes, FillLent};
#endif

// The glTF file's animation is named after the main pose: its file name without ".pz2".
std::string SwimName(const std::string& main_path) {
  const size_t slash = main_path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? main_path : main_path.substr(slash + 1);
  // Drops the last four characters whatever they are: "kick.pz2" gives "kick". A name of four or
  // fewer stays whole, so ".pz2" does not become an empty name.
  return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

// ---- The optional files: one row each, in the order of their ids.
//
// A new one is its format's module (in poseset's USES), its id in OptionalFileId and its row here;
// every front end then offers it (the console's flag and help, the page's "Also" box and download).
// Offered by the Windows program too (a menu text), it takes an item at CM_BVH + k in
// resources/KICKPOSE.rc and a check box at ID_BVH + k in resources/MOTION.rc, which the resource
// test asks for.

constexpr OptionalFile kOptionalFiles[] = {
    {OptionalFileId::kPngThumbnails, "png-thumbnails",
     "also write each thumbnail as a PNG beside its pose file (MAIN.png, MAIN_lFin.png, "
     "MAIN_rFin.png), for newer Poser versions",
     nullptr, nullptr, nullptr, FilePlace::kBesideEachPose, PngPathFor, kPngFormat,
     "with PNG thumbnails", true},
    {OptionalFileId::kBvh,
     "bvh",
     "also write the motion as BVH, MAIN.bvh (for Blender, DAZ Studio, games)",
     "&BVH motion (Blender, DAZ Studio, games)",
     "BVH motion (Blender, DAZ Studio, games)",
     "Download BVH",
     FilePlace::kBesideMain,
     MotionPathFor,
     {"motion file", false,
      [](const PoseSetFiles& set, const SetFile&) {
        return BvhBytes(set.settings, set.marks, set.motion);
      },
      [](const PoseSetFiles& set, const SetFile&, Sink sink, std::string*) {
        return WriteBvh(sink, set.settings, set.marks, set.motion);
      }},
     "with the BVH motion file",
     false},
    {OptionalFileId::kP2z,
     "p2z",
     "write the three poses gzip-compressed, as .p2z in place of .pz2 (the thumbnails keep their "
     "names)",
     "com&pressed poses (.p2z)",
     "compressed poses (.p2z)",
     nullptr,
     FilePlace::kInPlaceOfEachPose,
     CompressedPosePathFor,
     {"pose file", true, nullptr, nullptr},
     "the poses compressed (.p2z)",
     true},
    {OptionalFileId::kGlb,
     "glb",
     "also write the diver and the swim as glTF 2.0 binary, MAIN.glb (for game engines, three.js, "
     "Blender)",
     "&glTF 2.0 diver and swim (game engines, three.js)",
     "glTF 2.0 diver and swim (game engines, three.js)",
     "Download glTF",
     FilePlace::kBesideMain,
     GlbPathFor,
     {"glTF file", false,
      [](const PoseSetFiles& set, const SetFile& f) {
        // Measuring and filling are given the same name and frame limit, so that both describe the
        // same file; change them together.
        return GltfBytes(set.settings, set.marks, set.motion, SwimName(f.pose),
                         set.motion_frames_at_most);
      },
      [](const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
        return WriteGltf(sink, set.settings, set.marks, set.motion, SwimName(f.pose), why,
                         set.motion_frames_at_most);
      }},
     "with the glTF 2.0 file"},
};

// OptionalFileOf indexes the table by id without a search, so a row out of place must stop the
// build.
static_assert(
    [] {
      for (size_t i = 0; i < std::size(kOptionalFiles); ++i) {
        if (static_cast<size_t>(kOptionalFiles[i].id) != i) return false;
      }
      return std::size(kOptionalFiles) <= 32;  // a bit each in SetChoices
    }(),
    "each optional file's row is at its id");

// The thumbnail's path for a pose; a pose path too short for one lends it its own, refused with
// the pose's.
std::string ThumbnailPath(const std::string& pose) {
  std::string path, why;
  if (!ThumbnailPathFor(pose, &path, &why)) path = pose;
  return path;
}

SetFile PoseSetFile(const std::string& path, const std::string& pose, SetPose of,
                    const SetFormat* format) {
  // The size stays 0 until Measure runs; the optional row and the gzip flag are the caller's to
  // set.
  SetFile f;
  f.path = path;
  f.pose = pose;
  f.of = of;
  f.format = format;
  return f;
}

// The chosen optional files beside the main pose, after the poses.
void ListBesideMain(PoseSetFiles* set, const std::string& main) {
  for (const OptionalFile& o : kOptionalFiles) {
    if (o.place != FilePlace::kBesideMain || !Chosen(set->choices, o.id)) continue;
    // The format is pointed to inside the constant table, not copied, so the pointer outlives any
    // set.
    SetFile f = PoseSetFile(o.path_for(main), main, SetPose::kMain, &o.format);
    f.optional = &o;
    set->files.push_back(std::move(f));
  }
}

// Adds to the total without resetting it, so it runs once for a set, after the last file is
// listed.
void Measure(PoseSetFiles* set) {
  for (SetFile& f : set->files) {
    f.bytes = f.format->bytes(*set, f);
    // The compressed size is unknown until the bytes are made, so the bound takes its place, also
    // where set.gzip is null and the caller compresses.
    if (f.gzip) f.bytes = GzipBound(f.bytes);
    set->total += f.bytes;
  }
}

PoseSetFiles EmptySet(const SwimSettings& s, const MotionSettings& motion,
                      const SetChoices& choices, const LentFormat* lent) {
  PoseSetFiles set;
  set.choices = choices;
  set.lent = lent;
#if KICKPOSE_SET_GZIP
  set.gzip = &kGzipFilter;
#endif
  set.settings = s;
  set.motion = motion;
  set.marks = MakeCycleMarks(s);
  return set;
}

}  // namespace

bool Chosen(const SetChoices& choices, OptionalFileId id) {
  // The shift binds before the mask. With on = 6 (binary 110), kBvh (1) gives 6 >> 1 = 3, whose
  // low bit is 1: chosen; kGlb (3) gives 0: not chosen.
  return (choices.on >> static_cast<uint32_t>(id) & 1) != 0;
}

void Choose(SetChoices* choices, OptionalFileId id, bool on) {
  // kP2z (2) gives bit 4: on ORs it in, off masks it out, and the other choices stay as they were.
  const uint32_t bit = uint32_t{1} << static_cast<uint32_t>(id);
  choices->on = on ? choices->on | bit : choices->on & ~bit;
}

std::span<const OptionalFile> OptionalFiles() { return kOptionalFiles; }

std::span<const uint8_t> ThumbnailPicture() { return DiverPicture(); }

// Counts the whole motion; motion_frames_at_most does not shorten it.
int64_t MotionFrames(const PoseSetFiles& set) {
  return BvhFrameCount(set.settings, set.marks, set.motion);
}

const OptionalFile& OptionalFileOf(OptionalFileId id) {
  const auto i = static_cast<size_t>(id);
  // An id beyond the table gives the first row, so the reference is valid for any value.
  return i < std::size(kOptionalFiles) ? kOptionalFiles[i] : kOptionalFiles[0];
}

std::vector<const OptionalFile*> MenuFiles() {
  std::vector<const OptionalFile*> out;
  for (const OptionalFile& o : kOptionalFiles) {
    // A position here is not an id: the PNG row has no menu text, so kBvh (id 1) comes at 0, kP2z
    // at 1 and kGlb at 2.
    if (o.menu) out.push_back(&o);
  }
  return out;
}

std::string WithoutMnemonic(const char* menu) {
  std::string out;
  // A single '&' is dropped and a double one becomes one: "com&pressed" gives "compressed", "A &&
  // B" gives "A & B". Looking at c[1] stays within the string, as at the last character it is the
  // terminator.
  for (const char* c = menu; *c; ++c) {
    if (*c != '&' || c[1] == '&') out += *c;
    if (*c == '&' && c[1] == '&') ++c;
  }
  return out;
}

PoseSetFiles ListPoseSet(const SwimSettings& s, const std::string (*poses)[3],
                         std::vector<ExtraFile> extras, const MotionSettings& motion,
                         const SetChoices& choices, const LentFormat* lent) {
  PoseSetFiles set = EmptySet(s, motion, choices, lent);
  set.extras = std::move(extras);
  if (poses) {
    const OptionalFile* renaming = nullptr;
    for (const OptionalFile& o : kOptionalFiles) {
      // At most one row can rename the poses; were several chosen, the last in the table would
      // win.
      if (o.place == FilePlace::kInPlaceOfEachPose && Chosen(choices, o.id)) renaming = &o;
    }
    const SetPose which[] = {SetPose::kMain, SetPose::kLeftFin, SetPose::kRightFin};
    for (size_t i = 0; i < std::size(which); ++i) {
      const std::string& pose = (*poses)[i];
      // The thumbnail's path comes from the pose's own name, not the renamed one, so it stays the
      // same when the poses are compressed.
      set.files.push_back(PoseSetFile(ThumbnailPath(pose), pose, which[i], &kThumbnailFile));
      for (const OptionalFile& o : kOptionalFiles) {
        if (o.place != FilePlace::kBesideEachPose || !Chosen(choices, o.id)) continue;
        SetFile f = PoseSetFile(o.path_for(pose), pose, which[i], &o.format);
        f.optional = &o;
        set.files.push_back(std::move(f));
      }
      // A renamed pose is still filled by kPoseFile; the renaming row's own format has null
      // functions and must not be called. f.pose keeps the uncompressed name, which OtherFormPaths
      // builds on.
      SetFile f =
          PoseSetFile(renaming ? renaming->path_for(pose) : pose, pose, which[i], &kPoseFile);
      f.optional = renaming;
      f.gzip = renaming != nullptr;
      set.files.push_back(std::move(f));
    }
    ListBesideMain(&set, (*poses)[0]);
  }
  // Stands outside the test of poses, so a set without poses can still hold extras.
  for (size_t i = 0; i < set.extras.size(); ++i) {
    SetFile f;
    f.path = set.extras[i].path;
    f.format = &kExtraFile;
    f.extra = i;
    set.files.push_back(std::move(f));
  }
  Measure(&set);
  return set;
}

PoseSetFiles ListOneFile(const SwimSettings& s, const std::string& main,
                         const MotionSettings& motion, OptionalFileId id, const LentFormat* lent,
                         int64_t frames_at_most) {
  SetChoices only;
  // With this one choice ListBesideMain adds a single file. An id whose place is not kBesideMain
  // leaves the list empty and the total 0.
  Choose(&only, id, true);
  PoseSetFiles set = EmptySet(s, motion, only, lent);
  // Must be set before Measure, which passes the limit on to the glTF file's size.
  set.motion_frames_at_most = frames_at_most;
  ListBesideMain(&set, main);
  Measure(&set);
  return set;
}

bool FillSetFile(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
  // Cleared first, so that no earlier reason is left in *why when the sink is what failed.
  why->clear();
  if (!f.gzip || set.gzip == nullptr) return f.format->fill(set, f, sink, why);
  // The format writes into the filter's input and the filter writes into sink. Once started, z is
  // ended by exactly one call, abandon after a failed fill or finish after a good one.
  void* z = set.gzip->start(sink);
  if (z == nullptr) {
    *why = "the compressor could not start (not enough memory)";
    return false;
  }
  if (!f.format->fill(set, f, set.gzip->input(z), why)) {
    set.gzip->abandon(z);
    return false;
  }
  // finish can still fail after the format has written everything, so its result decides.
  return set.gzip->finish(z);
}

std::vector<std::string> OtherFormPaths(const PoseSetFiles& set) {
  std::vector<std::string> paths;
  for (const SetFile& f : set.files) {
    if (!f.format->is_pose) continue;
    std::vector<std::string> forms = {f.pose};
    for (const OptionalFile& o : kOptionalFiles) {
      // Takes the renaming rows whether chosen or not. A set that writes NAME.p2z thus reports
      // NAME.pz2, and one that writes NAME.pz2 reports NAME.p2z.
      if (o.place == FilePlace::kInPlaceOfEachPose) forms.push_back(o.path_for(f.pose));
    }
    for (std::string& other : forms) {
      if (other != f.path) paths.push_back(std::move(other));
    }
  }
  return paths;
}

std::string SetInEffect(const MotionSettings& m, const SetChoices& c) {
  std::string text = MotionCaption(m);
  for (const OptionalFile& o : kOptionalFiles) {
    if (Chosen(c, o.id)) text += std::string("; ") + o.in_effect;
  }
  return text;
}

std::string CompletionMessage(std::optional<int32_t> length, const MotionSettings& m,
                              const SetChoices& c) {
  std::string second;
  // One difference from the defaults, in the motion or the choices, is enough for the second line;
  // otherwise it stays empty and adds nothing.
  if (m != MotionSettings{} || c != SetChoices{})
    second = "\nIn effect: " + SetInEffect(m, c) + ".";
  // No length at all is a different case from a length of 0, which would go on to the ordinary
  // message.
  if (!length) {
    return "I have made the movie pose files, but they hold no keyframes: these settings leave no "
           "quarter of a swim cycle to animate (more quarters are left off than the cycles have, "
           "or the number of cycles is negative)." +
           second;
  }
  // The fixed text and the longest 32-bit number come to under 230 characters. The second line,
  // whose length varies, is joined afterwards as a string and needs no room here.
  char text[256];
  std::snprintf(
      text, sizeof text,
      "I have made the movie pose files. They are %d frames long. When applying them, make sure "
      "that the current animation length is set long enough, counting from the frame that Poser is "
      "looking at when you apply the poses.",
      static_cast<int>(*length));
  return text + second;
}
