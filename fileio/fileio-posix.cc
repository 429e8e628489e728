// The POSIX half of safe file writing: open(O_EXCL), write, fchmod, the extended attributes (the
// access list among them), fsync, close, link, rename, unlink; the set's lock is flock on the
// folder itself, so no lock file is ever left behind.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fileio/fileio-sys.h"
#include "fileio/fileio.h"

namespace {

// fsync, retried when interrupted.
uint32_t Fsync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
  return 0;
}

// Codes that say the file system keeps no such thing (owners, permission bits, attributes) or does
// not let this user set it: no reason to fail.
bool NotKept(int code) {
  return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS ||
         code == EINVAL || code == EACCES;
}

// The folder descriptor of a call's folder handle: kNoFolder for names that are whole paths.
int At(intptr_t folder) { return folder == kNoFolder ? AT_FDCWD : static_cast<int>(folder); }

uint32_t CreateNew(intptr_t folder, const std::string& name, intptr_t* handle) {
  for (;;) {
    // Mode 0666 so that the umask decides, as for any new file.
    const int fd = openat(At(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *handle = fd;
      return 0;
    }
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
}

uint32_t WriteAll(intptr_t handle, const void* data, size_t len) {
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

uint32_t Flush(intptr_t handle) { return Fsync(static_cast<int>(handle)); }

uint32_t Close(intptr_t handle) {
  // Linux releases the descriptor even when close reports EINTR, so that is no failure here.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return static_cast<uint32_t>(errno);
  return 0;
}

// Copies the extended attributes of a file to fd: the access list (system.posix_acl_access),
// security labels and the user's own; list and get read them as listxattr and getxattr would.  One
// this user may not set is left out.
template <typename List, typename Get>
uint32_t KeepAttributes(int fd, List&& list, Get&& get) {
  ssize_t n = list(nullptr, 0);
  if (n < 0) return NotKept(errno) ? 0 : static_cast<uint32_t>(errno);
  if (n == 0) return 0;
  std::vector<char> names(static_cast<size_t>(n));
  n = list(names.data(), names.size());
  if (n < 0) return NotKept(errno) || errno == ERANGE ? 0 : static_cast<uint32_t>(errno);
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(n); at += strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t len = get(name, nullptr, 0);
    if (len < 0) continue;  // gone meanwhile, or not readable: nothing to keep
    value.resize(static_cast<size_t>(len));
    len = get(name, value.data(), value.size());
    if (len < 0) continue;
    if (fsetxattr(fd, name, value.data(), static_cast<size_t>(len), 0) != 0 && !NotKept(errno))
      return static_cast<uint32_t>(errno);
  }
  return 0;
}

// Gives fd the permission bits and owner of st.  The owner too, where this process may give it
// (root); otherwise the new file is the writer's.  A file system without owners or permission bits
// (FAT, also through FUSE) refuses both, which is no reason to fail.
uint32_t KeepBits(int fd, const struct stat& st) {
  if (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0 && !NotKept(errno))
    return static_cast<uint32_t>(errno);
  if (fchmod(fd, st.st_mode & 07777) != 0 && !NotKept(errno)) return static_cast<uint32_t>(errno);
  return 0;
}

uint32_t KeepMode(intptr_t handle, const std::string& dest) {
  struct stat st;
  if (stat(dest.c_str(), &st) != 0) return static_cast<uint32_t>(errno);
  const int fd = static_cast<int>(handle);
  if (const uint32_t code = KeepBits(fd, st)) return code;
  // After the bits: an access list sets the group bits to its mask again.
  return KeepAttributes(
      fd, [&](char* b, size_t n) { return listxattr(dest.c_str(), b, n); },
      [&](const char* a, void* v, size_t n) { return getxattr(dest.c_str(), a, v, n); });
}

uint32_t Link(intptr_t folder, const std::string& existing, const std::string& name) {
  return linkat(At(folder), existing.c_str(), At(folder), name.c_str(), 0) == 0
             ? 0
             : static_cast<uint32_t>(errno);
}

uint32_t Remove(intptr_t folder, const std::string& name) {
  return unlinkat(At(folder), name.c_str(), 0) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t Copy(intptr_t folder, const std::string& existing, const std::string& name) {
  const int in = openat(At(folder), existing.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return static_cast<uint32_t>(errno);
  int out = -1;
  while ((out = openat(At(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) <
             0 &&
         errno == EINTR) {
  }
  if (out < 0) {
    const uint32_t code = static_cast<uint32_t>(errno);
    close(in);
    return code;
  }
  uint32_t code = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = static_cast<uint32_t>(errno);
    if (n <= 0) break;
    if ((code = WriteAll(out, buf, static_cast<size_t>(n))) != 0) break;
  }
  struct stat st;
  if (code == 0 && fstat(in, &st) != 0) code = static_cast<uint32_t>(errno);
  if (code == 0) code = KeepBits(out, st);
  if (code == 0) {
    code = KeepAttributes(
        out, [&](char* b, size_t n) { return flistxattr(in, b, n); },
        [&](const char* a, void* v, size_t n) { return fgetxattr(in, a, v, n); });
  }
  close(in);
  if (code == 0) code = Fsync(out);
  const uint32_t closed = Close(out);
  if (code == 0) code = closed;
  if (code != 0) unlinkat(At(folder), name.c_str(), 0);
  return code;
}

uint32_t Rename(intptr_t folder, const std::string& from, const std::string& to) {
  return renameat(At(folder), from.c_str(), At(folder), to.c_str()) == 0
             ? 0
             : static_cast<uint32_t>(errno);
}

// Without replacing: renameat2's RENAME_NOREPLACE where the file system has it; else a hard link
// (which never replaces) and the removal of from, which the commit finishes when it fails; else,
// where the file system has neither (some FUSE file systems), a look and a rename.
uint32_t PlaceNew(intptr_t folder, const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(At(folder), from.c_str(), At(folder), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
    return static_cast<uint32_t>(errno);
#endif
  if (linkat(At(folder), from.c_str(), At(folder), to.c_str(), 0) == 0) {
    unlinkat(At(folder), from.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS &&
      errno != EMLINK && errno != EXDEV)
    return static_cast<uint32_t>(errno);
  struct stat st;
  if (fstatat(At(folder), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return Rename(folder, from, to);
}

uint32_t OpenFolder(const std::string& folder, intptr_t* handle) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return static_cast<uint32_t>(errno);
  *handle = fd;
  return 0;
}

uint32_t FolderId(intptr_t folder, FileId* id) {
  struct stat st;
  if (fstat(static_cast<int>(folder), &st) != 0) return static_cast<uint32_t>(errno);
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  id->regular = false;
  return 0;
}

// flock, retried when interrupted; a bounded wait is tried every few milliseconds, as flock itself
// waits either for ever or not at all.
uint32_t Lock(intptr_t folder, uint32_t wait_ms) {
  constexpr uint32_t kStepMs = 10;
  const int fd = static_cast<int>(folder);
  for (uint32_t waited = 0;;) {
    const int how = LOCK_EX | (wait_ms == kWaitForEver ? 0 : LOCK_NB);
    if (flock(fd, how) == 0) return 0;
    const int code = errno;
    if (code == EINTR) continue;
    if ((code != EWOULDBLOCK && code != EAGAIN) || waited >= wait_ms)
      return static_cast<uint32_t>(code);
    const struct timespec step = {0, static_cast<long>(kStepMs) * 1000000L};
    nanosleep(&step, nullptr);
    waited += kStepMs;
  }
}

uint32_t SyncFolder(intptr_t folder) {
  const uint32_t code = Fsync(static_cast<int>(folder));
  // a file system that keeps no folder on a disk
  return code == EINVAL || code == EROFS ? 0 : code;
}

void CloseFolder(intptr_t folder) { close(static_cast<int>(folder)); }  // the lock goes with it

constexpr SysCalls kCalls = {CreateNew,  WriteAll,    Flush,         Close,      KeepMode, Link,
                             Copy,       Rename,      Remove,        OpenFolder, FolderId, Lock,
                             SyncFolder, CloseFolder, SysIdentifyIn, PlaceNew};

}  // namespace

const SysCalls& SysDefaultCalls() { return kCalls; }

bool SysIsTaken(uint32_t code) { return code == EEXIST; }

bool SysIsBusy(uint32_t code) { return code == EWOULDBLOCK || code == EAGAIN; }

bool SysTakesNoLock(uint32_t code) {
  return code == EBADF || code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP ||
         code == ENOSYS || code == EINVAL;
}

bool SysHasNoLinks(uint32_t code) {
  return code == EPERM || code == EOPNOTSUPP || code == ENOTSUP || code == ENOSYS ||
         code == EMLINK || code == EXDEV;
}

uint32_t SysIdentifyIn(intptr_t folder, const std::string& name, FileId* id) {
  struct stat st;
  if (fstatat(At(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return static_cast<uint32_t>(errno);
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  id->regular = S_ISREG(st.st_mode);
  return 0;
}

uint32_t SysFolderIdentity(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return static_cast<uint32_t>(errno);
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  id->regular = false;
  return 0;
}

uint32_t SysIdentifyHandle(intptr_t handle, FileId* id) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return static_cast<uint32_t>(errno);
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  id->regular = S_ISREG(st.st_mode);
  return 0;
}

std::string SysFolderNow(intptr_t folder) {
#if defined(__linux__)
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(folder));
  const ssize_t n = readlink(link, path, sizeof path);
  if (n > 0 && static_cast<size_t>(n) < sizeof path)
    return std::string(path, static_cast<size_t>(n));
#elif defined(F_GETPATH)
  char path[PATH_MAX];
  if (fcntl(static_cast<int>(folder), F_GETPATH, path) == 0) return path;
#else
  (void)folder;
#endif
  return "";
}

bool SysIsNotFound(uint32_t code) { return code == ENOENT || code == ENOTDIR; }

void SysStartWriteback(intptr_t handle, uint64_t offset, uint64_t len) {
#if defined(__linux__)
  sync_file_range(static_cast<int>(handle), static_cast<off_t>(offset), static_cast<off_t>(len),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)handle, (void)offset, (void)len;
#endif
}

const std::vector<int>& RunEndingSignals() {
  // Every signal whose default action ends the process and that can come from outside it: the
  // terminal's (SIGINT, SIGQUIT, SIGHUP), kill's (SIGTERM, SIGUSR1, SIGUSR2), the timers' and
  // limits' and the real-time signals, and those the system raises for a fault (IsFaultSignal),
  // which kill can send too.  SIGPIPE and SIGXFSZ are ignored by the console program instead, so
  // that they come back as write errors; SIGKILL cannot be caught.
  static const std::vector<int> signals = [] {
    std::vector<int> s = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGBUS,
                          SIGFPE,  SIGILL,    SIGSEGV, SIGSYS,  SIGTRAP};
#ifdef SIGPOLL
    s.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    s.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    s.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
#endif
    return s;
  }();
  return signals;
}

bool IsFaultSignal(int sig) {
  return sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGSEGV ||
         sig == SIGSYS || sig == SIGTRAP;
}

bool SentByAProcess(int code) {
#ifdef SI_TKILL
  if (code == SI_TKILL) return true;
#endif
  return code == SI_USER || code == SI_QUEUE;
}

uint64_t SysHoldSignals() {
  const std::vector<int>& held = RunEndingSignals();
  sigset_t hold, old;
  sigemptyset(&hold);
  for (int sig : held) sigaddset(&hold, sig);
  pthread_sigmask(SIG_BLOCK, &hold, &old);
  uint64_t was_held = 0;
  for (size_t i = 0; i < held.size() && i < 64; ++i) {
    if (sigismember(&old, held[i]) == 1) was_held |= uint64_t{1} << i;
  }
  return was_held;
}

void SysReleaseSignals(uint64_t was_held) {
  const std::vector<int>& held = RunEndingSignals();
  sigset_t release;
  sigemptyset(&release);
  for (size_t i = 0; i < held.size(); ++i) {
    if (i >= 64 || (was_held & (uint64_t{1} << i)) == 0) sigaddset(&release, held[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &release, nullptr);  // a signal held back arrives now
}

uint32_t SysNotOpen() { return EBADF; }

uint32_t SysIsFolderCode() { return EISDIR; }

uint32_t SysProcessId() { return static_cast<uint32_t>(getpid()); }
