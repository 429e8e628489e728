#include "app/makeposes.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "swim/marks.h"
#include "swim/tracks.h"
#include "thumbnail/thumbnail.h"

namespace {

constexpr const char kProgram[] = "kickpose";

bool SamePz2Ending(const char* end4) {
  static const char kEnding[] = ".pz2";
  for (int i = 0; i < 4; ++i) {
    char c = end4[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEnding[i]) return false;
  }
  return true;
}

// Writes one file of the set through write(); on failure warns with the reason and returns false.
template <typename Write>
bool WriteOne(const PoseSetUi& ui, Write&& write) {
  std::string err;
  if (write(&err)) return true;
  const std::string text = "I could not write the file " + err +
                           ".\n\nThe files of this set written before it are complete; it and the files "
                           "after it were not written.";
  ui.show_warning(ui.ctx, text.c_str(), kFileNotWrittenCaption);
  return false;
}

MakeOutcome Run(const PoseSetRecords& r, const PoseSetUi& ui, const CompanionWriter* companion) {
  // 1. Main path.
  if (!ui.ask_save_path(ui.ctx, r.file, "file to write movie pose to?")) return MakeOutcome::kCancelled;

  // 2. Ending check.
  if (!EndsInPz2(r.file)) {
    ui.show_warning(ui.ctx, r.file, "filename should end in \".pz2\"");
    return MakeOutcome::kRefusedPath;
  }
  if (std::strlen(r.file) > kMaxMainPathLength) {
    const std::string text = "The path is too long for the fin pose files beside it: at most " +
                             std::to_string(kMaxMainPathLength) + " characters can be used.\n\n" + r.file;
    ui.show_warning(ui.ctx, text.c_str(), "path too long");
    return MakeOutcome::kRefusedPath;
  }

  // 3. and 4. The fin paths, proposed beside the main one.
  MakeFinDefault(r.file, "_lFin.pz2", r.fileL);
  if (!ui.ask_save_path(ui.ctx, r.fileL, "file to write left fin's movie pose to?")) {
    return MakeOutcome::kCancelled;
  }
  MakeFinDefault(r.file, "_rFin.pz2", r.fileR);
  if (!ui.ask_save_path(ui.ctx, r.fileR, "file to write right fin's movie pose to?")) {
    return MakeOutcome::kCancelled;
  }

  // 5. Settings; refused ones stay as typed, so the next dialog shows them.
  SwimSettings& s = *r.settings;
  if (!ui.run_settings_dialog(ui.ctx, &s)) return MakeOutcome::kCancelled;
  std::string err;
  if (!CheckSettings(s, &err)) {
    err += ".\n\nNo file was written.";
    ui.show_warning(ui.ctx, err.c_str(), kSettingsRefusedCaption);
    return MakeOutcome::kRefusedSettings;
  }

  // 6. Derivation.
  NormalizeAngles(&s);
  const CycleMarks marks = MakeCycleMarks(s);

  // 7. The six files, each complete before the next is begun: for each pose, its thumbnail first.
  auto thumbnail = [&](const char* pose) {
    return WriteOne(ui, [&](std::string* e) { return WriteThumbnailFor(pose, e); }) &&
           (!companion || WriteOne(ui, [&](std::string* e) { return companion->write(companion->ctx, pose, e); }));
  };
  const bool written =
      thumbnail(r.file) && WriteOne(ui, [&](std::string* e) { return WriteBodyPose(r.file, s, marks, e); }) &&
      thumbnail(r.fileL) &&
      WriteOne(ui, [&](std::string* e) { return WriteFinPose(r.fileL, Side::kLeft, s, marks, e); }) &&
      thumbnail(r.fileR) &&
      WriteOne(ui, [&](std::string* e) { return WriteFinPose(r.fileR, Side::kRight, s, marks, e); });
  if (!written) return MakeOutcome::kWriteFailed;

  // 8. Completion message.
  const std::string text = CompletionMessage(AnimationLength(s, marks));
  ui.show_message(ui.ctx, text.c_str(), kProgram);
  return MakeOutcome::kMade;
}

}  // namespace

bool EndsInPz2(const char* path) {
  const size_t len = std::strlen(path);
  return len >= 5 && SamePz2Ending(path + len - 4);
}

void MakeFinDefault(const char* file, const char* suffix, char* out) {
  const size_t len = std::strlen(file);
  std::memcpy(out, file, len - 4);
  std::strcpy(out + len - 4, suffix);
}

std::string CompletionMessage(std::optional<int32_t> length) {
  if (!length) {
    return "I have made the movie pose files, but they hold no keyframes: these settings leave no "
           "quarter of a swim cycle to animate (more quarters are left off than the cycles have, or "
           "the number of cycles is negative).";
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "I have made the movie pose files. They are %d frames long. When applying them, make sure "
                "that the current animation length is set long enough, counting from the frame that Poser "
                "is looking at when you apply the poses.",
                static_cast<int>(*length));
  return text;
}

MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui, const CompanionWriter* companion) {
  const MakeOutcome outcome = Run(r, ui, companion);
  ui.repaint_help(ui.ctx);  // 9. on every way out
  return outcome;
}
