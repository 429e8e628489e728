#include "app/makeposes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "swim/marks.h"
#include "swim/tracks.h"
#include "thumbnail/thumbnail.h"

namespace {

constexpr const char kProgram[] = "kickpose";

// One file of the set: its path, its size, and how it is written into the set, each given ctx (a
// PoseJob or an ExtraJob, which outlive the writing).
struct Target {
  std::string path;
  std::string pose;  // the pose file it belongs to (itself for a pose file); "" for an extra
  const void* ctx = nullptr;
  uint64_t (*size)(const void* ctx) = nullptr;  // its size (bytes), asked for once the paths pass
  bool (*write)(const void* ctx, FileSet* set, std::string* err) = nullptr;
  TargetInfo info;
  uint64_t bytes = 0;  // size(ctx), filled by WriteTargets
};

// A target of the set, written from ctx.
Target TargetOf(std::string path, std::string pose, const void* ctx,
                uint64_t (*size)(const void* ctx),
                bool (*write)(const void* ctx, FileSet* set, std::string* err)) {
  Target t;
  t.path = std::move(path);
  t.pose = std::move(pose);
  t.ctx = ctx;
  t.size = size;
  t.write = write;
  return t;
}

// What the three files of one pose (its thumbnail, its companion and the pose file) are written
// from.
struct PoseJob {
  const char* path;
  bool body;  // the body pose; else the fin pose of side
  Side side;
  const SwimSettings* s;
  const CycleMarks* marks;
  const CompanionWriter* companion;  // null: none
};

// What an extra file is written from.
struct ExtraJob {
  const ExtraFile* file;
  const SwimSettings* s;
};

const PoseJob& AsPose(const void* ctx) { return *static_cast<const PoseJob*>(ctx); }
const ExtraJob& AsExtra(const void* ctx) { return *static_cast<const ExtraJob*>(ctx); }

uint64_t ThumbnailSize(const void*) { return uint64_t{ThumbnailImage().size()}; }
bool WriteThumbnail(const void* ctx, FileSet* set, std::string* err) {
  return WriteThumbnailFor(AsPose(ctx).path, err, set);
}

uint64_t CompanionSize(const void* ctx) {
  const CompanionWriter* c = AsPose(ctx).companion;
  return c->bytes(c->ctx);
}
bool WriteCompanion(const void* ctx, FileSet* set, std::string* err) {
  const CompanionWriter* c = AsPose(ctx).companion;
  return c->write(c->ctx, AsPose(ctx).path, set, err);
}

uint64_t PoseSize(const void* ctx) {
  const PoseJob& j = AsPose(ctx);
  return j.body ? BodyPoseBytes(*j.s, *j.marks) : FinPoseBytes(j.side, *j.s, *j.marks);
}
bool WritePose(const void* ctx, FileSet* set, std::string* err) {
  const PoseJob& j = AsPose(ctx);
  return j.body ? WriteBodyPose(j.path, *j.s, *j.marks, err, set)
                : WriteFinPose(j.path, j.side, *j.s, *j.marks, err, set);
}

uint64_t ExtraSize(const void* ctx) {
  const ExtraJob& j = AsExtra(ctx);
  return j.file->bytes(j.file->ctx, *j.s);
}
bool WriteExtra(const void* ctx, FileSet* set, std::string* err) {
  const ExtraJob& j = AsExtra(ctx);
  return j.file->write(j.file->ctx, j.file->path, *j.s, set, err);
}

// "12,345,678"
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "12,345,678 bytes (about 12.3 MB)"
std::string SizeText(uint64_t bytes) {
  std::string text = Grouped(bytes) + " bytes";
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int u = -1;
  while (v >= 1000 && u < 3) {
    v /= 1000;
    ++u;
  }
  if (u >= 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (about %.1f %s)", v, units[u]);
    text += buf;
  }
  return text;
}

// Why a path of the set names no usable file; "" when it is usable.
std::string Unusable(const Target& t) {
  if (t.path.empty()) return "the path is empty";
  if (EndsInSeparator(t.path)) return "the path ends in a folder separator, so it names no file";
  if (t.path == t.pose && t.path.size() - FolderLength(t.path) <= 3) {
    return "the file name is too short to name its thumbnail beside it: it needs more than three "
           "characters";
  }
  if (t.info.is_folder) return "a folder stands there";
  if (t.info.read_only) return "the file is read-only; make it writable, or choose another name";
  return "";
}

// Checks every path of the set before anything is written; false, after a warning naming the path
// or the two paths, when one is unusable or two name the same file.
bool CheckTargets(const PoseSetUi& ui, std::vector<Target>* targets) {
  for (Target& t : *targets) {
    std::string why;
    if (!t.path.empty() && !InspectTarget(t.path, &t.info, &why)) {
      const std::string text = "I cannot write the file " + why + ".\n\nNo file was written.";
      ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
      return false;
    }
    why = Unusable(t);
    if (!why.empty()) {
      const std::string text =
          "I cannot write the file " + t.path + ": " + why + ".\n\nNo file was written.";
      ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
      return false;
    }
  }
  // Pose files first, so that two poses on one file are named as such rather than by their
  // thumbnails.
  for (const bool poses_only : {true, false}) {
    for (size_t i = 0; i < targets->size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const Target& a = (*targets)[j];
        const Target& b = (*targets)[i];
        if (poses_only && (a.path != a.pose || b.path != b.pose)) continue;
        if (!SameTarget(a.info, b.info)) continue;
        const std::string text =
            "Two files of the set would be the same file:\n\n" + a.path + "\n" + b.path +
            "\n"
            "\n"
            "The later one would replace the earlier.  Give each file its own name.  No file was "
            "written.";
        ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
        return false;
      }
    }
  }
  return true;
}

// Refuses, after a warning, a set larger than the free space of a folder it goes to.  Each file is
// counted in whole 4 KiB blocks, as most file systems store it.
bool CheckRoom(const PoseSetUi& ui, const std::vector<Target>& targets) {
  std::vector<std::pair<std::string, uint64_t>> folders;  // folder, bytes needed there
  for (const Target& t : targets) {
    const uint64_t blocks = (t.bytes + 4095) / 4096 * 4096;
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&](const auto& f) { return f.first == t.info.folder; });
    if (it == folders.end()) {
      folders.emplace_back(t.info.folder, blocks);
    } else {
      it->second += blocks;
    }
  }
  for (const auto& [folder, need] : folders) {
    uint64_t free = 0;
    // a folder that is not there: the write says so
    if (!FreeBytes(folder, &free, nullptr)) continue;
    if (need <= free) continue;
    const std::string text = "The files of this set would take " + SizeText(need) + " in " +
                             folder + ", but only " + SizeText(free) +
                             " are free there.\n\nNo file was written.";
    ui.show_warning(ui.ctx, text.c_str(), kNoRoomCaption);
    return false;
  }
  return true;
}

struct Progress {
  const PoseSetUi* ui;
  uint64_t total;
};

// The extras of a front end as targets of the set, for the normalised settings s; *jobs holds what
// they are written from, and must outlive the targets.
void AddExtras(const std::vector<ExtraFile>& extras, const SwimSettings& s,
               std::vector<ExtraJob>* jobs, std::vector<Target>* targets) {
  jobs->clear();
  for (const ExtraFile& x : extras) jobs->push_back({&x, &s});
  for (const ExtraJob& j : *jobs)
    targets->push_back(TargetOf(j.file->path, "", &j, ExtraSize, WriteExtra));
}

// Every path checked, the size compared with the room and, for a very large set, the user asked;
// then every file complete as a temporary file first, and all renamed into place, in front_set
// (null: a set of the command's own).
MakeOutcome WriteTargets(const PoseSetUi& ui, std::vector<Target>* targets, FileSet* front_set) {
  if (!CheckTargets(ui, targets)) return MakeOutcome::kRefusedTargets;

  // Room and size.
  uint64_t total = 0;
  for (Target& t : *targets) total += (t.bytes = t.size(t.ctx));
  if (!CheckRoom(ui, *targets)) return MakeOutcome::kNoRoom;
  if (total > kLargeSetBytes && ui.ask_yes_no) {
    const std::string text =
        "These settings make a set of " + SizeText(total) +
        ", which takes a while to write and much room on the disk.\n\nDo you want to write it?";
    if (!ui.ask_yes_no(ui.ctx, text.c_str(), kLargeSetCaption)) return MakeOutcome::kCancelled;
  }

  // The temporaries in the set's order, then the renames.
  FileSet own;
  FileSet* set = front_set ? front_set : &own;
  Progress progress{&ui, total};
  if (ui.progress) {
    set->progress_ctx = &progress;
    set->progress = [](void* ctx, uint64_t written) {
      const Progress* p = static_cast<const Progress*>(ctx);
      p->ui->progress(p->ui->ctx, written, p->total, false);
    };
    ui.progress(ui.ctx, 0, total, false);
  }
  std::string why;
  bool written = true;
  for (const Target& t : *targets) {
    if (!(written = t.write(t.ctx, set, &why))) break;
  }
  const uint64_t done = set->written;  // the set is emptied below
  std::string failure;
  if (!written) {
    FileSetAbort(set);
    failure = "I could not write the file " + why + ".\n\nNo file of the set was replaced.";
  } else if (!FileSetCommit(set, &why)) {
    written = false;
    failure = "I could not put the new files in place: " + why + ".";
  }
  set->progress = nullptr;
  set->progress_ctx = nullptr;
  if (ui.progress) ui.progress(ui.ctx, written ? total : done, total, true);
  if (!written) {
    ui.show_warning(ui.ctx, failure.c_str(), kFileNotWrittenCaption);
    return MakeOutcome::kWriteFailed;
  }
  return MakeOutcome::kMade;
}

MakeOutcome Run(const PoseSetRecords& r, const PoseSetUi& ui, const FrontEndFiles* files) {
  // 1. Main path.
  if (!ui.ask_save_path(ui.ctx, r.file, "file to write movie pose to?"))
    return MakeOutcome::kCancelled;

  // 2. Ending check.
  if (!EndsInPz2(r.file)) {
    ui.show_warning(ui.ctx, r.file, "filename should end in \".pz2\"");
    return MakeOutcome::kRefusedPath;
  }
  if (std::strlen(r.file) > kMaxMainPathLength) {
    const std::string text = "The path is too long for the fin pose files beside it: at most " +
                             std::to_string(kMaxMainPathLength) + " characters can be used.\n\n" +
                             r.file;
    ui.show_warning(ui.ctx, text.c_str(), "path too long");
    return MakeOutcome::kRefusedPath;
  }

  // 3. and 4. The fin paths, proposed beside the main one.
  MakeFinDefault(r.file, kLeftFinSuffix, r.fileL);
  if (!ui.ask_save_path(ui.ctx, r.fileL, "file to write left fin's movie pose to?")) {
    return MakeOutcome::kCancelled;
  }
  MakeFinDefault(r.file, kRightFinSuffix, r.fileR);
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

  // 7. The set in its order: for each pose, its thumbnail, its companion, then the pose file; then
  // the front end's extra files.
  const CompanionWriter* companion = files ? files->companion : nullptr;
  const PoseJob poses[] = {{r.file, true, Side::kLeft, &s, &marks, companion},
                           {r.fileL, false, Side::kLeft, &s, &marks, companion},
                           {r.fileR, false, Side::kRight, &s, &marks, companion}};
  std::vector<Target> targets;
  for (const PoseJob& job : poses) {
    std::string rsr, why;
    // A pose path too short for a thumbnail path is refused below, as the pose path.
    if (!ThumbnailPathFor(job.path, &rsr, &why)) rsr = job.path;
    targets.push_back(TargetOf(rsr, job.path, &job, ThumbnailSize, WriteThumbnail));
    if (companion) {
      targets.push_back(TargetOf(companion->path_for(companion->ctx, job.path), job.path, &job,
                                 CompanionSize, WriteCompanion));
    }
    targets.push_back(TargetOf(job.path, job.path, &job, PoseSize, WritePose));
  }
  std::vector<ExtraJob> extra_jobs;
  if (files) AddExtras(files->extras, s, &extra_jobs, &targets);

  // 8. and 9. Checked, then written as one set.
  const MakeOutcome outcome = WriteTargets(ui, &targets, files ? files->set : nullptr);
  if (outcome != MakeOutcome::kMade) return outcome;

  // 10. Completion message.
  const std::string text = CompletionMessage(AnimationLength(s, marks));
  ui.show_message(ui.ctx, text.c_str(), kProgram);
  return MakeOutcome::kMade;
}

}  // namespace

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

MakeOutcome MakeExtraFiles(const std::vector<ExtraFile>& extras, const SwimSettings& s,
                           const PoseSetUi& ui, FileSet* set) {
  std::vector<ExtraJob> jobs;
  std::vector<Target> targets;
  AddExtras(extras, s, &jobs, &targets);
  return WriteTargets(ui, &targets, set);
}

MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui, const FrontEndFiles* files) {
  const MakeOutcome outcome = Run(r, ui, files);
  ui.repaint_help(ui.ctx);  // on every way out
  return outcome;
}
