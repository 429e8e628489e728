// The POSIX half of safe file writing: open(O_EXCL), write, fchmod, fsync, close, rename, unlink;
// the set's lock is flock on the folder itself, so no lock file is ever left behind.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "fileio/fileio-sys.h"
#include "fileio/fileio.h"

namespace {

// How many symbolic links one target may pass through, as the system allows for a path.
constexpr int kMaxLinks = 40;

// fsync, retried when interrupted.
uint32_t Fsync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
  return 0;
}

}  // namespace

uint32_t SysCreateNew(const std::string& path, intptr_t* handle) {
  for (;;) {
    // Mode 0666 so that the umask decides, as for any new file.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *handle = fd;
      return 0;
    }
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
}

bool SysIsTaken(uint32_t code) { return code == EEXIST; }

uint32_t SysWriteAll(intptr_t handle, const void* data, size_t len) {
  const int fd = static_cast<int>(handle);
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return static_cast<uint32_t>(errno);
    }
    if (n == 0) return EIO;  // a file that takes nothing: never loop on it
    p += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

void SysStartWriteback(intptr_t handle, uint64_t offset, uint64_t len) {
#if defined(__linux__)
  sync_file_range(static_cast<int>(handle), static_cast<off_t>(offset), static_cast<off_t>(len),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)handle, (void)offset, (void)len;
#endif
}

uint32_t SysKeepMode(intptr_t handle, const std::string& dest) {
  struct stat st;
  if (stat(dest.c_str(), &st) != 0) return static_cast<uint32_t>(errno);
  const int fd = static_cast<int>(handle);
  // The owner too, where this process may give it (root); otherwise the new file is the writer's. A
  // file system without owners or permission bits (FAT) refuses both, which is no reason to fail.
  if (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM &&
      errno != ENOTSUP) {
    return static_cast<uint32_t>(errno);
  }
  if (fchmod(fd, st.st_mode & 07777) != 0 && errno != EPERM && errno != ENOTSUP)
    return static_cast<uint32_t>(errno);
  return 0;
}

void SysWithSignalsDeferred(void (*fn)(void* ctx), void* ctx) {
  sigset_t hold, old;
  sigemptyset(&hold);
  sigaddset(&hold, SIGINT);
  sigaddset(&hold, SIGTERM);
  sigaddset(&hold, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hold, &old);
  fn(ctx);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);  // a signal held back arrives now
}

uint32_t SysFlush(intptr_t handle) { return Fsync(static_cast<int>(handle)); }

uint32_t SysClose(intptr_t handle) {
  // Linux releases the descriptor even when close reports EINTR, so that is no failure here.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return static_cast<uint32_t>(errno);
  return 0;
}

uint32_t SysReplace(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t SysKeepOld(const std::string& dest, const std::string& backup, bool* kept) {
  *kept = link(dest.c_str(), backup.c_str()) == 0;
  return 0;
}

void SysRemove(const std::string& path) { unlink(path.c_str()); }

std::string SysReason(uint32_t code) { return strerror(static_cast<int>(code)); }

uint32_t SysNotOpen() { return EBADF; }

uint32_t SysIsFolderCode() { return EISDIR; }

bool SysIsSeparator(char c) { return c == '/'; }

uint32_t SysInspect(const std::string& path, TargetInfo* t) {
  *t = TargetInfo{};
  if (path.empty()) return ENOENT;
  std::string dest = path;
  struct stat st;
  for (int links = 0;; ++links) {
    if (lstat(dest.c_str(), &st) != 0) {
      if (errno != ENOENT) return static_cast<uint32_t>(errno);
      break;  // nothing there yet: dest is the new file's name
    }
    if (!S_ISLNK(st.st_mode)) {
      t->exists = true;
      break;
    }
    if (links == kMaxLinks) return ELOOP;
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
  t->folder = real ? real : folder;  // a folder that is not there: the write will say so
  free(real);
  if (t->exists) {
    t->is_folder = S_ISDIR(st.st_mode);
    t->volume = static_cast<uint64_t>(st.st_dev);
    t->index = static_cast<uint64_t>(st.st_ino);
    // A file without any write bit has been marked read-only, which counts for root too.
    t->read_only = !t->is_folder && (st.st_mode & 0222) == 0;
  }
  return 0;
}

#ifdef __EMSCRIPTEN__
// In the page the files live in the tab's memory, which only the page's one thread writes: a lock
// on a folder and a flush of a folder to a disk mean nothing there, so both do nothing.
uint32_t SysLockFolder(const std::string&, intptr_t* lock) {
  *lock = -1;
  return 0;
}

uint32_t SysSyncFolder(intptr_t) { return 0; }

void SysUnlockFolder(intptr_t) {}
#else
uint32_t SysLockFolder(const std::string& folder, intptr_t* lock) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return static_cast<uint32_t>(errno);
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const uint32_t code = static_cast<uint32_t>(errno);
      close(fd);
      return code;
    }
  }
  *lock = fd;
  return 0;
}

uint32_t SysSyncFolder(intptr_t lock) {
  const uint32_t code = Fsync(static_cast<int>(lock));
  // a file system that keeps no folder on a disk
  return code == EINVAL || code == EROFS ? 0 : code;
}

void SysUnlockFolder(intptr_t lock) { close(static_cast<int>(lock)); }  // the lock goes with it
#endif

uint32_t SysFreeBytes(const std::string& folder, uint64_t* bytes) {
  struct statvfs v;
  if (statvfs(folder.c_str(), &v) != 0) return static_cast<uint32_t>(errno);
  *bytes = static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
  return 0;
}

uint32_t SysProcessId() { return static_cast<uint32_t>(getpid()); }
