// The files of a pose set: which files a run writes and in which order, the format that fills each
// and how large each is, for the settings and the paths of the run; and the completion message.
//
// It knows no file and no file system: the make command gives each listed file a temporary file of
// the set as its sink and commits the set; the page gives each a buffer of its zip.  A format
// streams into its sink, so a set of gigabytes is never held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sink/sink.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// Captions of the warnings every front end that makes a set shows.
constexpr const char kSettingsRefusedCaption[] = "these settings cannot be used";
constexpr const char kFileNotWrittenCaption[] = "a file could not be written";
constexpr const char kPathsRefusedCaption[] = "these files cannot be written";
constexpr const char kNoRoomCaption[] = "not enough room";

/// A file a front end writes beside each pose file, right after that pose's thumbnail (the
/// console's PNG thumbnails).
struct CompanionFile {
  void* ctx;
  /// The companion's path for pose_path.
  std::string (*path_for)(void* ctx, const std::string& pose_path);
  /// The size of one companion file (bytes).
  uint64_t (*bytes)(void* ctx);
  /// Writes one companion file into sink; false when the sink refused bytes (*why left empty:
  /// the sink's owner knows why) or the format failed (its reason in *why).
  bool (*fill)(void* ctx, Sink sink, std::string* why);
};

/// A file a front end adds after the pose files, such as a chart of the run.
struct ExtraFile {
  std::string path;
  void* ctx;
  /// Its size for the normalised settings (bytes), exact or a close upper bound.
  uint64_t (*bytes)(void* ctx, const SwimSettings& s);
  /// Writes it for the normalised settings into sink; false as CompanionFile::fill.
  bool (*fill)(void* ctx, const SwimSettings& s, Sink sink, std::string* why);
};

/// What a run writes beyond the poses and their thumbnails.
struct SetChoices {
  bool bvh = false;  ///< also the motion file, the main pose's path with ".bvh" for ".pz2"
  bool p2z = false;  ///< the three poses gzip-compressed, as NAME.p2z in place of NAME.pz2
  bool glb = false;  ///< also the glTF file, the main pose's path with ".glb" for ".pz2"
};

/// The three poses of a set, in the set's order.
enum class SetPose : int8_t { kNone = -1, kMain = 0, kLeftFin = 1, kRightFin = 2 };

struct PoseSetFiles;
struct SetFile;

/// One kind of file of the set: what it is called in the messages, and how it is measured and
/// filled.  The kinds are a table in poseset.cc: a new format of the set is one entry there, and
/// its place in the list of each pose's files or the run's.
struct SetFormat {
  /// What it is to its pose, as the messages name it ("pose file", "thumbnail"); "" for an extra.
  const char* role;
  bool is_pose;  ///< the pose file itself
  /// Its size (bytes).
  uint64_t (*bytes)(const PoseSetFiles& set, const SetFile& f);
  /// Writes it into sink; false when the sink refused bytes (*why left empty: the sink's owner
  /// knows why) or the format failed (its reason in *why).
  bool (*fill)(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why);
};

/// One file of the set.
struct SetFile {
  std::string path;  ///< where it goes, as the run's paths give it
  /// The path of the pose file it belongs to (its own for a pose file); "" for an extra.
  std::string pose;
  SetPose of = SetPose::kNone;        ///< the pose it belongs to
  const SetFormat* format = nullptr;  ///< what it is and what fills it
  uint64_t bytes = 0;  ///< its size: exact, but for a long run's chart or a .p2z an upper bound
  size_t extra = 0;    ///< for an extra, its place in PoseSetFiles::extras
  bool gzip = false;   ///< it holds the gzip of its format's bytes (a .p2z pose)
};

/// The files of a set and what they are made from.
struct PoseSetFiles {
  SwimSettings settings;                     ///< checked and normalised
  CycleMarks marks;                          ///< of settings
  MotionSettings motion;                     ///< the kick the poses make (checked)
  const CompanionFile* companion = nullptr;  ///< null: none
  std::vector<ExtraFile> extras;
  std::vector<SetFile> files;  ///< in the set's order
  uint64_t total = 0;          ///< the bytes of all the files
  SetChoices choices;          ///< the motion file, the compressed poses
  /// Compresses the files whose gzip is set; null: FillSetFile gives their bytes uncompressed and
  /// the caller compresses them (the page, with its zip library).
  const SinkFilter* gzip = nullptr;
};

/// Lists the set for the settings s (which must pass CheckSettings and be normalised): for each of
/// the pose paths main, left fin and right fin (none when poses is null) its thumbnail, its
/// companion and the pose file (NAME.p2z with choices.p2z), then the motion file (with
/// choices.bvh and poses), the glTF file (with choices.glb and poses), then the extras, in that
/// order.  A pose path too short to name a thumbnail lends the thumbnail its own path, so that the
/// path checks refuse it as the pose's. The poses make the kick of motion.  gzip: the compressor of
/// the .p2z poses, as PoseSetFiles::gzip.
PoseSetFiles ListPoseSet(const SwimSettings& s, const std::string (*poses)[3],
                         const CompanionFile* companion, std::vector<ExtraFile> extras,
                         const MotionSettings& motion = MotionSettings{},
                         const SetChoices& choices = {}, const SinkFilter* gzip = nullptr);

/// Writes the file f of set into sink, streaming, compressed when f.gzip and set.gzip are set.
/// False when the sink refused bytes (*why then left empty: the sink's owner knows why) or the
/// format or the compressor failed (its reason in *why).
bool FillSetFile(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why);

/// The completion message for an animation of length frames, or for one without any key.
std::string CompletionMessage(std::optional<int32_t> length);
