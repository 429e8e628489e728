#include "app/makeposes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileio/targets.h"
#include "naming/naming.h"
#include "swim/tracks.h"

namespace {

constexpr const char kProgram[] = "kickpose";

// One file of the set, and what the system makes of its path.
struct Target {
  const SetFile* file;
  TargetInfo info;
};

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

// Why the path of the pose f belongs to, as typed, names no usable pose; "" when it does.  Every
// file of the pose is refused for it, whatever its form (a .p2z pose too), as each of their paths
// is made from the pose's: a fin path "B/r" would put its thumbnail at "rsr", outside B.
std::string PoseUnusable(const SetFile& f) {
  if (f.of == SetPose::kNone) return "";
  if (f.pose.empty()) return "the path is empty";
  if (EndsInSeparator(f.pose)) return "the path ends in a folder separator, so it names no file";
  if (f.pose.size() - FolderLength(f.pose) <= 3) {
    return "the file name is too short to name its thumbnail beside it: it needs more than three "
           "characters";
  }
  return "";
}

// The path a refusal of t names: its own, but for a name Windows keeps for a device, which is one
// for a pose and its thumbnail alike (CON.pz2 and CON.rsr), for a folder that can take no new
// file, the pose's and its thumbnail's alike, and for a pose path that is itself refused: the
// pose's, as the user typed it.
const std::string& Named(const Target& t) {
  const bool as_pose =
      t.info.device_name || !t.info.folder_problem.empty() || !PoseUnusable(*t.file).empty();
  return as_pose && !t.file->pose.empty() ? t.file->pose : t.file->path;
}

// Why a path of the set names no usable file; "" when it is usable.
std::string Unusable(const Target& t) {
  const std::string& path = t.file->path;
  if (std::string pose = PoseUnusable(*t.file); !pose.empty()) return pose;
  if (path.empty()) return "the path is empty";
  if (EndsInSeparator(path)) return "the path ends in a folder separator, so it names no file";
  if (t.info.device_name) {
    const std::string& named = Named(t);
    return "Windows keeps the name " + named.substr(FolderLength(named)) +
           " for a device, in every folder; choose another name";
  }
  if (t.info.untrusted_link) return kUntrustedLink;
  if (t.info.link_refused) return kLinkRefused;
  if (t.info.is_folder) return "a folder stands there";
  if (t.info.special) {
    return "a device, a FIFO or a socket stands there, and only a regular file is replaced; choose "
           "another name";
  }
  if (!t.info.folder_problem.empty()) return t.info.folder_problem;
  if (t.info.read_only && !t.info.owner.empty()) {
    return "the file belongs to " + t.info.owner +
           ", and you may not write it; choose another name";
  }
  if (t.info.read_only) return "the file is read-only; make it writable, or choose another name";
  return "";
}

// What f is to the set, as a refusal names it beside its path: " (the main pose's thumbnail)".
std::string WhatItIs(const SetFile& f) {
  static const char* const kPoses[] = {"the main pose", "the left fin pose", "the right fin pose"};
  if (f.of == SetPose::kNone) return " (a file written with the set)";
  const std::string pose = kPoses[static_cast<int>(f.of)];
  return " (" + (f.format->is_pose ? pose + " file" : pose + "'s " + f.format->role) + ")";
}

// Checks every path of the set before anything is written; false, after a warning naming the path
// or the two paths, when one is unusable or two name the same file.
bool CheckTargets(const PoseSetUi& ui, std::vector<Target>* targets, OwnedFile* probe) {
  for (Target& t : *targets) {
    std::string why;
    const std::string& path = t.file->path;
    if (!path.empty() && !InspectTarget(path, &t.info, &why)) {
      const std::string text = "I cannot write the file " + why + ".\n\nNo file was written.";
      ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
      return false;
    }
    why = Unusable(t);
    if (!why.empty()) {
      const std::string text =
          "I cannot write the file " + Named(t) + ": " + why + ".\n\nNo file was written.";
      ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
      return false;
    }
  }
  // Whether each folder tells names apart by case, probed once per folder (by its identity): on
  // FAT, exFAT and most Windows and macOS volumes SWIM.PZ2 is swim.pz2.
  for (size_t i = 0; i < targets->size(); ++i) {
    TargetInfo& info = (*targets)[i].info;
    if (info.folder_index == 0) continue;  // not there: the write says so
    size_t j = 0;
    while (j < i && ((*targets)[j].info.folder_volume != info.folder_volume ||
                     (*targets)[j].info.folder_index != info.folder_index)) {
      ++j;
    }
    std::string why;
    if (j < i) {
      info.folds_case = (*targets)[j].info.folds_case;
    } else if (!FoldsCase(info.folder, &info.folds_case, &why, probe) && probe->made) {
      // The probe stands, and this run may not leave it unnamed.
      const std::string text = "I cannot check the folder " + info.folder +
                               ": the small file made there to learn whether it tells names "
                               "apart by case stays, as " +
                               why + ".\n\nNo file of the set was written.";
      ui.show_warning(ui.ctx, text.c_str(), kFileNotWrittenCaption);
      return false;
    } else if (!why.empty()) {
      info.folds_case = false;  // a folder this user may not write: the write says so
    }
  }
  // Pose files first, so that two poses on one file are named as such rather than by their
  // thumbnails.
  for (const bool poses_only : {true, false}) {
    for (size_t i = 0; i < targets->size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const SetFile& a = *(*targets)[j].file;
        const SetFile& b = *(*targets)[i].file;
        const bool a_pose = a.format->is_pose, b_pose = b.format->is_pose;
        if (poses_only && (!a_pose || !b_pose)) continue;
        if (!SameTarget((*targets)[j].info, (*targets)[i].info)) continue;
        if (a.pose == b.pose && a_pose != b_pose) {
          const char* role = (a_pose ? b : a).format->role;
          const std::string text =
              "I cannot write the file " + a.pose + ": the pose file and its " + role +
              " would be one file, as the " + role +
              " takes the pose file's name with another ending.  Give the pose file another "
              "ending.\n\nNo file was written.";
          ui.show_warning(ui.ctx, text.c_str(), kPathsRefusedCaption);
          return false;
        }
        // One path given twice is told apart by what each file is.
        const bool spelled_alike = a.path == b.path;
        const std::string text =
            "Two files of the set would be the same file:\n\n" + a.path +
            (spelled_alike ? WhatItIs(a) : "") + "\n" + b.path +
            (spelled_alike ? WhatItIs(b) : "") +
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

// Refuses, after a warning, a set larger than the free space of a file system it goes to: the
// files of all its folders there are counted together.  Each file is counted in whole 4 KiB blocks,
// as most file systems store it.  A free space that cannot be read is said, and not held against
// the set.
bool CheckRoom(const PoseSetUi& ui, const std::vector<Target>& targets) {
  struct Room {
    uint64_t volume;                   // the file system's device; 0 where the folder is not known
    std::vector<std::string> folders;  // the set's folders on it
    uint64_t need = 0;                 // bytes
  };
  std::vector<Room> rooms;
  for (const Target& t : targets) {
    const bool known = t.info.folder_index != 0;
    auto it = std::find_if(rooms.begin(), rooms.end(), [&](const Room& r) {
      return known ? r.volume == t.info.folder_volume : r.folders[0] == t.info.folder;
    });
    if (it == rooms.end()) it = rooms.insert(it, Room{known ? t.info.folder_volume : 0, {}});
    if (std::find(it->folders.begin(), it->folders.end(), t.info.folder) == it->folders.end())
      it->folders.push_back(t.info.folder);
    it->need += (t.file->bytes + 4095) / 4096 * 4096;
  }
  for (const Room& r : rooms) {
    uint64_t free = 0;
    std::string why;
    if (!FreeBytes(r.folders[0], &free, &why)) {
      if (r.volume == 0) continue;  // a folder that is not there: the write says so
      const std::string text = "I cannot tell how much room is free for the set: " + why +
                               ".\n\nThe set is written all the same; if the room runs out, no "
                               "file of the set is replaced.";
      ui.show_warning(ui.ctx, text.c_str(), kRoomUnknownCaption);
      continue;
    }
    if (r.need <= free) continue;
    std::string where;
    for (const std::string& f : r.folders) where += (where.empty() ? "" : ", ") + f;
    where += r.folders.size() > 1 ? ", which share one file system," : ",";
    const std::string text = "The files of this set would take " + SizeText(r.need) + " in " +
                             where + " but only " + SizeText(free) +
                             " are free there.\n\nNo file was written.";
    ui.show_warning(ui.ctx, text.c_str(), kNoRoomCaption);
    return false;
  }
  return true;
}

// The files of the set that stand there already although no question has named them: its poses in
// another form (.p2z) and the optional files beside the main pose (the motion file); a pose path
// typed was asked about as it was chosen, and a thumbnail or a PNG goes with its pose.
std::vector<std::string> ReplacedUnasked(const std::vector<Target>& targets) {
  std::vector<std::string> paths;
  for (const Target& t : targets) {
    const SetFile& f = *t.file;
    const bool own_name = f.optional && (f.optional->place == FilePlace::kBesideMain ||
                                         f.optional->place == FilePlace::kInPlaceOfEachPose);
    if (t.info.exists && own_name && f.path != f.pose) paths.push_back(f.path);
  }
  return paths;
}

// The same poses in the other form (NAME.pz2 for a set of NAME.p2z, and the other way round) that
// stand beside the set's: the set leaves them as they are, so the question and the message name
// them.
std::vector<std::string> OtherForms(const PoseSetFiles& files, const std::vector<Target>& targets) {
  std::vector<std::string> paths;
  for (const std::string& other : OtherFormPaths(files)) {
    TargetInfo info;
    if (!InspectTarget(other, &info, nullptr) || !info.exists || info.is_folder) continue;
    const bool in_set = std::any_of(targets.begin(), targets.end(),
                                    [&](const Target& u) { return SameTarget(u.info, info); });
    if (!in_set) paths.push_back(other);
  }
  return paths;
}

std::string Lines(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += "\n" + p;
  return text;
}

// Asks, where the set replaces files that no question named or leaves the same poses in the other
// form beside it, whether to write it; true to go on (also when there is nothing to ask about, or
// the front end asks nothing).
bool AskAboutTheOldSet(const PoseSetUi& ui, const std::vector<std::string>& replaced,
                       const std::vector<std::string>& others) {
  if ((replaced.empty() && others.empty()) || !ui.ask_yes_no) return true;
  std::string text;
  if (!replaced.empty())
    text += "These files are there already, and the new set replaces them:\n" + Lines(replaced);
  if (!others.empty()) {
    text += std::string(text.empty() ? "" : "\n\n") +
            "The same poses in the other form are there too; the new set leaves them as they "
            "are:\n" +
            Lines(others);
  }
  text += "\n\nDo you want to write the set?";
  return ui.ask_yes_no(ui.ctx, text.c_str(), kReplaceCaption) != 0;
}

// What went wrong after the new set was in place, as a warning; nothing when after is empty.
void WarnAfter(const PoseSetUi& ui, const std::string& after) {
  if (after.empty()) return;
  const std::string text = "The new files are in place, but:\n\n" + after + ".";
  ui.show_warning(ui.ctx, text.c_str(), kAfterSetCaption);
}

struct Progress {
  const PoseSetUi* ui;
  uint64_t total;
};

// How fileio ends a failure that replaced no file and left no file behind.
constexpr const char kNothingReplaced[] = "; no file of the set was replaced";

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// FileSetCommit, with *cancelled set when the set's keep_waiting said to stop waiting (the user
// cancelled the wait for another run's lock).
bool CommitUnlessCancelled(FileSet* set, std::string* why, std::string* after, bool* cancelled) {
  struct Keep {
    bool (*keep)(void* ctx);
    void* ctx;
    bool* cancelled;
  } keep{set->keep_waiting, set->keep_waiting_ctx, cancelled};
  if (keep.keep) {
    set->keep_waiting_ctx = &keep;
    set->keep_waiting = [](void* ctx) {
      Keep* k = static_cast<Keep*>(ctx);
      const bool go_on = k->keep(k->ctx);
      if (!go_on) *k->cancelled = true;
      return go_on;
    };
  }
  const bool ok = FileSetCommit(set, why, after);
  set->keep_waiting = keep.keep;
  set->keep_waiting_ctx = keep.ctx;
  return ok;
}

// Writes f of the set into *out, a new temporary file of fs, and starts its flush to the disk;
// false, with "PATH: REASON" in *err, when it could not be written.
bool WriteMember(const PoseSetFiles& set, const SetFile& f, FileSet* fs, OutFile* out,
                 std::string* err) {
  if (f.gzip && set.gzip == nullptr) {
    *err = f.path + ": no compressor was given for a compressed pose";
    return false;
  }
  if (!OutFileOpen(out, f.path, err, fs)) return false;
  std::string why;
  if (!FillSetFile(set, f, OutFileSink(out), &why)) {
    *err = !out->error.empty() ? out->error : f.path + ": " + why;
    return false;
  }
  OutFileStartFlush(out);
  return true;
}

// The files of the set: every path checked, the size compared with the room and, for a very large
// set, the user asked; then every file complete as a temporary file first, and all renamed into
// place, in front_set (null: a set of the command's own).  kMadeWithWarning, with what went wrong
// after the set was in place in *after.  *others: the same poses in the other form, left beside
// the set.
MakeOutcome WriteSet(const PoseSetUi& ui, const PoseSetFiles& files, FileSet* front_set,
                     std::string* after, std::vector<std::string>* others) {
  std::vector<Target> targets;
  for (const SetFile& f : files.files) targets.push_back(Target{&f, {}});
  FileSet own;
  FileSet* set = front_set ? front_set : &own;
  if (!CheckTargets(ui, &targets, &set->probe)) {
    // A case probe that stands is a file this run could not remove, not bad input.
    return set->probe.made ? MakeOutcome::kWriteFailed : MakeOutcome::kRefusedTargets;
  }
  *others = OtherForms(files, targets);
  if (!AskAboutTheOldSet(ui, ReplacedUnasked(targets), *others)) return MakeOutcome::kCancelled;

  // Room and size.
  const uint64_t total = files.total;
  if (!CheckRoom(ui, targets)) return MakeOutcome::kNoRoom;
  if (total > kLargeSetBytes && ui.ask_yes_no) {
    const std::string text =
        "These settings make a set of " + SizeText(total) +
        ", which takes a while to write and much room on the disk.\n\nDo you want to write it?";
    if (!ui.ask_yes_no(ui.ctx, text.c_str(), kLargeSetCaption)) return MakeOutcome::kCancelled;
  }

  // The temporaries in the set's order, then the renames.
  Progress progress{&ui, total};
  if (ui.progress) {
    set->progress_ctx = &progress;
    set->progress = [](void* ctx, uint64_t written) {
      const Progress* p = static_cast<const Progress*>(ctx);
      p->ui->progress(p->ui->ctx, written, p->total, false);
    };
    ui.progress(ui.ctx, 0, total, false);
  }
  // The folder waited for last, for the message when the user cancels the wait.
  struct Waiting {
    const PoseSetUi* ui;
    std::string folder;
  } waiting{&ui, {}};
  std::string& waited = waiting.folder;
  set->waiting_ctx = &waiting;
  set->waiting = [](void* ctx, const std::string& folder) {
    Waiting* w = static_cast<Waiting*>(ctx);
    w->folder = folder;
    if (!w->ui->notice) return;
    const std::string text = "waiting for another kickpose run to finish writing into " + folder;
    w->ui->notice(w->ui->ctx, text.c_str());
  };
  bool cancelled = false;
  // Every file is written first, each handed to the disk as soon as it is complete, and only then
  // is each flushed and closed in turn: the disk takes the files together, and the flushes that
  // follow the first find their bytes on the way or there already.
  std::string why;
  bool written = true;
  std::vector<std::unique_ptr<OutFile>> outs;
  outs.reserve(files.files.size());
  for (const SetFile& f : files.files) {
    outs.push_back(std::make_unique<OutFile>());
    if (!(written = WriteMember(files, f, set, outs.back().get(), &why))) break;
  }
  for (size_t i = 0; written && i < outs.size(); ++i) written = OutFileCommit(outs[i].get(), &why);
  for (const std::unique_ptr<OutFile>& out : outs) OutFileAbort(out.get());  // the unfinished ones
  const uint64_t done = set->written;  // the set is emptied below
  std::string failure;
  if (!written) {
    std::string left;
    FileSetAbort(set, &left);
    failure = "I could not write the file " + why + ".\n\nNo file of the set was replaced.";
    if (!left.empty()) failure += "\n\nThese files could not be removed: " + left + ".";
  } else if (!CommitUnlessCancelled(set, &why, after, &cancelled)) {
    written = false;
    failure = "I could not put the new files in place: " + why + ".";
  }
  set->progress = nullptr;
  set->progress_ctx = nullptr;
  set->waiting = nullptr;
  set->waiting_ctx = nullptr;
  if (ui.progress) ui.progress(ui.ctx, written ? total : done, total, true);
  if (!written && cancelled && EndsWith(why, kNothingReplaced)) {
    // Nothing failed: the user stopped the wait, and the temporaries are gone.
    const std::string text =
        "The make was cancelled while it waited for another kickpose run to "
        "finish writing into " +
        waited +
        ".\n\nNothing was changed: no file of the set was written "
        "or replaced.";
    ui.show_message(ui.ctx, text.c_str(), kMakeCancelledCaption);
    return MakeOutcome::kCancelled;
  }
  if (!written) {
    ui.show_warning(ui.ctx, failure.c_str(), kFileNotWrittenCaption);
    return MakeOutcome::kWriteFailed;
  }
  return after->empty() ? MakeOutcome::kMade : MakeOutcome::kMadeWithWarning;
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
  const size_t longest = r.buffer_size - 1 - kFinPathExtra;  // the fin defaults must fit
  if (std::strlen(r.file) > longest) {
    const std::string text = "The path is too long for the fin pose files beside it: at most " +
                             std::to_string(longest) + " characters can be used.\n\n" + r.file;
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
  static const MotionSettings kDefaultMotion;
  const MotionSettings& motion = r.motion ? *r.motion : kDefaultMotion;
  if (!CheckSettings(s, &err) || !CheckMotion(motion, &err)) {
    err += ".\n\nNo file was written.";
    ui.show_warning(ui.ctx, err.c_str(), kSettingsRefusedCaption);
    return MakeOutcome::kRefusedSettings;
  }

  // 6. Derivation: the angles normalised; the list of the set derives the marks.
  NormalizeAngles(&s);

  // 7. The set in its order: for each pose, its thumbnail, the optional files beside it, then the
  // pose file; then the optional files beside the main pose; then the front end's extra files.
  const std::string poses[3] = {r.file, r.fileL, r.fileR};
  const PoseSetFiles set =
      ListPoseSet(s, &poses, files ? files->extras : std::vector<ExtraFile>{}, motion,
                  files ? files->choices : SetChoices{}, files ? files->lent : nullptr);

  // 8. and 9. Checked, then written as one set.
  std::string after;
  std::vector<std::string> others;
  const MakeOutcome outcome = WriteSet(ui, set, files ? files->set : nullptr, &after, &others);
  if (outcome != MakeOutcome::kMade && outcome != MakeOutcome::kMadeWithWarning) return outcome;

  // 10. Completion message, and what went wrong once the set was in place.
  std::string text =
      CompletionMessage(AnimationLength(set.settings, set.marks), set.motion, set.choices);
  if (!others.empty())
    text += "\n\nThe same poses in the other form are left as they were:" + Lines(others);
  ui.show_message(ui.ctx, text.c_str(), kProgram);
  WarnAfter(ui, after);
  return outcome;
}

}  // namespace

MakeOutcome MakeExtraFiles(const std::vector<ExtraFile>& extras, const SwimSettings& s,
                           const PoseSetUi& ui, FileSet* set) {
  std::string after;
  std::vector<std::string> others;
  const MakeOutcome outcome = WriteSet(ui, ListPoseSet(s, nullptr, extras), set, &after, &others);
  WarnAfter(ui, after);
  return outcome;
}

MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui, const FrontEndFiles* files) {
  const MakeOutcome outcome = Run(r, ui, files);
  ui.repaint_help(ui.ctx);  // on every way out
  return outcome;
}
