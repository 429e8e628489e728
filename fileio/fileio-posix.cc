// The POSIX half of safe file writing: open(O_EXCL), write, fsync, close, rename, unlink.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fileio/fileio-sys.h"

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

uint32_t SysFlush(intptr_t handle) {
  while (fsync(static_cast<int>(handle)) != 0) {
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
  return 0;
}

uint32_t SysClose(intptr_t handle) {
  // Linux releases the descriptor even when close reports EINTR, so that is no failure here.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return static_cast<uint32_t>(errno);
  return 0;
}

uint32_t SysReplace(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

void SysRemove(const std::string& path) { unlink(path.c_str()); }

std::string SysReason(uint32_t code) { return strerror(static_cast<int>(code)); }

uint32_t SysNotOpen() { return EBADF; }

uint32_t SysProcessId() { return static_cast<uint32_t>(getpid()); }
