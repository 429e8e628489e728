#include "fileio/fileio.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <vector>

#include "fileio/fileio-sys.h"
#include "fileio/targets.h"

namespace {

// A large file's bytes are sent on to the disk in pieces of this size while the rest is still being
// written, so that the disk works while the caller computes and the flush before the rename waits
// only for the last piece.
constexpr uint64_t kWritebackPiece = uint64_t{8} << 20;

// How long one wait for another run's lock lasts before the set asks whether to go on waiting.
constexpr uint32_t kWaitStepMs = 100;

// A set reports its progress each time its temporaries pass another piece of this size.
constexpr uint64_t kProgressPiece = uint64_t{4} << 20;

// How many taken temporary names OutFileOpen steps over before it gives up.
constexpr uint32_t kMaxTempAttempts = 1000;

// How many times a look that fails is asked before its answer counts.
constexpr int kLooks = 3;

// False, with "PATH: REASON" in *err (when err is given).
bool Failed(const std::string& path, uint32_t code, std::string* err) {
  if (err) *err = path + ": " + SysReason(code);
  return false;
}

bool Fail(const OutFile& f, uint32_t code, std::string* err) { return Failed(f.path, code, err); }

// The name of a temporary file for dest: in dest's folder, ".kickpose-KIND-PID-ATTEMPT.tmp", KIND
// "unfinished" for a new file being written, "replaced" for an old one kept while a set is put in
// place.  It does not grow with the target's name, so it fits wherever the target does.
std::string TempPath(const std::string& dest, const char* kind, uint32_t pid, uint32_t attempt) {
  std::string temp = dest.substr(0, FolderLength(dest));
  char digits[16];
  temp += ".kickpose-";
  temp += kind;
  temp += '-';
  temp.append(digits, std::to_chars(digits, digits + sizeof digits, pid).ptr);
  temp += '-';
  temp.append(digits, std::to_chars(digits, digits + sizeof digits, attempt).ptr);
  temp += ".tmp";
  return temp;
}

const SysCalls& Calls(const SysCalls* calls) { return calls ? *calls : SysDefaultCalls(); }

// Closes the temporary file if it is open; the reason when the close fails, else 0.
uint32_t CloseTemp(OutFile* f) {
  if (f->handle == -1) return 0;
  const intptr_t h = f->handle;
  f->handle = -1;
  return Calls(f->calls).close(h);
}

// Removes the temporary file, and frees its place in the set; in a set, one that cannot be removed
// stays the set's, for FileSetAbort to try again and name.
void RemoveTemp(OutFile* f) {
  if (f->temp_path.empty()) return;
  const FileSetMember* m = f->set && f->slot >= 0 ? &f->set->members[f->slot] : nullptr;
  const bool in_folder = m && m->folder != kNoFolder;
  const uint32_t code = Calls(f->calls).remove(in_folder ? m->folder : kNoFolder,
                                               in_folder ? m->temp_name : f->temp_path);
  if (f->set && f->slot >= 0) {
    f->set->members[f->slot].state = code == 0 || SysIsNotFound(code) ? kMemberFree : kMemberLeft;
  }
  f->temp_path.clear();
}

// "PATH (REASON)" joined to list by "; ".
void AddNamed(std::string* list, const std::string& path, uint32_t code) {
  if (!list->empty()) *list += "; ";
  *list += path + " (" + SysReason(code) + ")";
}

// Paths joined by ", ".
std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + p;
  return text;
}

// Holds back the signals that end a run for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() : was_held_(SysHoldSignals()) {}
  ~SignalsHeld() { SysReleaseSignals(was_held_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  uint64_t was_held_;
};

// A folder of the set, known by its identity, so that one folder reached by two names (a bind
// mount, a link to a folder) is locked once.
struct Folder {
  uint64_t volume = 0;
  uint64_t index = 0;  // 0: not known; the path tells it apart
  std::string path;
  intptr_t handle = -1;
};

bool FolderBefore(const Folder& a, const Folder& b) {
  if (a.volume != b.volume) return a.volume < b.volume;
  if (a.index != b.index) return a.index < b.index;
  return a.index == 0 && a.path < b.path;
}

// What became of one member while the set went in.
struct Step {
  intptr_t folder = kNoFolder;  // the member's folder, open for the commit
  std::string shown;            // its path as the messages give it, the separator included
  std::string temp, dest;       // the temporary's and the target's names in it
  bool had_old = false;         // a file stood at dest at the rename
  std::string kept;             // the old file's second name (in the folder), while it stands
  bool renamed = false;         // the new file went in
  FileId placed;                // the new file, as it went in
  FileId kept_id;               // the old file's second name, as it was made
  bool restored = false;        // after a failure: the target is as it was before the commit
  bool foreign = false;  // after a failure: the target is no longer the file this run put there
};

// True when id is the identity recorded of the file this run put in place.
bool IsPlaced(const FileId& now, const FileId& placed) {
  return placed.index != 0 && now.volume == placed.volume && now.index == placed.index;
}

// Looks at name in folder, asking again while the answer is a failure, until two answers agree,
// so that one wrong answer (a passing error of a FUSE or network file system, a "no such file"
// for a file that is there) decides nothing.  0 with *id, or the agreed (else the last) code.
template <typename Ask>
uint32_t Agreed(Ask&& ask) {
  uint32_t last = 0;
  for (int i = 0; i < kLooks; ++i) {
    const uint32_t code = ask();
    if (code == 0 || (i > 0 && code == last)) return code;
    last = code;
  }
  return last;
}

uint32_t Look(const SysCalls& sys, intptr_t folder, const std::string& name, FileId* id) {
  return Agreed([&] { return sys.identify(folder, name, id); });
}

// The identity of the folder at path as open_folder would reach it, asked as Look asks.
uint32_t LookAtFolder(const std::string& path, FileId* id) {
  return Agreed([&] { return SysFolderIdentity(path, id); });
}

// After a call that changes the folder and reported a failure, what the folder holds tells whether
// it took effect all the same (a reply lost on NFS or FUSE, a retried call answered ENOENT): these
// look before the failure is acted on.

// A rename in folder of the file known as moved from over to: to is now that file and from is gone.
bool Moved(const SysCalls& sys, intptr_t folder, const std::string& from, const std::string& to,
           const FileId& moved) {
  FileId now, gone;
  return Look(sys, folder, to, &now) == 0 && IsPlaced(now, moved) &&
         SysIsNotFound(sys.identify(folder, from, &gone));
}

// A removal of name in folder: nothing is there any more.  0, or the removal's code when something
// still is.
uint32_t RemoveAndLook(const SysCalls& sys, intptr_t folder, const std::string& name) {
  const uint32_t code = sys.remove(folder, name);
  FileId id;
  return code == 0 || SysIsNotFound(Look(sys, folder, name, &id)) ? 0 : code;
}

// Gives the existing file dest (a name in folder, known as old) a second name made new for this
// run, in *kept: a hard link, or where the file system makes none, a copy.  A link that reported a
// failure but stands is taken; a copy that reported one is removed again, or, when it cannot be,
// named in *left (under shown, the folder's path as the messages give it).
// The names are tried from first on, so that the members of one set seldom meet each other's.
uint32_t KeepOld(const SysCalls& sys, intptr_t folder, const std::string& shown,
                 const std::string& dest, const FileId& old, uint32_t pid, uint32_t first,
                 std::string* kept, std::string* left) {
  bool by_copy = false;
  uint32_t code = 0;
  for (uint32_t attempt = 0; attempt < kMaxTempAttempts;) {
    const std::string name = TempPath(dest, "replaced", pid, first + attempt);
    FileId made;
    // A name free just before that the call says is taken was made by the call (a retried call
    // on NFS answered EEXIST): this run's own.
    const bool was_free = SysIsNotFound(sys.identify(folder, name, &made));
    code = by_copy ? sys.copy(folder, dest, name) : sys.link(folder, dest, name);
    if (code != 0 && (!SysIsTaken(code) || was_free) && Look(sys, folder, name, &made) == 0) {
      if (!by_copy && IsPlaced(made, old)) code = 0;  // the link stands
      if (code != 0) {
        const uint32_t removed = RemoveAndLook(sys, folder, name);
        if (removed != 0) AddNamed(left, shown + name, removed);
        if (removed != 0) return code;
      }
    }
    if (code == 0) {
      *kept = name;
      return 0;
    }
    if (!by_copy && SysHasNoLinks(code)) {
      by_copy = true;  // the same name, by a copy
      continue;
    }
    // A name another run of this process id left (it was killed mid-commit): never touched.
    if (!SysIsTaken(code)) break;
    ++attempt;
  }
  return code;
}

// The set's handle of folder, opened for the first member there: one a folder however many names
// reach it (a bind mount, a link to a folder), known by the identity read through the handle.  0
// with *handle, or the system's code; a folder whose identity cannot be read says so in *err
// (guessed, one folder could be locked twice and the run would wait for itself).
uint32_t SetFolderFor(FileSet* set, const SysCalls& sys, const std::string& path, intptr_t* handle,
                      std::string* why) {
  for (int i = 0; i < set->folder_count; ++i) {
    if (set->folders[i].path == path) {
      *handle = set->folders[i].handle;
      return 0;
    }
  }
  intptr_t opened = -1;
  uint32_t code = sys.open_folder(path, &opened);
  if (code != 0) return code;
  FileId id;
  if ((code = sys.folder_id(opened, &id)) != 0) {
    sys.close_folder(opened);
    *why = "the folder's identity cannot be read: ";
    return code;
  }
  for (int i = 0; i < set->folder_count; ++i) {
    if (id.index != 0 && set->folders[i].volume == id.volume && set->folders[i].index == id.index) {
      sys.close_folder(opened);  // the same folder under another name: its handle stays
      *handle = set->folders[i].handle;
      return 0;
    }
  }
  SetFolder& f = set->folders[set->folder_count++];
  f.path = path;
  f.handle = opened;
  f.volume = id.volume;
  f.index = id.index;
  *handle = opened;
  return 0;
}

}  // namespace

bool OutFileOpen(OutFile* f, const std::string& path, std::string* err, FileSet* set) {
  OutFileAbort(f);
  if (set) f->calls = set->calls;
  const SysCalls& sys = Calls(f->calls);
  f->path = path;
  f->dest = path;
  f->written = 0;
  f->set = set;
  f->slot = -1;
  TargetInfo t;
  uint32_t code = SysInspect(path, &t);
  if (code != 0) return Fail(*f, code, err);
  if (t.is_folder) return Fail(*f, SysIsFolderCode(), err);
  if (t.untrusted_link || t.link_refused) {
    if (err) *err = path + ": " + (t.untrusted_link ? kUntrustedLink : kLinkRefused);
    return false;
  }
  if (t.special) {
    if (err) *err = path + ": not a regular file (a device, a FIFO or a socket)";
    return false;
  }
  if (t.read_only) {
    if (err) *err = path + ": the file is read-only";
    return false;
  }
  f->dest = t.dest;
  if (set && set->count == kMaxSetFiles) {
    if (err) *err = path + ": too many files in one set";
    return false;
  }
  if (set && set->count == 0) {
    set->in_place = 0;
    set->unremoved_count = 0;
  }
  // In a set, the file is made through the set's handle of its folder, so that it goes where the
  // folder goes; on its own, by its path.
  intptr_t folder = kNoFolder;
  if (set) {
    std::string why;
    if ((code = SetFolderFor(set, sys, t.folder, &folder, &why)) != 0) {
      if (err) *err = path + ": " + why + SysReason(code);
      return false;
    }
  }
  const uint32_t pid = SysProcessId();
  // In a set, the names are tried from the member's place on, so that its members seldom meet.
  const uint32_t first = set ? static_cast<uint32_t>(set->count) : 0;
  for (uint32_t attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    std::string temp = TempPath(f->dest, "unfinished", pid, first + attempt);
    const std::string name = set ? temp.substr(FolderLength(temp)) : temp;
    if (set) {
      // The name is known to the set before the file exists, so that a signal finds it; the fence
      // keeps the compiler from setting the state before the names.
      f->slot = set->count;
      FileSetMember& m = set->members[f->slot];
      m.path = path;
      m.dest = f->dest;
      m.temp = temp;
      m.temp_name = name;
      m.folder = folder;
      m.temp_index = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      m.state = kMemberWriting;
    }
    FileId id;
    const bool was_free = SysIsNotFound(sys.identify(folder, name, &id));
    code = sys.create(folder, name, &f->handle);
    if (code == 0) {
      f->temp_path = std::move(temp);
      if (set) {
        // Known by its identity, read from the file itself, so that the commit renames this file
        // and no other that has come to stand under its name, and tells it from another
        // program's.
        FileSetMember& m = set->members[set->count++];
        if (SysIdentifyHandle(f->handle, &id) == 0) {
          m.temp_volume = id.volume;
          m.temp_index = id.index;
        }
      }
      if (t.exists && (code = sys.keep_mode(f->handle, f->dest)) != 0) {
        OutFileAbort(f);
        return Fail(*f, code, err);
      }
      return true;
    }
    f->handle = -1;
    // A name left over from an earlier run, or another file of this process being written: next
    // one.  But a name that was free just before is the create's own, made all the same (a reply
    // lost on NFS, then EEXIST on the retry): removed, as below, before the next.
    if (SysIsTaken(code) && !was_free) {
      if (set) set->members[f->slot].state = kMemberFree;
      f->slot = -1;
      continue;
    }
    // Made all the same (a reply lost on NFS or FUSE): removed again, or, when it cannot be, left
    // to the set, which names it, or named here.
    uint32_t removed = 0;
    if (Look(sys, folder, name, &id) == 0) removed = RemoveAndLook(sys, folder, name);
    if (set) set->members[f->slot].state = removed == 0 ? kMemberFree : kMemberLeft;
    f->slot = -1;
    if (SysIsTaken(code) && removed == 0) continue;
    Fail(*f, code, err);
    if (removed != 0 && !set && err) *err += "; " + temp + " stands and could not be removed";
    return false;
  }
  return Fail(*f, code, err);
}

bool OutFileWrite(OutFile* f, const void* data, size_t len, std::string* err) {
  if (f->handle == -1) return Fail(*f, SysNotOpen(), err);
  const uint32_t code = Calls(f->calls).write(f->handle, data, len);
  if (code != 0) return Fail(*f, code, err);
  // Each time the bytes pass the end of a piece, the pieces completed since the last time go on.
  const uint64_t from = f->written / kWritebackPiece * kWritebackPiece;
  f->written += len;
  const uint64_t to = f->written / kWritebackPiece * kWritebackPiece;
  if (to > from) SysStartWriteback(f->handle, from, to - from);
  if (FileSet* set = f->set) {
    const uint64_t before = set->written / kProgressPiece;
    set->written += len;
    if (set->progress && set->written / kProgressPiece != before)
      set->progress(set->progress_ctx, set->written);
  }
  return true;
}

Sink OutFileSink(OutFile* f) {
  f->error.clear();
  return Sink{[](void* ctx, const void* data, size_t len) {
                OutFile* file = static_cast<OutFile*>(ctx);
                return file->error.empty() && OutFileWrite(file, data, len, &file->error);
              },
              f};
}

void OutFileStartFlush(OutFile* f) {
  // The pieces OutFileWrite has handed on already, then the rest.
  const uint64_t from = f->written / kWritebackPiece * kWritebackPiece;
  if (f->handle != -1 && f->written > from) SysStartWriteback(f->handle, from, f->written - from);
}

bool OutFileCommit(OutFile* f, std::string* err) {
  if (f->handle == -1) return Fail(*f, SysNotOpen(), err);
  uint32_t code = Calls(f->calls).flush(f->handle);
  const uint32_t close_code = CloseTemp(f);
  if (code == 0) code = close_code;
  if (code == 0 && f->set) {
    f->set->members[f->slot].state = kMemberComplete;  // FileSetCommit renames it
    f->temp_path.clear();
    f->slot = -1;
    return true;
  }
  if (code == 0) code = Calls(f->calls).rename(kNoFolder, f->temp_path, f->dest);
  if (code != 0) {
    RemoveTemp(f);
    return Fail(*f, code, err);
  }
  f->temp_path.clear();
  return true;
}

void OutFileAbort(OutFile* f) {
  CloseTemp(f);
  RemoveTemp(f);
  f->slot = -1;
}

OutFile::~OutFile() { OutFileAbort(this); }

bool WriteFileSafely(const std::string& path, const void* data, size_t len, std::string* err,
                     FileSet* set) {
  OutFile f;
  if (!OutFileOpen(&f, path, err, set)) return false;
  if (!OutFileWrite(&f, data, len, err)) {
    OutFileAbort(&f);
    return false;
  }
  return OutFileCommit(&f, err);
}

namespace {

// One commit under way: the set, the calls it makes, the folders it locked, what became of each
// member, and what went wrong.
struct Commit {
  FileSet* set;
  const SysCalls& sys;
  std::vector<Folder> folders;
  std::vector<Step> steps;  // one a member
  int tried = 0;            // the members whose rename was reached, in set order
  std::string failure;      // "PATH: REASON" of what stopped the set; "" while all is well
  std::string left;         // files that could not be removed, as AddNamed lists them
};

// Every member must be a complete temporary file before any is renamed.
void CheckComplete(Commit* c) {
  for (int i = 0; i < c->set->count; ++i) {
    const FileSetMember& m = c->set->members[i];
    if (m.state != kMemberComplete) {
      c->failure = m.path + ": the file was not completely written";
      return;
    }
  }
}

// Takes the set's folders, open since their first members, in a fixed order (by identity), so
// that runs on overlapping folders take their locks in the same order and cannot wait for each
// other in a circle.  A folder whose path leads to another folder now, or to none, was moved or
// replaced since the set began: the set stops, and its temporaries are removed where the folder
// went.  A look that cannot tell leaves the set to go in, in the folder it began in.
void TakeFolders(Commit* c) {
  const FileSet& set = *c->set;
  for (int i = 0; i < set.folder_count; ++i) {
    const SetFolder& sf = set.folders[i];
    Folder f;
    f.path = sf.path;
    f.handle = sf.handle;
    f.volume = sf.volume;
    f.index = sf.index;
    c->folders.push_back(f);
  }
  for (int i = 0; i < set.count; ++i) {
    const FileSetMember& m = set.members[i];
    Step& s = c->steps[static_cast<size_t>(i)];
    s.folder = m.folder;
    s.shown = m.dest.substr(0, FolderLength(m.dest));
    s.temp = m.temp_name;
    s.dest = m.dest.substr(FolderLength(m.dest));
  }
  for (const Folder& f : c->folders) {
    FileId at;
    const uint32_t code = LookAtFolder(f.path, &at);
    if (code == 0 ? at.volume == f.volume && at.index == f.index : !SysIsNotFound(code)) continue;
    for (int i = 0; i < set.count; ++i) {
      if (set.members[i].folder != f.handle) continue;
      c->failure = set.members[i].path +
                   ": its folder was moved or replaced while the set was being written";
      return;
    }
  }
  std::sort(c->folders.begin(), c->folders.end(), FolderBefore);
}

// Waits for a lock another run holds on folder f: without end, or, where the set says how, as long
// as the user lets it.  The lock's code; c->failure when the wait was cancelled.
uint32_t AwaitLock(Commit* c, const Folder& f) {
  FileSet* set = c->set;
  if (set->waiting) set->waiting(set->waiting_ctx, f.path);
  if (!set->keep_waiting) return c->sys.lock(f.handle, kWaitForEver);
  uint32_t code;
  while (SysIsBusy(code = c->sys.lock(f.handle, kWaitStepMs))) {
    if (!set->keep_waiting(set->keep_waiting_ctx)) {
      c->failure =
          f.path + ": the wait for another kickpose run to finish writing here was cancelled";
      return code;
    }
  }
  return code;
}

// Locks each folder of the set; a lock another run holds is waited for, after saying so.  A file
// system that takes no lock (NFS, CIFS) lets the set go in without one.
void LockFolders(Commit* c) {
  for (const Folder& f : c->folders) {
    uint32_t code = c->sys.lock(f.handle, 0);
    if (SysIsBusy(code)) code = AwaitLock(c, f);
    if (!c->failure.empty()) return;
    if (code != 0 && SysTakesNoLock(code)) code = 0;
    if (code != 0) {
      c->failure = f.path + ": " + SysReason(code);
      return;
    }
  }
}

// Puts member i in place: whether its target exists is decided now, under the lock; an old file
// there first gets a second name, then the new file is renamed over it.  Where no look finds an old
// file, the new one goes in only where nothing stands, so that a look that wrongly answered "no
// such file" never replaces an old file without a kept copy.  Sets c->failure when the member
// cannot go in.
void PlaceMember(Commit* c, int i, uint32_t pid) {
  FileSetMember& m = c->set->members[i];
  Step& s = c->steps[static_cast<size_t>(i)];
  FileId now;
  const uint32_t at_temp = Look(c->sys, s.folder, s.temp, &now);
  s.placed = FileId{m.temp_volume, m.temp_index, true};
  if (m.temp_index == 0 && at_temp == 0) s.placed = now;  // not read as it was made: as it is
  if (m.temp_index != 0 && at_temp == 0 && !IsPlaced(now, s.placed)) {
    // This run's file is gone from its folder; the one under its name now is not this run's.
    m.state = kMemberFree;
    c->failure = m.path + ": its temporary file " + m.temp +
                 " was replaced by another file while the set was being written";
    return;
  }
  FileId old;
  uint32_t code = Look(c->sys, s.folder, s.dest, &old);
  if (SysIsNotFound(code)) {
    code = c->sys.place_new(s.folder, s.temp, s.dest);
    if (code == 0 || Moved(c->sys, s.folder, s.temp, s.dest, s.placed)) {
      s.renamed = true;
      m.state = kMemberFree;
      // Where the file system has no such rename, place_new links: the temporary name is
      // removed with it, or here, or named.
      if (c->sys.identify(s.folder, s.temp, &now) == 0 && IsPlaced(now, s.placed)) {
        const uint32_t removed = RemoveAndLook(c->sys, s.folder, s.temp);
        if (removed != 0) AddNamed(&c->left, s.shown + s.temp, removed);
      }
      return;
    }
    if (!SysIsTaken(code)) {
      c->failure = m.path + ": " + SysReason(code);
      return;
    }
    code = Look(c->sys, s.folder, s.dest, &old);  // a file stands there after all
  }
  if (code != 0) {
    c->failure = m.path + ": " + SysReason(code);
    return;
  }
  s.had_old = true;
  if (!old.regular) {
    c->failure = m.path + ": not a regular file (a device, a FIFO or a socket)";
    return;
  }
  code = KeepOld(c->sys, s.folder, s.shown, s.dest, old, pid, static_cast<uint32_t>(i), &s.kept,
                 &c->left);
  if (code != 0) {
    c->failure =
        m.path + ": the old file could not be kept while the set goes in: " + SysReason(code);
    return;
  }
  Look(c->sys, s.folder, s.kept, &s.kept_id);
  if ((code = c->sys.rename(s.folder, s.temp, s.dest)) != 0 &&
      !Moved(c->sys, s.folder, s.temp, s.dest, s.placed)) {
    c->failure = m.path + ": " + SysReason(code);
    return;
  }
  s.renamed = true;
  m.state = kMemberFree;
}

// Once the whole new set is in: the old files' second names go.
void DropKept(Commit* c) {
  for (const Step& s : c->steps) {
    if (s.kept.empty()) continue;
    const uint32_t code = RemoveAndLook(c->sys, s.folder, s.kept);
    if (code == 0) continue;
    AddNamed(&c->left, s.shown + s.kept, code);
    FileSet* set = c->set;
    if (set->unremoved_count < kMaxSetFiles) {
      set->unremoved[set->unremoved_count] = s.shown + s.kept;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      set->unremoved_count = set->unremoved_count + 1;
    }
  }
}

// Puts a member's target back as it was before the commit: the old file renamed back from its
// second name, or the new file removed where none stood.  True when it is back.
bool PutBack(const Commit& c, const Step& s) {
  if (!s.had_old) return RemoveAndLook(c.sys, s.folder, s.dest) == 0;
  return c.sys.rename(s.folder, s.kept, s.dest) == 0 ||
         Moved(c.sys, s.folder, s.kept, s.dest, s.kept_id);
}

// After a failure: back to the old set, last first, a target only while it still is the file this
// run put there.  A kept old file is never removed while it is the only copy.
void RollBack(Commit* c) {
  for (int i = c->tried - 1; i >= 0; --i) {
    Step& s = c->steps[static_cast<size_t>(i)];
    if (!s.renamed) {
      s.restored = true;
      if (!s.kept.empty()) {
        const uint32_t code = RemoveAndLook(c->sys, s.folder, s.kept);  // dest holds the old file
        if (code != 0) AddNamed(&c->left, s.shown + s.kept, code);
        if (code == 0) s.kept.clear();
      }
      continue;
    }
    // Another program's file is one the looks find there with another identity than the one
    // recorded of this run's, or none at all; a look that keeps failing tells nothing, and the
    // target is left as this run's new file, which the message names with its kept old one.
    FileId now;
    const uint32_t look = Look(c->sys, s.folder, s.dest, &now);
    if (look == 0 ? !IsPlaced(now, s.placed) : SysIsNotFound(look)) {
      s.foreign = true;
      continue;
    }
    if (look != 0) {
      c->set->in_place = kSetMixed;
      continue;
    }
    if (PutBack(*c, s)) {
      s.restored = true;
      s.kept.clear();
    } else {
      c->set->in_place = kSetMixed;
    }
  }
}

// Pushes the folders' entries to the disk, so that the renames survive a power cut; a folder that
// cannot be flushed is said in *note.
void FlushFolders(const Commit& c, std::string* note) {
  for (const Folder& f : c.folders) {
    const uint32_t code = f.handle == -1 ? 0 : c.sys.sync_folder(f.handle);
    if (code != 0 && note) {
      *note += (note->empty() ? "" : "\n") + f.path +
               ": the new files are in place, but the folder could not be flushed to the disk: " +
               SysReason(code);
    }
  }
}

// After a failure, the complete temporaries that did not go in are removed through their
// folders, where the commit works (the folder may have been moved meanwhile); one that cannot be is
// named.
void RemoveTempsInFolders(Commit* c) {
  for (size_t i = 0; i < c->steps.size(); ++i) {
    FileSetMember& m = c->set->members[i];
    const Step& s = c->steps[i];
    if (m.state != kMemberComplete || s.folder == kNoFolder) continue;
    FileId now;
    if (Look(c->sys, s.folder, s.temp, &now) == 0 && m.temp_index != 0 &&
        (now.volume != m.temp_volume || now.index != m.temp_index)) {
      continue;  // another file under its name: FileSetAbort leaves it
    }
    const uint32_t code = RemoveAndLook(c->sys, s.folder, s.temp);
    if (code != 0) AddNamed(&c->left, s.shown + s.temp, code);
    m.state = kMemberFree;
  }
}

// The folders of the set that were moved while it went in, and where each is now, as a sentence
// for the message; "" when none was.  The files the message names are in the folder where it is
// now.
std::string MovedFolders(const Commit& c) {
  std::string text;
  for (const Folder& f : c.folders) {
    FileId at;
    if (LookAtFolder(f.path, &at) == 0 && at.volume == f.volume && at.index == f.index) continue;
    const std::string now = SysFolderNow(f.handle);
    text += (text.empty() ? "" : "; ") + f.path + " was moved " +
            (now.empty() || now == f.path ? std::string("elsewhere") : "to " + now) +
            (c.failure.empty() ? " while the set went in, and its files are there"
                               : " while the set was being written, and what is named of it here "
                                 "is there");
  }
  return text;
}

// The failure of a set that did not go in, and what it left: which files are new, which as they
// were, which another program changed meanwhile, where an old file is kept, what could not be
// removed.
std::string Describe(const Commit& c) {
  std::string text = c.failure;
  std::vector<std::string> fresh, as_before, foreign, kept;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const FileSetMember& m = c.set->members[i];
    const Step& s = c.steps[i];
    if (s.foreign) {
      foreign.push_back(m.path);
    } else if (s.renamed && !s.restored) {
      fresh.push_back(m.path);
    } else {
      as_before.push_back(m.path);
    }
    if (!s.kept.empty() && (s.renamed || s.foreign))
      kept.push_back(m.path + " as " + s.shown + s.kept);
  }
  if (fresh.empty() && foreign.empty()) {
    text += "; no file of the set was replaced";
  } else {
    if (!fresh.empty()) text += "; the set is now mixed: these files are new: " + Joined(fresh);
    if (!foreign.empty())
      text += "; changed by another program meanwhile and left as they are: " + Joined(foreign);
    if (!as_before.empty()) text += "; these are as they were: " + Joined(as_before);
    if (!kept.empty()) text += "; the old files are kept: " + Joined(kept);
  }
  if (!c.left.empty()) text += "; these files could not be removed: " + c.left;
  return text;
}

}  // namespace

bool FileSetCommit(FileSet* set, std::string* err, std::string* note) {
  Commit c{set, Calls(set->calls), {}, std::vector<Step>(static_cast<size_t>(set->count)), 0, {},
           {}};
  if (note) note->clear();
  CheckComplete(&c);
  if (c.failure.empty()) TakeFolders(&c);
  if (c.failure.empty()) LockFolders(&c);
  {
    // The signals that end a run are held back while the files are renamed and their folders
    // flushed, so that the set is replaced whole or put back, and a signal that says the new set
    // is in comes only once it is on the disk.
    const SignalsHeld held;
    const uint32_t pid = SysProcessId();
    for (; c.failure.empty() && c.tried < set->count; ++c.tried) PlaceMember(&c, c.tried, pid);
    if (c.failure.empty()) {
      DropKept(&c);
      FlushFolders(c, note);
      set->in_place = kSetInPlace;
    } else {
      RollBack(&c);
    }
  }
  const bool ok = c.failure.empty();
  if (!ok) RemoveTempsInFolders(&c);
  const std::string moved = MovedFolders(c);
  // What is left of the temporaries after a failure; the folders are closed, and their locks go.
  FileSetAbort(set, &c.left);
  if (ok) {
    if (note && !moved.empty()) *note += (note->empty() ? "" : "\n") + moved;
    if (note && !c.left.empty())
      *note +=
          (note->empty() ? "" : "\n") + std::string("These files could not be removed: ") + c.left;
    return true;
  }
  if (err) *err = Describe(c) + (moved.empty() ? "" : "; " + moved);
  return false;
}

void FileSetAbort(FileSet* set, std::string* left) {
  const SysCalls& sys = Calls(set->calls);
  for (int i = 0; i < kMaxSetFiles; ++i) {
    FileSetMember& m = set->members[i];
    if (m.state == kMemberFree) continue;
    // Only this run's file: one that has come to stand under its name (the folder moved away and
    // another put in its place) stays.
    // Through the folder's handle, so that a temporary goes with a folder moved meanwhile.
    const bool in_folder = m.folder != kNoFolder;
    const intptr_t at = in_folder ? m.folder : kNoFolder;
    const std::string& name = in_folder ? m.temp_name : m.temp;
    FileId now;
    if (m.temp_index != 0 && Look(sys, at, name, &now) == 0 &&
        (now.volume != m.temp_volume || now.index != m.temp_index)) {
      m.state = kMemberFree;
      continue;
    }
    const uint32_t code = sys.remove(at, name);
    if (code != 0 && !SysIsNotFound(code) && left) AddNamed(left, m.temp, code);
    m.state = kMemberFree;
  }
  for (int i = 0; i < set->count; ++i) set->members[i].folder = kNoFolder;
  for (int i = 0; i < set->folder_count; ++i) {
    sys.close_folder(set->folders[i].handle);
    set->folders[i] = SetFolder{};
  }
  set->folder_count = 0;
  set->count = 0;
  set->written = 0;
}

void FileSetRemoveTemps(const FileSet* set, void (*unremoved)(const char* path)) {
  const SysCalls& sys = Calls(set->calls);
  auto remove = [&](intptr_t folder, const std::string& name, const std::string& path) {
    const uint32_t code = sys.remove(folder, name);
    if (code != 0 && !SysIsNotFound(code) && unremoved) unremoved(path.c_str());
  };
  for (int i = 0; i < kMaxSetFiles; ++i) {
    const FileSetMember& m = set->members[i];
    if (m.state == kMemberFree) continue;
    // Through the folder's handle, where the file was made.
    if (m.folder != kNoFolder) {
      remove(m.folder, m.temp_name, m.temp);
    } else {
      remove(kNoFolder, m.temp, m.temp);
    }
  }
  if (set->probe.made) remove(kNoFolder, set->probe.path, set->probe.path);
  for (int i = 0; i < set->unremoved_count && unremoved; ++i) unremoved(set->unremoved[i].c_str());
}
