#include "fileio/fileio.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "fileio/fileio-sys.h"

namespace {

// A large file's bytes are sent on to the disk in pieces of this size while the rest is still being
// written, so that the disk works while the caller computes and the flush before the rename waits
// only for the last piece.
constexpr uint64_t kWritebackPiece = uint64_t{8} << 20;

// A set reports its progress each time its temporaries pass another piece of this size.
constexpr uint64_t kProgressPiece = uint64_t{4} << 20;

// How many taken temporary names OutFileOpen steps over before it gives up.
constexpr uint32_t kMaxTempAttempts = 1000;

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

// Closes the temporary file if it is open; the reason when the close fails, else 0.
uint32_t CloseTemp(OutFile* f) {
  if (f->handle == -1) return 0;
  const intptr_t h = f->handle;
  f->handle = -1;
  return SysClose(h);
}

// Removes the temporary file, and frees its place in the set.
void RemoveTemp(OutFile* f) {
  if (f->set && f->slot >= 0) f->set->members[f->slot].state = 0;
  if (!f->temp_path.empty()) SysRemove(f->temp_path);
  f->temp_path.clear();
}

void ClearSet(FileSet* set) {
  for (int i = 0; i < set->count; ++i) set->members[i].state = 0;
  set->count = 0;
  set->written = 0;
}

}  // namespace

bool OutFileOpen(OutFile* f, const std::string& path, std::string* err, FileSet* set) {
  OutFileAbort(f);
  f->path = path;
  f->dest = path;
  f->written = 0;
  f->set = set;
  f->slot = -1;
  TargetInfo t;
  uint32_t code = SysInspect(path, &t);
  if (code != 0) return Fail(*f, code, err);
  if (t.is_folder) return Fail(*f, SysIsFolderCode(), err);
  if (t.read_only) {
    if (err) *err = path + ": the file is read-only";
    return false;
  }
  f->dest = t.dest;
  if (set && set->count == kMaxSetFiles) {
    if (err) *err = path + ": too many files in one set";
    return false;
  }
  const uint32_t pid = SysProcessId();
  for (uint32_t attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    std::string temp = TempPath(f->dest, "unfinished", pid, attempt);
    if (set) {
      // The name is known to the set before the file exists, so that a signal finds it.
      f->slot = set->count;
      FileSetMember& m = set->members[f->slot];
      m.path = path;
      m.dest = f->dest;
      m.temp = temp;
      m.existed = t.exists;
      m.state = 1;
    }
    code = SysCreateNew(temp, &f->handle);
    if (code == 0) {
      f->temp_path = std::move(temp);
      if (set) ++set->count;
      if (t.exists && (code = SysKeepMode(f->handle, f->dest)) != 0) {
        OutFileAbort(f);
        return Fail(*f, code, err);
      }
      return true;
    }
    if (set) set->members[f->slot].state = 0;
    f->slot = -1;
    f->handle = -1;
    // A name left over from an earlier run, or another file of this process being written: next
    // one.
    if (!SysIsTaken(code)) break;
  }
  return Fail(*f, code, err);
}

bool OutFileWrite(OutFile* f, const void* data, size_t len, std::string* err) {
  if (f->handle == -1) return Fail(*f, SysNotOpen(), err);
  const uint32_t code = SysWriteAll(f->handle, data, len);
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

bool OutFileCommit(OutFile* f, std::string* err) {
  if (f->handle == -1) return Fail(*f, SysNotOpen(), err);
  uint32_t code = SysFlush(f->handle);
  const uint32_t close_code = CloseTemp(f);
  if (code == 0) code = close_code;
  if (code == 0 && f->set) {
    f->set->members[f->slot].state = 2;  // complete: FileSetCommit renames it
    f->temp_path.clear();
    f->slot = -1;
    return true;
  }
  if (code == 0) code = SysReplace(f->temp_path, f->dest);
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

bool FileSetCommit(FileSet* set, std::string* err) {
  for (int i = 0; i < set->count; ++i) {
    const FileSetMember& m = set->members[i];
    if (m.state != 2) {
      if (err) *err = m.path + ": the file was not completely written";
      FileSetAbort(set);
      return false;
    }
  }
  // One lock per distinct folder, taken in a fixed order so that runs on overlapping folders cannot
  // wait for each other in a circle.
  std::vector<std::string> folders;
  for (int i = 0; i < set->count; ++i) {
    TargetInfo t;
    if (SysInspect(set->members[i].dest, &t) == 0) folders.push_back(t.folder);
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::vector<intptr_t> locks;
  uint32_t code = 0;
  std::string failed;
  for (const std::string& folder : folders) {
    intptr_t lock = -1;
    if ((code = SysLockFolder(folder, &lock)) != 0) {
      failed = folder;
      break;
    }
    locks.push_back(lock);
  }
  // The renames, with the signals that end a run held back, so that the set is replaced whole. Each
  // replaced file keeps a second name until all are in, so that a rename that fails part way (a
  // file held open on Windows) puts the earlier ones back.
  struct Renames {
    FileSet* set;
    uint32_t code;
    std::string* failed;
    int renamed = 0;
    bool restored = true;  // after a failure: every earlier file is back as it was
  } r{set, code, &failed};
  if (code == 0) {
    SysWithSignalsDeferred(
        [](void* ctx) {
          Renames* rn = static_cast<Renames*>(ctx);
          FileSet* fs = rn->set;
          const uint32_t pid = SysProcessId();
          for (; rn->renamed < fs->count; ++rn->renamed) {
            FileSetMember& m = fs->members[rn->renamed];
            m.kept_old = false;
            if (m.existed) {
              m.backup = TempPath(m.dest, "replaced", pid, static_cast<uint32_t>(rn->renamed));
              SysRemove(m.backup);  // left by an earlier process of the same id
              bool kept = false;
              if ((rn->code = SysKeepOld(m.dest, m.backup, &kept)) != 0) break;
              m.kept_old = kept;
            }
            if ((rn->code = SysReplace(m.temp, m.dest)) != 0) break;
            m.state = 0;
          }
          if (rn->code == 0) {
            for (int i = 0; i < fs->count; ++i) {
              if (fs->members[i].kept_old) SysRemove(fs->members[i].backup);
            }
            return;
          }
          *rn->failed = fs->members[rn->renamed].path;
          for (int i = rn->renamed; i >= 0; --i) {
            FileSetMember& m = fs->members[i];
            if (m.kept_old) {
              // The old file back under its name (on POSIX the backup is a second link to it).
              if (SysReplace(m.backup, m.dest) != 0) rn->restored = false;
              SysRemove(m.backup);
            } else if (i < rn->renamed) {
              if (m.existed) {
                rn->restored = false;  // replaced, with no second name to bring the old file back
              } else {
                SysRemove(m.dest);  // new where there was nothing
              }
            }
          }
        },
        &r);
  }
  code = r.code;
  const int renamed = r.renamed;
  bool ok = code == 0;
  if (ok) {
    // rename alone may not survive a power cut until the folder's entries are on the disk too.
    for (size_t i = 0; i < locks.size() && ok; ++i) {
      if ((code = SysSyncFolder(locks[i])) != 0) {
        ok = false;
        if (err)
          *err = folders[i] +
                 ": the new files are in place, but the folder could not be flushed to the disk: " +
                 SysReason(code);
      }
    }
  } else if (err) {
    *err = failed + ": " + SysReason(code);
    *err += renamed > 0 && !r.restored ? " (the files of the set before it were already replaced)"
                                       : "; no file of the set was replaced";
  }
  for (intptr_t lock : locks) SysUnlockFolder(lock);
  FileSetAbort(set);  // what is left of the temporaries after a failure
  return ok;
}

void FileSetAbort(FileSet* set) {
  FileSetRemoveTemps(set);
  ClearSet(set);
}

void FileSetRemoveTemps(const FileSet* set) {
  for (int i = 0; i < kMaxSetFiles; ++i) {
    if (set->members[i].state != 0) SysRemove(set->members[i].temp);
  }
}

bool InspectTarget(const std::string& path, TargetInfo* t, std::string* err) {
  const uint32_t code = SysInspect(path, t);
  return code == 0 || Failed(path, code, err);
}

bool SameTarget(const TargetInfo& a, const TargetInfo& b) {
  if (a.exists && b.exists && a.volume == b.volume && a.index == b.index) return true;
  return a.folder == b.folder && a.name == b.name;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && SysIsSeparator(path.back());
}

bool FreeBytes(const std::string& folder, uint64_t* bytes, std::string* err) {
  const uint32_t code = SysFreeBytes(folder, bytes);
  return code == 0 || Failed(folder, code, err);
}

size_t FolderLength(const std::string& path) {
  size_t n = path.size();
  while (n > 0 && !SysIsSeparator(path[n - 1])) --n;
  return n;
}
