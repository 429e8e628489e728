#include "fileio/fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fileio/fileio-sys.h"
#include "fileio/targets.h"
#include "fileio/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace testfiles;

const std::string kOld(300, 'o');  // an earlier file, longer than every new one

using FileioTest = ScratchDir;

TEST_F(FileioTest, ReplacesLongerFileByExactlyTheNewBytes) {
  const std::string path = Path("swim.pz2");
  Put(path, kOld);
  // binary: no line-end or EOF translation
  const std::string bytes("new\r\nbytes\0\x1a\xff\n", 15);
  std::string err = "untouched";
  ASSERT_TRUE(WriteFileSafely(path, bytes.data(), bytes.size(), &err));
  EXPECT_EQ(err, "untouched");
  EXPECT_EQ(ReadAll(path), bytes);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
}

TEST_F(FileioTest, StreamedPiecesJoinAndAbortLeavesTargetAlone) {
  const std::string path = Path("swim.pz2");
  Put(path, kOld);
  std::string err;

  OutFile a, b;  // two files for one path at once get distinct temporary names beside the target
  ASSERT_TRUE(OutFileOpen(&a, path, &err)) << err;
  ASSERT_TRUE(OutFileOpen(&b, path, &err)) << err;
  EXPECT_NE(a.temp_path, b.temp_path);
  EXPECT_EQ(fs::path(a.temp_path).parent_path(), dir_);
  ASSERT_TRUE(OutFileWrite(&a, "abc", 3, &err));
  ASSERT_TRUE(OutFileWrite(&a, "", 0, &err));
  ASSERT_TRUE(OutFileWrite(&a, "de", 2, &err));
  ASSERT_TRUE(OutFileWrite(&b, "never", 5, &err));
  OutFileAbort(&b);
  EXPECT_EQ(b.handle, -1);
  EXPECT_EQ(ReadAll(path), kOld);
  ASSERT_TRUE(OutFileCommit(&a, &err)) << err;
  EXPECT_EQ(ReadAll(path), "abcde");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
}

// A file of many megabytes, written in uneven pieces, is sent on to the disk while it grows: every
// byte arrives, in order.
TEST_F(FileioTest, LargeFileInUnevenPieces) {
  const std::string path = Path("long.pz2");
  std::string bytes(20 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  std::string err;
  OutFile f;
  ASSERT_TRUE(OutFileOpen(&f, path, &err)) << err;
  const size_t pieces[] = {1, 65536, 8 * 1024 * 1024, 3 * 1024 * 1024 + 5};
  for (size_t at = 0, i = 0; at < bytes.size(); ++i) {
    const size_t n = std::min(pieces[i % 4], bytes.size() - at);
    ASSERT_TRUE(OutFileWrite(&f, bytes.data() + at, n, &err)) << err;
    at += n;
  }
  EXPECT_EQ(f.written, bytes.size());
  ASSERT_TRUE(OutFileCommit(&f, &err)) << err;
  EXPECT_TRUE(ReadAll(path) == bytes);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"long.pz2"});
}

TEST_F(FileioTest, StepsOverTakenTemporaryNames) {
  const std::string path = Path("swim.pz2");
  OutFile probe;
  std::string err;
  ASSERT_TRUE(OutFileOpen(&probe, path, &err)) << err;
  const std::string first = probe.temp_path;
  OutFileAbort(&probe);
  Put(first, "left over from a crash");
  ASSERT_TRUE(WriteFileSafely(path, "x", 1, &err)) << err;
  EXPECT_EQ(ReadAll(path), "x");
  EXPECT_EQ(ReadAll(first), "left over from a crash");
}

struct Failure {
  const char* name;
  const char* target;  // below the test folder
  int posix_errno;
};

// Failures that need no privileges: the open fails, or the final rename does.
const Failure kFailures[] = {
    {"folder that does not exist", "no such folder/swim.pz2", ENOENT},
    {"target is a folder with files in it", "folder", 0},  // EISDIR or ENOTEMPTY, by system
};

TEST_F(FileioTest, FailureNamesPathAndReasonAndChangesNothing) {
  fs::create_directory(dir_ / "folder");
  Put(dir_ / "folder" / "kept.pz2", kOld);
  for (const Failure& c : kFailures) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.target);
    const auto before = Entries(dir_);
    std::string err;
    EXPECT_FALSE(WriteFileSafely(path, "new", 3, &err));
    ExpectFailureText(err, path, c.posix_errno);
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_EQ(ReadAll(dir_ / "folder" / "kept.pz2"), kOld);
  }
}

// The temporary files a folder holds.
std::vector<std::string> Temps(const fs::path& dir) {
  std::vector<std::string> temps;
  for (const std::string& name : Entries(dir)) {
    if (name.rfind(".kickpose-unfinished-", 0) == 0) temps.push_back(name);
  }
  return temps;
}

// A set's members are complete temporary files until the commit, which puts them all in place.
TEST_F(FileioTest, SetReplacesAllFilesOnlyAtTheCommit) {
  const char* names[] = {"a.rsr", "a.pz2", "b.pz2"};
  for (const char* n : names) Put(Path(n), kOld);
  FileSet set;
  std::string err;
  for (const char* n : names)
    ASSERT_TRUE(WriteFileSafely(Path(n), n, std::strlen(n), &err, &set)) << err;
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.written, 15u);
  EXPECT_EQ(Temps(dir_).size(), 3u);
  for (const char* n : names) EXPECT_EQ(ReadAll(Path(n)), kOld);
  ASSERT_TRUE(FileSetCommit(&set, &err)) << err;
  for (const char* n : names) EXPECT_EQ(ReadAll(Path(n)), n);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"a.pz2", "a.rsr", "b.pz2"}));
  EXPECT_EQ(set.count, 0);
}

// Every way a set ends without its commit removes all its temporary files and replaces nothing: an
// abort, the signal-safe removal (POSIX, where a signal handler runs it), and a commit that finds a
// member still being written.
TEST_F(FileioTest, SetEndedEarlyLeavesTheTargetsAndNoTemporaryFile) {
  const struct {
    const char* name;
    void (*end)(FileSet*, OutFile*);
  } cases[] = {
      {"abort", [](FileSet* set, OutFile* open) { OutFileAbort(open), FileSetAbort(set); }},
#ifndef _WIN32
      {"signal-safe removal", [](FileSet* set, OutFile*) { FileSetRemoveTemps(set); }},
#endif
      {"commit with a member still open",
       [](FileSet* set, OutFile* open) {
         std::string err;
         EXPECT_FALSE(FileSetCommit(set, &err));
         // On Windows the open file cannot be removed yet, and the message names it.
         const std::string says =
             open->path + ": the file was not completely written; no file of the set was replaced";
         EXPECT_EQ(err.substr(0, says.size()), says);
         OutFileAbort(open);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(Path("a.pz2"), kOld);
    Put(Path("b.pz2"), kOld);
    FileSet set;
    std::string err;
    ASSERT_TRUE(WriteFileSafely(Path("a.pz2"), "new", 3, &err, &set)) << err;
    OutFile open;
    ASSERT_TRUE(OutFileOpen(&open, Path("b.pz2"), &err, &set)) << err;
    ASSERT_TRUE(OutFileWrite(&open, "half", 4, &err)) << err;
    EXPECT_EQ(Temps(dir_).size(), 2u);
    c.end(&set, &open);
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"a.pz2", "b.pz2"}));
    EXPECT_EQ(ReadAll(Path("a.pz2")), kOld);
    EXPECT_EQ(ReadAll(Path("b.pz2")), kOld);
    OutFileAbort(&open);  // the handle a signal would have closed with the process
  }
}

// The last member cannot be put in place once the others are (on POSIX a folder has taken its name;
// on Windows another program holds it open): the members before it get their old files back, and
// no temporary file or kept old file is left.
TEST_F(FileioTest, ARenameThatFailsPartWayPutsTheEarlierFilesBack) {
  const char* names[] = {"a.rsr", "new.pz2", "a.pz2", "b.pz2"};  // new.pz2 is not there before
  for (const char* n : {"a.rsr", "a.pz2", "b.pz2"}) Put(Path(n), std::string("old ") + n);
  fs::permissions(Path("a.pz2"), fs::perms::owner_read | fs::perms::owner_write);
  FileSet set;
  std::string err;
  for (const char* n : names) ASSERT_TRUE(WriteFileSafely(Path(n), "new", 3, &err, &set)) << err;
#ifdef _WIN32
  const HANDLE held =
      CreateFileA(Path("b.pz2").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  fs::remove(Path("b.pz2"));
  fs::create_directories(Path("b.pz2/inside"));
#endif
  const bool ok = FileSetCommit(&set, &err);
#ifdef _WIN32
  CloseHandle(held);
  EXPECT_EQ(ReadAll(Path("b.pz2")), "old b.pz2");
#else
  EXPECT_TRUE(fs::is_directory(Path("b.pz2/inside")));
#endif
  EXPECT_FALSE(ok);
  ExpectFailureText(err, Path("b.pz2"), 0);
  EXPECT_EQ(err.find("already replaced"), std::string::npos) << err;
  EXPECT_EQ(ReadAll(Path("a.rsr")), "old a.rsr");
  EXPECT_EQ(ReadAll(Path("a.pz2")), "old a.pz2");
#ifndef _WIN32
  EXPECT_EQ(fs::status(Path("a.pz2")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"a.pz2", "a.rsr", "b.pz2"}));
}

// ---- Faults: each call that writing a set makes fails in turn, through the table of calls.

enum Kind {
  kCreate,
  kWrite,
  kFlush,
  kClose,
  kKeepMode,
  kLink,
  kCopy,
  kRename,
  kRemove,
  kOpenFolder,
  kFolderId,
  kLock,
  kSyncFolder,
  kIdentify,
  kPlaceNew,
  kKinds
};
const char* const kKindNames[kKinds] = {
    "create", "write",       "flush",     "close", "keep-mode",   "link", "copy",     "rename",
    "remove", "open-folder", "folder-id", "lock",  "folder sync", "look", "place-new"};

#ifdef _WIN32
const uint32_t kIoError = ERROR_IO_DEVICE;
const uint32_t kDiskFull = ERROR_DISK_FULL;
const uint32_t kNoLinks = ERROR_NOT_SUPPORTED;
const uint32_t kTaken = ERROR_FILE_EXISTS;
const uint32_t kNotFound = ERROR_FILE_NOT_FOUND;
#else
const uint32_t kIoError = EIO;
const uint32_t kDiskFull = ENOSPC;
const uint32_t kNoLinks = EPERM;
const uint32_t kTaken = EEXIST;
const uint32_t kNotFound = ENOENT;
#endif

// Calls first to last (counted from 0) of one kind fail with code; with done, a call that changes
// the folder takes effect first, then reports the failure (a reply lost on NFS or FUSE).
struct Fault {
  Kind kind;
  int first, last;
  uint32_t code;
  bool done = false;
};

// The faults of the run being made, and the calls of each kind so far.
struct FaultPlan {
  std::vector<Fault> faults;
  int calls[kKinds] = {};
} plan;

// The fault of this call of kind k, if any.
const Fault* FaultOf(Kind k) {
  const int n = plan.calls[k]++;
  for (const Fault& f : plan.faults) {
    if (f.kind == k && n >= f.first && n <= f.last) return &f;
  }
  return nullptr;
}

uint32_t Injected(Kind k) {
  const Fault* f = FaultOf(k);
  return f ? f->code : 0;
}

// A call that changes the folder: real() is made unless its fault stops it first; the fault's code,
// or real()'s.
template <typename Call>
uint32_t Changing(Kind k, Call&& real) {
  const Fault* f = FaultOf(k);
  if (!f) return real();
  if (f->done) real();
  return f->code;
}

const SysCalls& Real() { return SysDefaultCalls(); }

const SysCalls kFaulty = {
    [](intptr_t at, const std::string& p, intptr_t* h) {
      intptr_t made = -1;
      const uint32_t c = Changing(kCreate, [&] { return Real().create(at, p, &made); });
      if (c == 0) *h = made;
      if (c != 0 && made != -1) Real().close(made);  // made, but reported as failed: not handed on
      return c;
    },
    [](intptr_t h, const void* d, size_t n) {
      const uint32_t c = Injected(kWrite);
      return c ? c : Real().write(h, d, n);
    },
    [](intptr_t h) {
      const uint32_t c = Injected(kFlush);
      return c ? c : Real().flush(h);
    },
    [](intptr_t h) {
      const uint32_t c = Injected(kClose);
      const uint32_t r = Real().close(h);  // the handle goes all the same
      return c ? c : r;
    },
    [](intptr_t h, const std::string& dest) {
      const uint32_t c = Injected(kKeepMode);
      return c ? c : Real().keep_mode(h, dest);
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Changing(kLink, [&] { return Real().link(at, from, to); });
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Changing(kCopy, [&] { return Real().copy(at, from, to); });
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Changing(kRename, [&] { return Real().rename(at, from, to); });
    },
    [](intptr_t at, const std::string& p) {
      return Changing(kRemove, [&] { return Real().remove(at, p); });
    },
    [](const std::string& folder, intptr_t* h) {
      const uint32_t c = Injected(kOpenFolder);
      return c ? c : Real().open_folder(folder, h);
    },
    [](intptr_t h, FileId* id) {
      const uint32_t c = Injected(kFolderId);
      return c ? c : Real().folder_id(h, id);
    },
    [](intptr_t h, uint32_t wait_ms) {
      const uint32_t c = Injected(kLock);
      return c ? c : Real().lock(h, wait_ms);
    },
    [](intptr_t h) {
      const uint32_t c = Injected(kSyncFolder);
      return c ? c : Real().sync_folder(h);
    },
    [](intptr_t h) { Real().close_folder(h); },
    [](intptr_t at, const std::string& name, FileId* id) {
      const uint32_t c = Injected(kIdentify);  // a look that answers wrongly once
      return c ? c : Real().identify(at, name, id);
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Changing(kPlaceNew, [&] { return Real().place_new(at, from, to); });
    },
};

// The set: three files that stand already and one new one, in this order.
const char* const kSetNames[] = {"a.rsr", "a.pz2", "n.pz2", "b.pz2"};

std::string OldBytes(const std::string& name) { return name == "n.pz2" ? "" : "old " + name; }
std::string NewBytes(const std::string& name) { return "new bytes of " + name; }

struct SetRun {
  bool ok;
  std::string message;  // the failure, or after a success what could not be removed or flushed
  bool waited = false;  // the commit found a folder locked (no other run holds one here)
};

// Writes the set into dir as the make command does: every member, then the commit.
SetRun WriteSet(const fs::path& dir, const SysCalls* calls, const std::vector<Fault>& faults = {}) {
  plan = FaultPlan{faults};
  FileSet set;
  set.calls = calls;
  // A wait here could only be for the run's own lock: said, then ended at once.
  bool waited = false;
  set.waiting_ctx = &waited;
  set.waiting = [](void* ctx, const std::string&) { *static_cast<bool*>(ctx) = true; };
  set.keep_waiting = [](void*) { return false; };
  std::string err, note;
  for (const char* name : kSetNames) {
    const std::string bytes = NewBytes(name);
    if (!WriteFileSafely((dir / name).string(), bytes.data(), bytes.size(), &err, &set)) {
      std::string left;
      FileSetAbort(&set, &left);
      // As the make command says it: nothing is renamed before the commit.
      return {false, err + "; no file of the set was replaced" +
                         (left.empty() ? "" : "; these files could not be removed: " + left)};
    }
  }
  const bool ok = FileSetCommit(&set, &err, &note);
  return {ok, ok ? note : err, waited};
}

void PutOldSet(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const char* name : kSetNames) {
    if (!OldBytes(name).empty()) Put(dir / name, OldBytes(name));
  }
}

// The folder holds the old set or the new one byte for byte, or a mixed one the message names file
// by file, the old files of the new ones kept under names it gives; nothing stands there that the
// message does not name; and success means the whole new set is in.
void ExpectTruthfulOutcome(const fs::path& dir, const SetRun& r) {
  std::vector<std::string> extras;
  for (const std::string& e : Entries(dir)) {
    if (std::find(std::begin(kSetNames), std::end(kSetNames), e) == std::end(kSetNames)) {
      extras.push_back(e);
      EXPECT_NE(r.message.find(e), std::string::npos) << "left unnamed: " << e;
    }
  }
  const size_t list = r.message.find("these files are new: ");
  const std::string fresh_list =
      list == std::string::npos ? "" : r.message.substr(list, r.message.find(';', list) - list);
  int fresh = 0;
  for (const char* name : kSetNames) {
    SCOPED_TRACE(name);
    const fs::path p = dir / name;
    if (fs::exists(p) && ReadAll(p) == NewBytes(name)) {
      ++fresh;
      if (r.ok) continue;
      EXPECT_NE(fresh_list.find(p.string()), std::string::npos) << r.message;
      if (OldBytes(name).empty()) continue;
      bool kept = false;
      for (const std::string& e : extras) kept = kept || ReadAll(dir / e) == OldBytes(name);
      EXPECT_TRUE(kept) << "the old file is lost";
    } else if (OldBytes(name).empty()) {
      EXPECT_FALSE(fs::exists(p));
    } else {
      EXPECT_EQ(ReadAll(p), OldBytes(name)) << r.message;
    }
  }
  if (r.ok) {
    EXPECT_EQ(fresh, 4);
  } else {
    EXPECT_EQ(r.message.find("no file of the set was replaced") != std::string::npos, fresh == 0)
        << r.message;
  }
}

TEST_F(FileioTest, EveryFailingCallLeavesTheOldSetOrTheNewOneAndSaysWhich) {
  PutOldSet(dir_);
  const SetRun clean = WriteSet(dir_, &kFaulty);
  ASSERT_TRUE(clean.ok) << clean.message;
  EXPECT_EQ(clean.message, "");
  ExpectTruthfulOutcome(dir_, clean);
  int calls[kKinds];
  std::copy(std::begin(plan.calls), std::end(plan.calls), calls);
  EXPECT_EQ(calls[kRename], 3);
  EXPECT_EQ(calls[kPlaceNew], 1);  // n.pz2, where nothing stood
  EXPECT_EQ(calls[kLink], 3);

  std::vector<std::vector<Fault>> runs;
  for (int k = 0; k < kKinds; ++k) {
    for (int n = 0; n < calls[k]; ++n) {
      runs.push_back({{Kind(k), n, n, kIoError}});
      if (k == kWrite || k == kFlush) runs.push_back({{Kind(k), n, n, kDiskFull}});
    }
  }
  for (int n = 0; n < calls[kRename]; ++n) {
    // No hard links (FAT): each old file is kept as a copy instead; then a rename fails.
    runs.push_back({{kLink, 0, 99, kNoLinks}, {kRename, n, n, kIoError}});
    // A rename fails, then putting the earlier files back fails too: the restores, or the removal
    // of the file that was new.
    runs.push_back({{kRename, n, 99, kIoError}});
    runs.push_back({{kRename, n, n, kIoError}, {kRemove, 0, 99, kIoError}});
  }
  // Calls that change the folder take effect but report a failure: what the folder holds decides.
  for (const Kind k : {kCreate, kLink, kRename, kRemove}) {
    for (int n = 0; n < calls[k]; ++n) runs.push_back({{k, n, n, kIoError, true}});
  }
  for (int n = 0; n < calls[kRename]; ++n) {
    runs.push_back({{kLink, 0, 99, kNoLinks}, {kCopy, n, n, kIoError, true}});
    // The rename back of a rollback, too.
    runs.push_back({{kRename, n, n, kIoError}, {kRename, n + 1, 99, kIoError, true}});
  }
  // A look answers wrongly once, anywhere ("no such file" for a file that is there, as FUSE and
  // network file systems can): no old file is replaced without a kept copy.  And the same while a
  // later failure puts the files back: the run's own new files are told from another program's by
  // what was recorded of them, not by one look.
  for (const uint32_t code : {kIoError, kNotFound}) {
    for (int m = 0; m < calls[kIdentify] + 8; ++m) {
      if (m < calls[kIdentify]) runs.push_back({{kIdentify, m, m, code}});
      for (int n = 0; n < calls[kRename]; ++n)
        runs.push_back({{kRename, n, n, kIoError}, {kIdentify, m, m, code}});
      runs.push_back({{kPlaceNew, 0, 0, kIoError}, {kIdentify, m, m, code}});
    }
  }
  // A call that made its file but answered that the name was taken (EINTR, then EEXIST on the
  // retry): every name the run may have made is looked for and removed or named.
  for (const Kind k : {kCreate, kLink}) {
    for (int n = 0; n < calls[k]; ++n) runs.push_back({{k, n, n, kTaken, true}});
  }
  for (int n = 0; n < calls[kLink]; ++n)
    runs.push_back({{kLink, 0, 99, kNoLinks}, {kCopy, n, n, kTaken, true}});
  // An unfinished file that cannot be removed after its write failed.
  runs.push_back({{kWrite, 2, 2, kIoError}, {kRemove, 0, 99, kIoError}});
  runs.push_back({{kLink, 0, 99, kNoLinks}, {kCopy, 1, 1, kIoError}});
#ifndef _WIN32
  // A file system that takes no lock (NFS, CIFS): the set goes in without one.
  for (const uint32_t code : {uint32_t{ENOLCK}, uint32_t{EBADF}, uint32_t{EOPNOTSUPP}}) {
    SCOPED_TRACE(SysReason(code));
    PutOldSet(dir_);
    const SetRun r = WriteSet(dir_, &kFaulty, {{kLock, 0, 99, code}});
    EXPECT_TRUE(r.ok) << r.message;
    ExpectTruthfulOutcome(dir_, r);
  }
#endif
  for (const auto& faults : runs) {
    std::string name;
    for (const Fault& f : faults)
      name += std::string(kKindNames[f.kind]) + " " + std::to_string(f.first) + " " +
              SysReason(f.code) + (f.done ? " (done) " : " ");
    SCOPED_TRACE(name);
    PutOldSet(dir_);
    const SetRun r = WriteSet(dir_, &kFaulty, faults);
    ExpectTruthfulOutcome(dir_, r);
    EXPECT_FALSE(r.waited) << "the run waited for its own lock";
    // Only a file that could not be removed or a folder not flushed lets the set succeed, and a
    // link, rename or removal that took effect all the same.
    // A look that answers wrongly once, and a call that made its file but said the name was
    // taken, stop nothing.
    const Kind k = faults.back().kind;
    const bool taken = faults.back().code == kTaken;
    if (faults.size() == 1) {
      EXPECT_EQ(r.ok, k == kRemove || k == kSyncFolder || k == kIdentify ||
                          (faults[0].done && (k != kCreate || taken)))
          << r.message;
    } else if (taken) {
      EXPECT_TRUE(r.ok) << r.message;
    }
  }
}

// ---- Crashes: the machine stops at a chosen call, and what was not flushed is lost.
//
// The disk is modelled as a file system that keeps a file's bytes once the file is flushed and a
// folder's names once the folder is flushed, and loses everything else at a power cut (the worst a
// journalling file system may do).  From the chosen call on, no call reaches the disk; then the
// folder is made to hold what the disk would hold after the machine starts again.

struct Disk {
  std::map<std::string, std::string> names;    // durable: name in the folder -> file identity
  std::map<std::string, std::string> data;     // durable: file identity -> bytes
  std::map<intptr_t, std::string> open_files;  // handle -> path, while open
  std::set<intptr_t> flushed;                  // open handles flushed since their last write
  int calls = 0, crash_at = -1;
} disk;

std::string IdOf(const std::string& path) {
  FileId id;
  if (SysIdentify(path, &id) != 0) return "";
  return std::to_string(id.volume) + ":" + std::to_string(id.index);
}

// Every name in the folder now, by identity.
std::map<std::string, std::string> NamesNow(const fs::path& dir) {
  std::map<std::string, std::string> names;
  for (const std::string& e : Entries(dir)) names[e] = IdOf((dir / e).string());
  return names;
}

fs::path disk_dir;

// True once the machine has stopped: this call and every later one do nothing.
bool Crashed() { return disk.crash_at >= 0 && disk.calls++ >= disk.crash_at; }

const SysCalls kCrashing = {
    [](intptr_t at, const std::string& p, intptr_t* h) {
      if (Crashed()) return kIoError;
      const uint32_t c = Real().create(at, p, h);
      if (c == 0) disk.open_files[*h] = at == kNoFolder ? p : (disk_dir / p).string();
      return c;
    },
    [](intptr_t h, const void* d, size_t n) {
      if (Crashed()) return kIoError;
      disk.flushed.erase(h);
      return Real().write(h, d, n);
    },
    [](intptr_t h) {
      if (Crashed()) return kIoError;
      const uint32_t c = Real().flush(h);
      // Its bytes are read once it is closed (Windows shares an open temporary file with no one).
      if (c == 0) disk.flushed.insert(h);
      return c;
    },
    [](intptr_t h) {
      const uint32_t c = Real().close(h);  // the handle goes all the same
      const std::string path = disk.open_files[h];
      if (disk.flushed.erase(h)) disk.data[IdOf(path)] = ReadAll(path);
      disk.open_files.erase(h);
      return Crashed() ? kIoError : c;
    },
    [](intptr_t h, const std::string& dest) {
      return Crashed() ? kIoError : Real().keep_mode(h, dest);
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Crashed() ? kIoError : Real().link(at, from, to);
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      if (Crashed()) return kIoError;
      const uint32_t c = Real().copy(at, from, to);  // flushed before it returns
      if (c == 0) disk.data[IdOf((disk_dir / to).string())] = ReadAll(disk_dir / to);
      return c;
    },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Crashed() ? kIoError : Real().rename(at, from, to);
    },
    [](intptr_t at, const std::string& p) { return Crashed() ? kIoError : Real().remove(at, p); },
    [](const std::string& folder, intptr_t* h) {
      return Crashed() ? kIoError : Real().open_folder(folder, h);
    },
    [](intptr_t h, FileId* id) { return Crashed() ? kIoError : Real().folder_id(h, id); },
    [](intptr_t h, uint32_t wait_ms) { return Crashed() ? kIoError : Real().lock(h, wait_ms); },
    [](intptr_t h) {
      if (Crashed()) return kIoError;
      const uint32_t c = Real().sync_folder(h);
      if (c == 0) disk.names = NamesNow(disk_dir);
      return c;
    },
    [](intptr_t h) { Real().close_folder(h); },
    [](intptr_t at, const std::string& name, FileId* id) { return Real().identify(at, name, id); },
    [](intptr_t at, const std::string& from, const std::string& to) {
      return Crashed() ? kIoError : Real().place_new(at, from, to);
    },
};

// The folder as the disk holds it after the machine starts again.
void PowerCut(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& [name, id] : disk.names) {
    const auto kept = disk.data.find(id);
    Put(dir / name, kept == disk.data.end() ? "" : kept->second);  // bytes never flushed: gone
  }
}

// Starts the disk with the folder as it is, all on the disk already.
void Settle(const fs::path& dir, int crash_at) {
  disk = Disk{};
  disk.crash_at = crash_at;
  disk.names = NamesNow(dir);
  for (const auto& [name, id] : disk.names) disk.data[id] = ReadAll(dir / name);
  disk_dir = dir;
}

// The set is the old one or the new one, whole, after a crash at any call; and a run that said the
// new set is in has it on the disk.  What else stands is a temporary file, named as one.
TEST_F(FileioTest, ACrashAtAnyCallLeavesTheOldSetOrTheNewOneOnTheDisk) {
  PutOldSet(dir_);
  Settle(dir_, -1);
  const SetRun clean = WriteSet(dir_, &kCrashing);
  ASSERT_TRUE(clean.ok) << clean.message;
  const int calls = disk.calls;
  PowerCut(dir_);
  for (const char* name : kSetNames) EXPECT_EQ(ReadAll(dir_ / name), NewBytes(name)) << name;

  for (int at = 0; at <= calls; ++at) {
    SCOPED_TRACE("crash at call " + std::to_string(at));
    PutOldSet(dir_);
    Settle(dir_, at);
    WriteSet(dir_, &kCrashing);
    PowerCut(dir_);
    int fresh = 0, old = 0;
    for (const char* name : kSetNames) {
      const fs::path p = dir_ / name;
      if (fs::exists(p) && ReadAll(p) == NewBytes(name)) ++fresh;
      if (OldBytes(name).empty() ? !fs::exists(p) : ReadAll(p) == OldBytes(name)) ++old;
    }
    EXPECT_TRUE(fresh == 4 || old == 4) << fresh << " new, " << old << " old";
    for (const std::string& e : Entries(dir_)) {
      if (std::find(std::begin(kSetNames), std::end(kSetNames), e) == std::end(kSetNames)) {
        EXPECT_EQ(e.rfind(".kickpose-", 0), 0u) << e;
      }
    }
  }
}

// Two runs prepare sets on the same names; the other one's set goes in first, and this one's last
// rename fails (a folder has come to stand at its last name): this run puts back the other run's
// files, not its own view of the folder when it began.
TEST_F(FileioTest, ARollbackPutsBackWhatStoodAtTheCommitNotAtThePreparation) {
  FileSet mine, other;
  std::string err;
  for (const char* name : kSetNames) {
    ASSERT_TRUE(WriteFileSafely(Path(name), "mine", 4, &err, &mine)) << err;
  }
  for (const char* name : kSetNames) {
    ASSERT_TRUE(WriteFileSafely(Path(name), "other", 5, &err, &other)) << err;
  }
  ASSERT_TRUE(FileSetCommit(&other, &err)) << err;
  fs::remove(Path("b.pz2"));
  fs::create_directories(Path("b.pz2/inside"));
  EXPECT_FALSE(FileSetCommit(&mine, &err));
  EXPECT_NE(err.find("no file of the set was replaced"), std::string::npos) << err;
  for (const char* name : {"a.rsr", "a.pz2", "n.pz2"})
    EXPECT_EQ(ReadAll(Path(name)), "other") << name;
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"a.pz2", "a.rsr", "b.pz2", "n.pz2"}));
}

#ifndef _WIN32
// A signal that comes while the files are being renamed is held back until the renames are done and
// the folder is flushed: a handler then finds the whole new set in place and on the disk, and the
// set saying so.
struct SignalSeen {
  int in_place = -1;
  bool all_new = false;
  bool flushed = false;  // the folder was flushed before the signal came
} seen;
bool folder_flushed = false;
const FileSet* watched = nullptr;
fs::path watched_dir;

int raised_signal = 0;

// The terminal's and kill's signals, and those of a fault, sent by a process (raise: SI_TKILL).
TEST_F(FileioTest, ASignalDuringTheRenamesArrivesOnceTheSetIsIn) {
  for (const int sig : {SIGHUP, SIGSEGV, SIGBUS, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    PutOldSet(dir_);
    watched_dir = dir_;
    raised_signal = sig;
    struct sigaction sa = {}, old = {};
    sa.sa_handler = [](int) {
      seen.in_place = watched->in_place;
      seen.flushed = folder_flushed;
      seen.all_new = true;
      for (const char* name : kSetNames)
        seen.all_new &= ReadAll(watched_dir / name) == NewBytes(name);
    };
    sigaction(sig, &sa, &old);
    SysCalls raising = SysDefaultCalls();
    raising.rename = [](intptr_t at, const std::string& from, const std::string& to) {
      if (seen.in_place == -1) raise(raised_signal);
      seen.in_place = -2;  // raised once
      return SysDefaultCalls().rename(at, from, to);
    };
    raising.sync_folder = [](intptr_t folder) {
      folder_flushed = true;
      return SysDefaultCalls().sync_folder(folder);
    };
    seen = SignalSeen{};
    folder_flushed = false;
    FileSet set;
    set.calls = &raising;
    watched = &set;
    std::string err;
    for (const char* name : kSetNames) {
      const std::string bytes = NewBytes(name);
      ASSERT_TRUE(WriteFileSafely(Path(name), bytes.data(), bytes.size(), &err, &set)) << err;
    }
    EXPECT_TRUE(FileSetCommit(&set, &err)) << err;
    sigaction(sig, &old, nullptr);
    EXPECT_EQ(seen.in_place, kSetInPlace);
    EXPECT_TRUE(seen.all_new);
    EXPECT_TRUE(seen.flushed) << "the signal came before the new set was on the disk";
  }
}
#endif

// Another run holds the folder's lock while this one's set is ready: the commit says it waits, asks
// every tenth of a second whether to go on, and once told to stop writes nothing and says so.
std::atomic<int> holder{0};  // 1: the other run holds the lock; 2: it may go on

TEST_F(FileioTest, AWaitForAnotherRunsLockCanBeCancelled) {
  PutOldSet(dir_);
  SysCalls holding = SysDefaultCalls();
  holding.rename = [](intptr_t at, const std::string& from, const std::string& to) {
    holder = 1;
    while (holder != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return SysDefaultCalls().rename(at, from, to);
  };
  holder = 0;
  FileSet other;
  other.calls = &holding;
  std::string err;
  ASSERT_TRUE(WriteFileSafely(Path("a.pz2"), "other", 5, &err, &other)) << err;
  std::thread commit([&other] {
    std::string why;
    EXPECT_TRUE(FileSetCommit(&other, &why)) << why;
  });
  while (holder != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  struct Asked {
    std::string folder;
    int times = 0;
  } asked;
  FileSet mine;
  mine.waiting_ctx = &asked;
  mine.waiting = [](void* ctx, const std::string& f) { static_cast<Asked*>(ctx)->folder = f; };
  mine.keep_waiting_ctx = &asked;
  mine.keep_waiting = [](void* ctx) { return ++static_cast<Asked*>(ctx)->times < 3; };
  for (const char* name : {"a.pz2", "b.pz2"})
    ASSERT_TRUE(WriteFileSafely(Path(name), "mine", 4, &err, &mine)) << err;
  const bool ok = FileSetCommit(&mine, &err);
  holder = 2;
  commit.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(asked.times, 3);
  TargetInfo t;
  ASSERT_TRUE(InspectTarget(Path("a.pz2"), &t, nullptr));
  EXPECT_EQ(asked.folder, t.folder);
  EXPECT_EQ(err, t.folder +
                     ": the wait for another kickpose run to finish writing here was cancelled; "
                     "no file of the set was replaced");
  EXPECT_EQ(ReadAll(Path("a.pz2")), "other");
  EXPECT_EQ(ReadAll(Path("b.pz2")), OldBytes("b.pz2"));
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"a.pz2", "a.rsr", "b.pz2"}));
}

// What the signal-safe removal could not remove, as it names them.
std::vector<std::string> unremoved_named;
void CollectUnremoved(const char* path) { unremoved_named.emplace_back(path); }

// A signal handler finds every file the run made and could not remove named: an unfinished one it
// cannot remove itself, and the old files' second names the commit could not remove once the set
// was in, right before the signals it held back arrived.
TEST_F(FileioTest, TheSignalSafeRemovalNamesWhatStays) {
  PutOldSet(dir_);
  plan = FaultPlan{{{kRemove, 0, 99, kIoError}}};
  FileSet set;
  set.calls = &kFaulty;
  std::string err, note;
  for (const char* name : {"a.pz2", "b.pz2"}) {
    const std::string bytes = NewBytes(name);
    ASSERT_TRUE(WriteFileSafely(Path(name), bytes.data(), bytes.size(), &err, &set)) << err;
  }
  ASSERT_TRUE(FileSetCommit(&set, &err, &note)) << err;
  ASSERT_EQ(set.unremoved_count, 2);
  unremoved_named.clear();
  FileSetRemoveTemps(&set, CollectUnremoved);
  EXPECT_EQ(unremoved_named, (std::vector<std::string>{set.unremoved[0], set.unremoved[1]}));
  for (const std::string& kept : unremoved_named) {
    EXPECT_EQ(fs::path(kept).filename().string().rfind(".kickpose-replaced-", 0), 0u) << kept;
    EXPECT_NE(note.find(kept), std::string::npos) << note;
  }

  OutFile open;  // the next set begins: what the last one left is its message's now
  ASSERT_TRUE(OutFileOpen(&open, Path("n.pz2"), &err, &set)) << err;
  unremoved_named.clear();
  FileSetRemoveTemps(&set, CollectUnremoved);
  EXPECT_EQ(unremoved_named, std::vector<std::string>{open.temp_path});
  plan = FaultPlan{};
  OutFileAbort(&open);
}

#ifndef _WIN32
// The case probe is the run's own from before it is made until it is removed: a signal removes it
// too, and one that cannot be removed is named.
TEST_F(FileioTest, TheCaseProbeIsOwnedUntilRemovedOrNamed) {
  FileSet set;
  set.probe.remove = [](const std::string&) -> uint32_t { return EIO; };
  bool folds = true;
  std::string err;
  EXPECT_FALSE(FoldsCase(dir_.string(), &folds, &err, &set.probe));
  EXPECT_EQ(set.probe.made, 1);
  EXPECT_EQ(fs::path(set.probe.path).parent_path(), dir_);
  EXPECT_EQ(err, set.probe.path + ": it could not be removed: " + std::strerror(EIO));
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{fs::path(set.probe.path).filename().string()});
  unremoved_named.clear();
  FileSetRemoveTemps(&set, CollectUnremoved);  // as a signal handler would, with the real unlink
  EXPECT_TRUE(unremoved_named.empty());
  EXPECT_TRUE(Entries(dir_).empty());

  set.probe.remove = nullptr;
  ASSERT_TRUE(FoldsCase(dir_.string(), &folds, &err, &set.probe)) << err;
  EXPECT_EQ(set.probe.made, 0);
  EXPECT_TRUE(Entries(dir_).empty());

  // Its creation made it but answered that the name was taken (EINTR, then EEXIST on the retry),
  // or failed otherwise after making it: still the run's, checked and removed; a name that was
  // taken before is stepped over, untouched.
  const std::string pid = std::to_string(SysProcessId());
  Put(dir_ / (".kickpose-Case-" + pid + "-0.tmp"), "left by an earlier run");
  for (const uint32_t answer : {uint32_t{EEXIST}, uint32_t{EIO}}) {
    SCOPED_TRACE(std::strerror(static_cast<int>(answer)));
    static uint32_t answered;
    answered = answer;
    set.probe.create = [](const std::string& path) -> uint32_t {
      if (fs::exists(path)) return EEXIST;
      Put(path, "");
      return answered;
    };
    EXPECT_TRUE(FoldsCase(dir_.string(), &folds, &err, &set.probe)) << err;
    EXPECT_EQ(set.probe.made, 0);
    EXPECT_EQ(set.probe.path, (dir_ / (".kickpose-Case-" + pid + "-1.tmp")).string());
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{".kickpose-Case-" + pid + "-0.tmp"});
  }
}
#endif

// A kept copy left by an earlier process of the same id (killed mid-commit) is the only copy of an
// old file: it stays as it is.
TEST_F(FileioTest, AKeptCopyOfAnotherRunIsNeverTouched) {
  PutOldSet(dir_);
  for (uint32_t n = 0; n < 3; ++n) {
    Put(dir_ / (".kickpose-replaced-" + std::to_string(SysProcessId()) + "-" + std::to_string(n) +
                ".tmp"),
        "the only copy " + std::to_string(n));
  }
  const auto before = Entries(dir_);
  const SetRun r = WriteSet(dir_, nullptr);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Entries(dir_).size(), before.size() + 1);  // n.pz2
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(ReadAll(dir_ / (".kickpose-replaced-" + std::to_string(SysProcessId()) + "-" +
                              std::to_string(n) + ".tmp")),
              "the only copy " + std::to_string(n));
  }
}

// The folder is moved away while the set is being written, and another may be put in its place
// with files under the temporary names: the set does not go in, the files found in the new folder
// are left alone, and the run's temporaries, made through the folder's handle, are removed where
// the folder went, whether the commit finds the folder gone or the set is abandoned.
TEST_F(FileioTest, AFolderMovedOrSwappedDuringTheRunTakesItsTemporariesAlong) {
  for (const bool swapped : {false, true}) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(swapped ? "swapped" : "moved") + (commit ? ", commit" : ", abort"));
      fs::remove_all(dir_ / "sub");
      fs::remove_all(dir_ / "moved");
      fs::create_directory(dir_ / "sub");
      Put(dir_ / "sub" / "a.pz2", kOld);
      FileSet set;
      std::string err;
      ASSERT_TRUE(WriteFileSafely((dir_ / "sub" / "a.pz2").string(), "mine", 4, &err, &set)) << err;
      OutFile open;  // the second still being written when the folder goes
      ASSERT_TRUE(OutFileOpen(&open, (dir_ / "sub" / "b.pz2").string(), &err, &set)) << err;
      ASSERT_TRUE(OutFileWrite(&open, "half", 4, &err)) << err;
      std::error_code moved;
      fs::rename(dir_ / "sub", dir_ / "moved", moved);
#ifdef _WIN32
      // The set holds its folder from its first file on, so that it cannot be moved meanwhile.
      if (!moved) {
        OutFileAbort(&open);
        FileSetAbort(&set);
        GTEST_SKIP() << "this system let a folder the set holds be moved (Wine does)";
      }
      OutFileAbort(&open);
      FileSetAbort(&set);
      EXPECT_EQ(Entries(dir_ / "sub"), std::vector<std::string>{"a.pz2"});
      continue;
#endif
      ASSERT_FALSE(moved) << moved.message();
      if (swapped) {
        fs::create_directory(dir_ / "sub");
        for (int i = 0; i < set.count; ++i) Put(set.members[i].temp, "another file");
      }
      if (commit) {
        EXPECT_TRUE(OutFileCommit(&open, &err)) << err;
        EXPECT_FALSE(FileSetCommit(&set, &err));
        EXPECT_NE(err.find("its folder was moved or replaced"), std::string::npos) << err;
        EXPECT_NE(err.find("no file of the set was replaced"), std::string::npos) << err;
      } else {
        OutFileAbort(&open);
        FileSetAbort(&set);
      }
      EXPECT_EQ(Entries(dir_ / "moved"), std::vector<std::string>{"a.pz2"});
      EXPECT_EQ(ReadAll(dir_ / "moved" / "a.pz2"), kOld);
      if (swapped) {
        EXPECT_EQ(Entries(dir_ / "sub").size(), 2u);
        for (const std::string& e : Entries(dir_ / "sub")) {
          EXPECT_EQ(e.rfind(".kickpose-unfinished-", 0), 0u) << e;
          EXPECT_EQ(ReadAll(dir_ / "sub" / e), "another file");
        }
      }
    }
  }
}

// The folder is moved away in the middle of the renames: the commit goes on in the folder it
// opened, wherever that is now, so the set goes in whole there, no stray is left, and the note says
// where the folder went.  (On Windows the commit holds the folder, which then cannot be moved.)
fs::path moving_from, moving_to;
bool moved_away = false;
TEST_F(FileioTest, AFolderMovedDuringTheRenamesKeepsItsSetWhole) {
  moving_from = dir_ / "sub";
  moving_to = dir_ / "moved";
  fs::create_directory(moving_from);
  for (const char* name : kSetNames) {
    if (!OldBytes(name).empty()) Put(moving_from / name, OldBytes(name));
  }
  SysCalls moving = SysDefaultCalls();
  moving.rename = [](intptr_t at, const std::string& from, const std::string& to) {
    std::error_code ec;  // Windows keeps the folder from being moved while the commit holds it
    if (at != kNoFolder && fs::exists(moving_from)) {
      fs::rename(moving_from, moving_to, ec);
      moved_away = !ec;
    }
    return SysDefaultCalls().rename(at, from, to);
  };
  FileSet set;
  set.calls = &moving;
  std::string err, note;
  for (const char* name : kSetNames) {
    const std::string bytes = NewBytes(name);
    ASSERT_TRUE(
        WriteFileSafely((moving_from / name).string(), bytes.data(), bytes.size(), &err, &set))
        << err;
  }
  moved_away = false;
  const bool ok = FileSetCommit(&set, &err, &note);
#ifdef _WIN32
  if (moved_away) GTEST_SKIP() << "this system let a folder the commit holds be moved (Wine does)";
#endif
  ASSERT_TRUE(ok) << err;
  std::vector<std::string> names(std::begin(kSetNames), std::end(kSetNames));
  std::sort(names.begin(), names.end());
#ifdef _WIN32
  EXPECT_FALSE(fs::exists(moving_to));
  EXPECT_EQ(Entries(moving_from), names);
  for (const char* name : kSetNames) EXPECT_EQ(ReadAll(moving_from / name), NewBytes(name)) << name;
  EXPECT_EQ(note, "");
#else
  EXPECT_FALSE(fs::exists(moving_from));
  EXPECT_EQ(Entries(moving_to), names);
  for (const char* name : kSetNames) EXPECT_EQ(ReadAll(moving_to / name), NewBytes(name)) << name;
#endif
#ifdef __linux__
  EXPECT_NE(note.find(fs::canonical(dir_).string() + "/sub was moved to " +
                      fs::canonical(moving_to).string()),
            std::string::npos)
      << note;
#elif !defined(_WIN32)
  EXPECT_NE(note.find("was moved"), std::string::npos) << note;
#endif
}

TEST_F(FileioTest, TemporaryNamesSayWhatTheyAreAndDoNotGrowWithTheTarget) {
  OutFile f;
  std::string err;
  ASSERT_TRUE(OutFileOpen(&f, Path(std::string(200, 'n').c_str()), &err)) << err;
  const std::string name = fs::path(f.temp_path).filename().string();
  EXPECT_EQ(name.rfind(".kickpose-unfinished-", 0), 0u) << name;
  EXPECT_LT(name.size(), 40u) << name;
  EXPECT_EQ(fs::path(f.temp_path).parent_path(), dir_);
  OutFileAbort(&f);
}

#ifdef _WIN32

// The names in a folder whose path may be longer than 260 characters, through the long-path form.
std::vector<std::string> LongEntries(const std::wstring& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW((L"\\\\?\\" + dir + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return {"(cannot list " + std::to_string(GetLastError()) + ")"};
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::u8string utf8 = fs::path(name).u8string();
    names.emplace_back(utf8.begin(), utf8.end());
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

// Paths are UTF-8, and the temporary file beside a target that nearly fills the system's old limit
// of 260 characters is still written.
TEST_F(FileioTest, Utf8NamesAndPathsPastTheOldLimit) {
  const std::string accented =
      "Gr\xC3\xBC\xC3\x9F"
      "e-\xE6\xB3\xB3.pz2";  // "Grüße-泳.pz2"
  const std::string deep = Path(std::string(120, 'd').c_str()) + "\\" + std::string(120, 'e');
  fs::create_directories(fs::path(std::u8string(deep.begin(), deep.end())));
  for (const std::string& path :
       {Path("") + accented, deep + "\\" + std::string(40, 'f') + ".pz2"}) {
    SCOPED_TRACE(path);
    std::string err;
    ASSERT_TRUE(WriteFileSafely(path, "new", 3, &err)) << err;
    const fs::path p(std::u8string(path.begin(), path.end()));
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    const std::vector<std::string> entries = LongEntries(p.parent_path().wstring());
    EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end());
    for (const std::string& e : entries) EXPECT_NE(e.rfind(".kickpose-unfinished-", 0), 0u) << e;
    EXPECT_EQ(ReadAll(p), "new");
  }
  EXPECT_GT(deep.size() + 45, 260u);
}

// The old file's hidden and archive attributes go to the new one.
TEST_F(FileioTest, AttributesOfTheOldFileStay) {
  const std::string path = Path("hidden.pz2");
  Put(path, kOld);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  std::string err;
  ASSERT_TRUE(WriteFileSafely(path, "new", 3, &err)) << err;
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A path that is not UTF-8 names no file: refused with its name, and nothing written.
TEST_F(FileioTest, PathThatIsNotUtf8Refused) {
  const std::string path = Path("") + "swim-\xE6\xB3.pz2";  // a character cut short
  std::string err;
  EXPECT_FALSE(WriteFileSafely(path, "new", 3, &err));
  EXPECT_EQ(err.rfind(path + ": ", 0), 0u) << err;
  EXPECT_TRUE(Entries(dir_).empty());
}

// A target another program holds open without sharing: the move is tried again for about a second,
// then refused with the system's reason; the target keeps its bytes and no temporary file is left.
TEST_F(FileioTest, TargetHeldOpenByAnotherProgram) {
  const std::string path = Path("held.pz2");
  Put(path, kOld);
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string err;
  const bool ok = WriteFileSafely(path, "new", 3, &err);
  CloseHandle(h);
  EXPECT_FALSE(ok);
  ExpectFailureText(err, path, 0);
  EXPECT_EQ(ReadAll(path), kOld);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"held.pz2"});
}

#else  // _WIN32

// An existing target: a symbolic link is followed and stays a link, the permission bits stay, and a
// file without any write bit is refused.
TEST_F(FileioTest, ExistingTargetsKeepWhatTheyAre) {
  fs::create_directory(Path("real"));
  const struct {
    const char* name;
    const char* target;  // written to
    // a link made first at target, leading here (relative to target's folder); or null
    const char* link;
    const char* file;  // the file that gets the new bytes
    fs::perms mode;    // of the existing file
    bool refused;
  } cases[] = {
      {"a relative link", "rel.pz2", "real/r.pz2", "real/r.pz2",
       fs::perms::owner_read | fs::perms::owner_write, false},
      {"a link to a link", "chain.pz2", "rel.pz2", "real/r.pz2",
       fs::perms::owner_read | fs::perms::owner_write, false},
      {"a link to a file not there yet", "dangling.pz2", "real/new.pz2", "real/new.pz2",
       fs::perms::none, false},
      {"private bits", "private.pz2", nullptr, "private.pz2",
       fs::perms::owner_read | fs::perms::owner_write, false},
      {"shared bits", "shared.pz2", nullptr, "shared.pz2",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write |
           fs::perms::others_read,
       false},
      {"read-only", "ro.pz2", nullptr, "ro.pz2", fs::perms::owner_read | fs::perms::group_read,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode != fs::perms::none) {
      Put(Path(c.file), kOld);
      fs::permissions(Path(c.file), c.mode);
    }
    if (c.link && !fs::is_symlink(Path(c.target))) fs::create_symlink(c.link, Path(c.target));
    std::string err;
    const bool ok = WriteFileSafely(Path(c.target), "new", 3, &err);
    EXPECT_EQ(ok, !c.refused) << err;
    if (c.refused) {
      EXPECT_EQ(err, Path(c.target) + ": the file is read-only");
      EXPECT_EQ(ReadAll(Path(c.file)), kOld);
    } else {
      EXPECT_EQ(ReadAll(Path(c.file)), "new");
    }
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(Path(c.target)));
    }
    if (c.mode != fs::perms::none) {
      EXPECT_EQ(fs::status(Path(c.file)).permissions() & fs::perms::all, c.mode);
    }
    EXPECT_TRUE(Temps(dir_).empty());
    EXPECT_TRUE(Temps(dir_ / "real").empty());
  }
}

// In a sticky folder everyone may write in (as /tmp), a link at a target is followed only as the
// kernel's protected_symlinks would follow it: the runner's own or the folder owner's, never
// another user's, which could lead a write (by root above all) to any file.
TEST_F(FileioTest, ALinkInASharedStickyFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  Put(dir_ / "outside.pz2", kOld);
  fs::create_symlink(dir_ / "outside.pz2", shared / "mine.pz2");
  std::string err;
  ASSERT_TRUE(WriteFileSafely((shared / "mine.pz2").string(), "new", 3, &err)) << err;
  EXPECT_EQ(ReadAll(dir_ / "outside.pz2"), "new");

  Put(dir_ / "outside.pz2", kOld);
  fs::create_symlink(dir_ / "outside.pz2", shared / "planted.pz2");
  const uid_t other = getuid() == 65534 ? 65533 : 65534;
  if (lchown((shared / "planted.pz2").c_str(), other, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "a link of another user needs root to make: " << std::strerror(errno);
  const std::string planted = (shared / "planted.pz2").string();
  TargetInfo t;
  ASSERT_TRUE(InspectTarget(planted, &t, &err)) << err;
  EXPECT_TRUE(t.untrusted_link);
  EXPECT_EQ(t.dest, planted);
  EXPECT_FALSE(WriteFileSafely(planted, "new", 3, &err));
  EXPECT_EQ(err, planted + ": " + kUntrustedLink);
  EXPECT_EQ(ReadAll(dir_ / "outside.pz2"), kOld);
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(Entries(shared), (std::vector<std::string>{"mine.pz2", "planted.pz2"}));
}

struct ChildResult {
  bool ran = false;  // the child got as far as the write
  bool ok = false;
  std::string err;
};

// Runs fn in a forked child, so that dropped privileges or resource limits end with it; fn returns
// WriteFileSafely's result and fills *err, or returns false with "setup: ..." when it could not
// prepare.
ChildResult InChild(const std::function<bool(std::string*)>& fn) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string err;
    const bool ok = fn(&err);
    const std::string msg = std::string(ok ? "1" : "0") + err;
    if (write(fds[1], msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ChildResult r;
  if (msg.empty()) return r;
  r.ok = msg[0] == '1';
  r.err = msg.substr(1);
  r.ran = r.err.rfind("setup: ", 0) != 0;
  return r;
}

TEST_F(FileioTest, FolderWithoutWritePermission) {
  const std::string path = Path("swim.pz2");
  Put(path, kOld);
  fs::permissions(path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                            ~fs::perms::others_exec);  // the file itself anyone may write
  // No one may write in the folder, its owner included (the tests may run as an ordinary user).
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const ChildResult r = InChild([&](std::string* err) {
    // Root passes every permission check, so become an ordinary user first.
    const uid_t nobody = 65534;
    if (getuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
      *err = std::string("setup: cannot drop privileges: ") + std::strerror(errno);
      return false;
    }
    if (access(dir_.c_str(), W_OK) == 0) {
      *err = "setup: the folder is still writable";
      return false;
    }
    return WriteFileSafely(path, "new", 3, err);
  });
  // Only root in a user namespace (no other user mapped) can neither drop its rights nor lose them.
  if (!r.ran) GTEST_SKIP() << r.err;
  EXPECT_FALSE(r.ok);
  ExpectFailureText(r.err, path, EACCES);
  EXPECT_EQ(ReadAll(path), kOld);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
}

TEST_F(FileioTest, WriteThatFailsHalfWay) {
  const std::string path = Path("swim.pz2");
  Put(path, kOld);
  const std::string big(10000, 'n');
  std::string err;
  {
    FileSizeLimit limit(4096);  // the first 4,096 bytes go out, then write fails with EFBIG
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(WriteFileSafely(path, big.data(), big.size(), &err));
  }
  ExpectFailureText(err, path, EFBIG);
  EXPECT_EQ(ReadAll(path), kOld);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
}

#endif  // _WIN32

}  // namespace
