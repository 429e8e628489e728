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
#include <span>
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

/// A file a front end adds after the pose files, such as a chart of the run.
struct ExtraFile {
  std::string path;
  void* ctx;
  /// Its size for the normalised settings (bytes), exact or a close upper bound.
  uint64_t (*bytes)(void* ctx, const SwimSettings& s);
  /// Writes it for the normalised settings into sink; false as SetFormat::fill.
  bool (*fill)(void* ctx, const SwimSettings& s, Sink sink, std::string* why);
};

/// The set's optional files, each the user's choice; a value is its row in OptionalFiles().
enum class OptionalFileId : uint8_t {
  kPngThumbnails,  ///< a PNG of the thumbnail beside each pose file
  kBvh,            ///< the motion file beside the main pose
  kP2z,            ///< the poses gzip-compressed, NAME.p2z in place of NAME.pz2
  kGlb,            ///< the glTF file (the diver and the swim) beside the main pose
};

/// Which optional files a run writes beyond the poses and their thumbnails: bit 1 << id of each.
struct SetChoices {
  uint32_t on = 0;
  friend bool operator==(const SetChoices&, const SetChoices&) = default;
};

/// True when choices holds the optional file id.
bool Chosen(const SetChoices& choices, OptionalFileId id);

/// Sets or clears the optional file id in *choices.
void Choose(SetChoices* choices, OptionalFileId id, bool on);

/// The one hook through which a front end lends the set a format its build does not link (the
/// page's PNG thumbnails, drawn by the browser): an optional file's size and its bytes.
struct LentFormat {
  void* ctx;
  /// The size of one file of the optional file id (bytes).
  uint64_t (*bytes)(void* ctx, OptionalFileId id);
  /// Writes one file of id into sink; false as SetFormat::fill.
  bool (*fill)(void* ctx, OptionalFileId id, Sink sink, std::string* why);
};

/// The thumbnails' picture, for a front end that lends their PNG (the page draws it on a canvas):
/// square, red, green, blue bytes for each pixel, rows top first, each row from the left.
std::span<const uint8_t> ThumbnailPicture();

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

/// Where an optional file goes in the set.
enum class FilePlace : uint8_t {
  kBesideEachPose,     ///< one beside each pose file, right after that pose's thumbnail
  kBesideMain,         ///< one beside the main pose, after the poses
  kInPlaceOfEachPose,  ///< the pose files themselves, gzip-compressed, under path_for's names
};

/// One optional file of the set: what each front end shows of it, where it goes and what fills it.
/// A new one is its format's module and one row of the table (poseset.cc).
struct OptionalFile {
  OptionalFileId id;
  const char* flag;  ///< "bvh": the console's --bvh, the page's name of the choice
  const char* help;  ///< what the console's help says of it, after its flag
  /// The Windows "options" menu item and the motion dialog's check box, '&' before its mnemonic,
  /// which is the same in both and no other item of either has; null: the Windows program does
  /// not offer it.
  const char* menu;
  const char* label;     ///< the page's "Also" box; null: the page's set always holds it
  const char* download;  ///< the page's button that gives this file alone; null: none
  FilePlace place;
  std::string (*path_for)(const std::string& pose);  ///< its path for a pose's (the main one's)
  SetFormat format;  ///< what fills it; fill null: the pose's own format, compressed
  /// How a message names it once chosen: "with the BVH motion file" (SetInEffect).
  const char* in_effect;
  /// Its bytes are compressed already (a PNG, a gzip): a zip keeps them as they are, as deflate
  /// would only make them larger.
  bool compressed = false;
};

/// The optional files in the order of their ids: the order of the help, the menu and the page.
std::span<const OptionalFile> OptionalFiles();

/// The row of an optional file.
const OptionalFile& OptionalFileOf(OptionalFileId id);

/// The optional files the Windows program offers (those with a menu text), in the table's order:
/// the k-th is its "options" menu's item CM_BVH + k and its motion dialog's check box ID_BVH + k.
std::vector<const OptionalFile*> MenuFiles();

/// The text of a menu item without its mnemonic's '&' ("&BVH motion" -> "BVH motion").
std::string WithoutMnemonic(const char* menu);

/// One file of the set.
struct SetFile {
  std::string path;  ///< where it goes, as the run's paths give it
  /// The path of the pose file it belongs to (its own for a pose file); "" for an extra.
  std::string pose;
  SetPose of = SetPose::kNone;        ///< the pose it belongs to
  const SetFormat* format = nullptr;  ///< what it is and what fills it
  uint64_t bytes = 0;  ///< its size: exact, but for a long run's chart or a .p2z an upper bound
  size_t extra = 0;    ///< for an extra, its place in PoseSetFiles::extras
  /// for an optional file, its row (a pose of kInPlaceOfEachPose: the row that renames it)
  const OptionalFile* optional = nullptr;
  bool gzip = false;  ///< it holds the gzip of its format's bytes (a .p2z pose)
};

/// The files of a set and what they are made from.
struct PoseSetFiles {
  SwimSettings settings;  ///< checked and normalised
  CycleMarks marks;       ///< of settings
  MotionSettings motion;  ///< the kick the poses make (checked)
  std::vector<ExtraFile> extras;
  std::vector<SetFile> files;        ///< in the set's order
  uint64_t total = 0;                ///< the bytes of all the files
  SetChoices choices;                ///< the optional files
  const LentFormat* lent = nullptr;  ///< the front end's formats; null: none
  /// Compresses the files whose gzip is set: the set's own where zlib is linked; null: FillSetFile
  /// gives their bytes uncompressed and the caller compresses them (the page, with its zip
  /// library).
  const SinkFilter* gzip = nullptr;
  /// The glTF file's animation cut after its first frames (the page's 3D view plays no more);
  /// the whole animation by default.
  int64_t motion_frames_at_most = INT64_MAX;
};

/// Lists the set for the settings s (which must pass CheckSettings and be normalised): for each of
/// the pose paths main, left fin and right fin (none when poses is null) its thumbnail, the chosen
/// optional files beside each pose, and the pose file (named and compressed by a chosen
/// kInPlaceOfEachPose row); then the chosen optional files beside the main pose (with poses);
/// then the extras; each kind in the table's order.  A pose path too short to name a thumbnail
/// lends the thumbnail its own path, so that the path checks refuse it as the pose's.  The poses
/// make the kick of motion; lent: the front end's formats.
PoseSetFiles ListPoseSet(const SwimSettings& s, const std::string (*poses)[3],
                         std::vector<ExtraFile> extras,
                         const MotionSettings& motion = MotionSettings{},
                         const SetChoices& choices = {}, const LentFormat* lent = nullptr);

/// One optional file alone (a kBesideMain one, such as the page's "Download BVH"), for the
/// settings s (as for ListPoseSet) and the main pose path main; a glTF file's animation cut after
/// its first frames_at_most frames.
PoseSetFiles ListOneFile(const SwimSettings& s, const std::string& main,
                         const MotionSettings& motion, OptionalFileId id,
                         const LentFormat* lent = nullptr, int64_t frames_at_most = INT64_MAX);

/// The frames the set's motion files hold: the animation's length, or 1 (frame 0 alone) when the
/// set has no frame.
int64_t MotionFrames(const PoseSetFiles& set);

/// Writes the file f of set into sink, streaming, compressed when f.gzip and set.gzip are set.
/// False when the sink refused bytes (*why then left empty: the sink's owner knows why) or the
/// format or the compressor failed (its reason in *why).
bool FillSetFile(const PoseSetFiles& set, const SetFile& f, Sink sink, std::string* why);

/// The paths of the set's poses in their other forms: for each pose file, the pose's own path and
/// the path each kInPlaceOfEachPose row gives it (NAME.pz2, NAME.p2z), but the one the set writes.
/// A set leaves such files as they are; the front ends name those that are there.
std::vector<std::string> OtherFormPaths(const PoseSetFiles& set);

/// The kick and the files of a set in a few words, for captions and messages: the motion's caption
/// (MotionCaption), then the in_effect of each optional file chosen, in the table's order: "frog
/// kick, knee 90°; with the BVH motion file; the poses compressed (.p2z)".
std::string SetInEffect(const MotionSettings& m, const SetChoices& c);

/// The completion message for an animation of length frames, or for one without any key.  A set
/// made with more than the seven settings (another kick or motion setting, an optional file
/// chosen) has a second line saying so: "In effect: " and SetInEffect; the default set's message
/// is the one line.
std::string CompletionMessage(std::optional<int32_t> length, const MotionSettings& m = {},
                              const SetChoices& c = {});
