#include "app/poseset.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "bvh/bvh.h"
#include "gltf/gltf.h"
#include "gz/gz.h"
#include "naming/naming.h"
#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "swim/tracks.h"
#include "thumbnail/thumbnail.h"

namespace {

// Which fin a fin pose's file is.
Side FinSide(const SetFile& f) { return f.of == SetPose::kLeftFin ? Side::kLeft : Side::kRight; }

// ---- The kinds of file, each measured and filled from the set.

const SetFormat kThumbnailFile = {
    "thumbnail", false, [](const PoseSetFiles&, const SetFile&) { return ThumbnailBytes(); },
    [](const PoseSetFiles&, const SetFile&, Sink sink, std::string*) {
      return WriteThumbnailFor(sink);
    }};

const SetFormat kCompanionFile = {
    "companion file", false,
    [](const PoseSetFiles& set, const SetFile&) {
      return set.companion->bytes(set.companion->ctx);
    },
    [](const PoseSetFiles& set, const SetFile&, Sink sink, std::string* why) {
      return set.companion->fill(set.companion->ctx, sink, why);
    }};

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

const SetFormat kMotionFile = {
    "motion file", false,
    [](const PoseSetFiles& set, const SetFile&) {
      return BvhBytes(set.settings, set.marks, set.motion);
    },
    [](const PoseSetFiles& set, const SetFile&, Sink sink, std::string*) {
      return WriteBvh(sink, set.settings, set.marks, set.motion);
    }};

// The glTF file's animation is named after the main pose: its file name without ".pz2".
std::string SwimName(const std::string& main_path) {
  const size_t slash = main_path.find_last_of("/\\");
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  return main_path.substr(from, main_path.size() - 4 - std::min(from, main_path.size() - 4));
}

const SetFormat kGltfFile = {
    "glTF file", false,
    [](const PoseSetFiles& set, const SetFile& f) {
      return GltfBytes(set.settings, set.marks, set.motion, SwimName(f.pose));
    },
    [](const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
      return WriteGltf(sink, set.settings, set.marks, set.motion, SwimName(f.pose), why);
    }};

const SetFormat kExtraFile = {
    "", false,
    [](const PoseSetFiles& set, const SetFile& f) {
      const ExtraFile& x = set.extras[f.extra];
      return x.bytes(x.ctx, set.settings);
    },
    [](const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
      const ExtraFile& x = set.extras[f.extra];
      return x.fill(x.ctx, set.settings, sink, why);
    }};

// The files of each pose, in the set's order, each with its path for the pose's path; false when
// the pose has no such file.
struct PoseEntry {
  const SetFormat* format;
  bool (*path_for)(const PoseSetFiles& set, const std::string& pose, std::string* path);
};

constexpr PoseEntry kPoseEntries[] = {
    // A pose path too short for a thumbnail path lends it its own, refused with the pose's.
    {&kThumbnailFile,
     [](const PoseSetFiles&, const std::string& pose, std::string* path) {
       std::string why;
       if (!ThumbnailPathFor(pose, path, &why)) *path = pose;
       return true;
     }},
    {&kCompanionFile,
     [](const PoseSetFiles& set, const std::string& pose, std::string* path) {
       if (!set.companion) return false;
       *path = set.companion->path_for(set.companion->ctx, pose);
       return true;
     }},
    {&kPoseFile,
     [](const PoseSetFiles& set, const std::string& pose, std::string* path) {
       *path = set.choices.p2z ? CompressedPosePathFor(pose) : pose;
       return true;
     }},
};

}  // namespace

PoseSetFiles ListPoseSet(const SwimSettings& s, const std::string (*poses)[3],
                         const CompanionFile* companion, std::vector<ExtraFile> extras,
                         const MotionSettings& motion, const SetChoices& choices,
                         const SinkFilter* gzip) {
  PoseSetFiles set;
  set.choices = choices;
  set.gzip = gzip;
  set.settings = s;
  set.motion = motion;
  set.marks = MakeCycleMarks(s);
  set.companion = companion;
  set.extras = std::move(extras);
  if (poses) {
    const SetPose which[] = {SetPose::kMain, SetPose::kLeftFin, SetPose::kRightFin};
    for (size_t i = 0; i < std::size(which); ++i) {
      for (const PoseEntry& e : kPoseEntries) {
        SetFile f;
        if (!e.path_for(set, (*poses)[i], &f.path)) continue;
        f.pose = (*poses)[i];
        f.of = which[i];
        f.format = e.format;
        f.gzip = e.format == &kPoseFile && choices.p2z;
        set.files.push_back(std::move(f));
      }
    }
    if (choices.bvh) {
      SetFile f;
      f.path = MotionPathFor((*poses)[0]);
      f.pose = (*poses)[0];
      f.of = SetPose::kMain;
      f.format = &kMotionFile;
      set.files.push_back(std::move(f));
    }
    if (choices.glb) {
      SetFile f;
      f.path = GlbPathFor((*poses)[0]);
      f.pose = (*poses)[0];
      f.of = SetPose::kMain;
      f.format = &kGltfFile;
      set.files.push_back(std::move(f));
    }
  }
  for (size_t i = 0; i < set.extras.size(); ++i) {
    SetFile f;
    f.path = set.extras[i].path;
    f.format = &kExtraFile;
    f.extra = i;
    set.files.push_back(std::move(f));
  }
  for (SetFile& f : set.files) {
    f.bytes = f.format->bytes(set, f);
    if (f.gzip) f.bytes = GzipBound(f.bytes);
    set.total += f.bytes;
  }
  return set;
}

bool FillSetFile(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why) {
  why->clear();
  if (!f.gzip || set.gzip == nullptr) return f.format->fill(set, f, sink, why);
  void* z = set.gzip->start(sink);
  if (z == nullptr) {
    *why = "the compressor could not start (not enough memory)";
    return false;
  }
  if (!f.format->fill(set, f, set.gzip->input(z), why)) {
    set.gzip->abandon(z);
    return false;
  }
  return set.gzip->finish(z);
}

std::string CompletionMessage(std::optional<int32_t> length) {
  if (!length) {
    return "I have made the movie pose files, but they hold no keyframes: these settings leave no "
           "quarter of a swim cycle to animate (more quarters are left off than the cycles have, "
           "or the number of cycles is negative).";
  }
  char text[256];
  std::snprintf(
      text, sizeof text,
      "I have made the movie pose files. They are %d frames long. When applying them, make sure "
      "that the current animation length is set long enough, counting from the frame that Poser is "
      "looking at when you apply the poses.",
      static_cast<int>(*length));
  return text;
}
