// The names of a pose set's files: the fin poses proposed beside the main pose, the thumbnail and
// the PNG beside each pose file, the limits on the length of their paths, and the names that every
// system the set goes to takes as they are: no device name of Windows, none that equals another
// once the case of its letters is set aside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Size of each path buffer of the front ends and the make command: at most 511 bytes and a
/// terminating zero byte.
constexpr size_t kPathBufferSize = 512;

/// What replaces a main path's ".pz2" in the left fin's pose proposed beside it.
constexpr const char kLeftFinSuffix[] = "_lFin.pz2";
/// ... and in the right fin's.
constexpr const char kRightFinSuffix[] = "_rFin.pz2";

/// How much longer a fin pose proposed beside a main path is (bytes): "_lFin.pz2" for ".pz2".
constexpr size_t kFinPathExtra = sizeof kLeftFinSuffix - sizeof ".pz2";
static_assert(sizeof kRightFinSuffix == sizeof kLeftFinSuffix);

/// The longest main path (bytes): a fin default is kFinPathExtra longer and must fit its buffer.
constexpr size_t kMaxMainPathLength = kPathBufferSize - 1 - kFinPathExtra;

/// The longest path the Windows save dialog returns, in UTF-16 units: the classic Windows path
/// limit (MAX_PATH, 260, with its terminating zero), which the system's own dialog keeps to.
constexpr size_t kMaxDialogPath = 259;

/// The longest main path the Windows program takes, in UTF-16 units: its fin defaults must still
/// fit the dialog.
constexpr size_t kMaxDialogMainPath = kMaxDialogPath - kFinPathExtra;
static_assert(kMaxDialogMainPath <= kMaxMainPathLength);

/// Size of each path buffer of the Windows program (bytes): the longest path its save dialog
/// returns, kMaxDialogPath UTF-16 units, written as UTF-8 (at most three bytes a unit, four for the
/// two of a surrogate pair), and a terminating zero byte.  Its limits are counted in UTF-16 units,
/// as Windows counts them.
constexpr size_t kWidePathBufferSize = 3 * kMaxDialogPath + 1;

/// True when path is at least five bytes long and ends in ".pz2", letters compared without regard
/// to case.
bool EndsInPz2(const char* path);

/// Writes into out (kPathBufferSize bytes, or as many as the buffer file came from) the path file
/// with its last four characters replaced by suffix (kLeftFinSuffix or kRightFinSuffix); file must
/// pass EndsInPz2 and be at most that buffer's size less 1 + kFinPathExtra long.
void MakeFinDefault(const char* file, const char* suffix, char* out);

/// The thumbnail path of a pose path: the same path with its last three characters replaced by
/// "rsr" (no dot looked for; everything before them, case included, kept), so "swim.PZ2" gives
/// "swim.rsr". False, with a message in *err, for a pose path shorter than three characters.
bool ThumbnailPathFor(const std::string& pose_path, std::string* rsr, std::string* err);

/// The PNG path of a pose path: its extension (from the last dot of the file name, a dot that
/// begins the file name not counted) replaced by ".png", or ".png" appended when it has none.
std::string PngPathFor(const std::string& pose_path);

/// The motion file's path of a main pose path (which passes EndsInPz2): its ".pz2" replaced by
/// ".bvh", the name before it kept as it is ("swim.PZ2" gives "swim.bvh").
std::string MotionPathFor(const std::string& main_path);

/// The glTF file's path of a main pose path (which passes EndsInPz2): its ".pz2" replaced by ".glb"
/// ("swim.PZ2" gives "swim.glb").
std::string GlbPathFor(const std::string& main_path);

/// The compressed pose file's path of a pose path: a final ".pz2" (any case) replaced by ".p2z",
/// or ".p2z" appended to a path without that ending.
std::string CompressedPosePathFor(const std::string& pose_path);

/// The simple case folding of code point c (the common and simple mappings of Unicode's
/// CaseFolding.txt): the character that stands for c where names are compared without regard to
/// case, as Windows and macOS compare them; c itself when it has none.
char32_t SimpleCaseFold(char32_t c);

/// name (UTF-8) with each character replaced by its SimpleCaseFold; a byte that is not valid
/// UTF-8 is kept as it is.
std::string FoldCase(std::string_view name);

/// True when the names a and b (UTF-8) are one name on Windows and macOS, which compare letters
/// without regard to case: equal once FoldCase is applied to each.
bool SameNameAnyCase(std::string_view a, std::string_view b);

/// True when name (one file or folder name, UTF-8, no folder separator) is one that Windows keeps
/// for a device in every folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, or COM or LPT with
/// a superscript 1, 2 or 3, in any case, alone or followed by an extension ("nul.pz2",
/// "Aux.tar.gz"), and with the spaces and dots Windows leaves off the end of a name ("CON. ") or
/// of the part before the extension ("con .txt").
bool IsWindowsDeviceName(std::string_view name);
