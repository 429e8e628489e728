// The POSIX half of the checks before a set is written: lstat and readlink to follow a link at a
// target, realpath and stat for its folder, faccessat for the user's right to write the file and in
// the folder, a probe file for the folder's case, statvfs for its room.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "fileio/targets-sys.h"
#include "fileio/targets.h"

namespace {

// How many symbolic links one target may pass through, as the system allows for a path.
constexpr int kMaxLinks = 40;

// Whether a symbolic link (its lstat in link) may be followed as the kernel's protected_symlinks
// lets it be: in a folder that is sticky and that everyone may write in (/tmp), only a link of the
// folder's owner or of this user, so that no link another user planted there leads a write (by root
// above all) to a file of the link's choosing.
bool MayFollow(const std::string& path, const struct stat& link) {
  const size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  struct stat fst;
  if (stat(folder.c_str(), &fst) != 0) return true;  // the write that follows will say why
  const bool shared = (fst.st_mode & S_ISVTX) != 0 && (fst.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == fst.st_uid || link.st_uid == geteuid();
}

// The name the system gives the user uid ("root"), or "user UID".
std::string UserName(uid_t uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name[0] != '\0')
    return found->pw_name;
  return "user " + std::to_string(uid);
}

// Why no new file can be made in folder, the folder of the new file (as typed where it does not
// resolve), or "" when this user may make one there.
std::string FolderProblem(const std::string& folder) {
  const std::string named = "the folder " + folder;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return named + " does not exist";
    if (errno == ENOTDIR) return named + " does not exist: a part of its path is a file";
    return named + ": " + strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return folder + " is a file, not a folder";
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  if (errno == EROFS) return named + " is on a file system mounted read-only";
  if (errno != EACCES && errno != EPERM) return named + ": " + strerror(errno);
  if (st.st_uid == geteuid())
    return named + " is read-only; make it writable, or choose another folder";
  return named + " belongs to " + UserName(st.st_uid) +
         ", and you may not write in it; choose another folder";
}

// Makes the probe at path, new: 0 or errno.
uint32_t MakeProbe(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return static_cast<uint32_t>(errno);
  close(fd);
  return 0;
}

}  // namespace

std::string SysReason(uint32_t code) { return strerror(static_cast<int>(code)); }

bool SysPathsIgnoreCase() { return false; }

bool SysIsSeparator(char c) { return c == '/'; }

uint32_t SysInspect(const std::string& path, TargetInfo* t) {
  *t = TargetInfo{};
  if (path.empty()) return ENOENT;
  std::string dest = path;
  struct stat st;
  for (int links = 0;; ++links) {
    if (lstat(dest.c_str(), &st) != 0) {
      // A folder this user may not look into, or a file where a folder should be, is the folder's
      // problem, said below.
      if (errno != ENOENT && errno != EACCES && errno != ENOTDIR)
        return static_cast<uint32_t>(errno);
      break;  // nothing there yet: dest is the new file's name
    }
    if (!S_ISLNK(st.st_mode)) {
      t->exists = true;
      break;
    }
    if (links == kMaxLinks) return ELOOP;
    if (!MayFollow(dest, st)) {
      t->untrusted_link = true;  // the link itself is what stands there
      t->exists = true;
      break;
    }
    char buf[PATH_MAX];
    const ssize_t n = readlink(dest.c_str(), buf, sizeof buf);
    if (n < 0) return static_cast<uint32_t>(errno);
    if (static_cast<size_t>(n) == sizeof buf) return ENAMETOOLONG;
    const std::string link(buf, static_cast<size_t>(n));
    if (link.empty()) return ENOENT;
    // A relative link is read from the link's own folder.
    const size_t cut = dest.rfind('/');
    dest = link[0] == '/' || cut == std::string::npos ? link : dest.substr(0, cut + 1) + link;
  }
  t->dest = dest;
  const size_t cut = dest.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : dest.substr(0, cut);
  t->name = cut == std::string::npos ? dest : dest.substr(cut + 1);
  char* real = realpath(folder.c_str(), nullptr);
  t->folder = real ? real : folder;  // a folder that is not there: as typed
  free(real);
  // The set's files are made in their folders and renamed there, so a file may be replaced only
  // where a new one may be made.
  t->folder_problem = FolderProblem(t->folder);
  struct stat fst;
  if (stat(t->folder.c_str(), &fst) == 0 && S_ISDIR(fst.st_mode)) {
    t->folder_volume = static_cast<uint64_t>(fst.st_dev);
    t->folder_index = static_cast<uint64_t>(fst.st_ino);
  }
  if (t->exists) {
    t->is_folder = S_ISDIR(st.st_mode);
    t->special = !t->is_folder && !S_ISREG(st.st_mode);
    t->volume = static_cast<uint64_t>(st.st_dev);
    t->index = static_cast<uint64_t>(st.st_ino);
    // A file without any write bit has been marked read-only, which counts for root too; and a
    // file this user may not write (its owner's, an access list) is not replaced behind its back.
    t->read_only = !t->is_folder && ((st.st_mode & 0222) == 0 ||
                                     (faccessat(AT_FDCWD, dest.c_str(), W_OK, AT_EACCESS) != 0 &&
                                      (errno == EACCES || errno == EPERM)));
    if (t->read_only && (st.st_mode & 0222) != 0 && st.st_uid != geteuid())
      t->owner = UserName(st.st_uid);
  }
  return 0;
}

uint32_t SysFoldsCase(const std::string& folder, bool* folds, OwnedFile* probe,
                      uint32_t* unremoved) {
  // A name with letters in both cases, made new here, then looked for with its case turned.
  const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/");
  const std::string pid = std::to_string(getpid());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = ".kickpose-Case-" + pid + "-" + std::to_string(attempt) + ".tmp";
    // Named before it is made, so that a signal that comes meanwhile removes it.
    probe->made = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    probe->path = base + name;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    probe->made = 1;
    // A name free just before that the creation says is taken was made by it all the same (a
    // reply lost on NFS, then EEXIST on the retry): this run's own probe.
    struct stat before;
    const bool was_free = lstat(probe->path.c_str(), &before) != 0 && errno == ENOENT;
    const uint32_t code = probe->create ? probe->create(probe->path) : MakeProbe(probe->path);
    if (code == EEXIST && !was_free) {
      probe->made = 0;
      continue;
    }
    if (code != 0 && code != EEXIST) {
      // Made all the same? Then it stays the run's, to be removed below or named.
      if (!was_free || lstat(probe->path.c_str(), &before) != 0) {
        probe->made = 0;
        return code;
      }
    }
    std::string turned = name;
    for (char& c : turned) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    // The name was made new just now, so its turned twin is the same file (FUSE file systems may
    // give the two names two inode numbers).
    struct stat st;
    *folds = lstat((base + turned).c_str(), &st) == 0;
    const uint32_t removed = probe->remove                      ? probe->remove(probe->path)
                             : unlink(probe->path.c_str()) == 0 ? 0
                                                                : static_cast<uint32_t>(errno);
    if (removed == 0) {
      probe->made = 0;
    } else {
      *unremoved = removed;
    }
    return 0;
  }
  return EEXIST;
}

uint32_t SysFreeBytes(const std::string& folder, uint64_t* bytes) {
  struct statvfs v;
  if (statvfs(folder.c_str(), &v) != 0) return static_cast<uint32_t>(errno);
  *bytes = static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
  return 0;
}
