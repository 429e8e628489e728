#include "fileio/fileio.h"

#include <charconv>

#include "fileio/fileio-sys.h"

namespace {

// A large file's bytes are sent on to the disk in pieces of this size while the rest is still being
// written, so that the disk works while the caller computes and the flush before the rename waits
// only for the last piece.
constexpr uint64_t kWritebackPiece = uint64_t{8} << 20;

// How many taken temporary names OutFileOpen steps over before it gives up.
constexpr uint32_t kMaxTempAttempts = 1000;

bool Fail(const OutFile& f, uint32_t code, std::string* err) {
  if (err) *err = f.path + ": " + SysReason(code);
  return false;
}

// Closes the temporary file if it is open; the reason when the close fails, else 0.
uint32_t CloseTemp(OutFile* f) {
  if (f->handle == -1) return 0;
  const intptr_t h = f->handle;
  f->handle = -1;
  return SysClose(h);
}

void RemoveTemp(OutFile* f) {
  if (!f->temp_path.empty()) SysRemove(f->temp_path);
  f->temp_path.clear();
}

}  // namespace

std::string OutFileTempPath(const std::string& path, uint32_t pid, uint32_t attempt) {
  // Keep everything up to the last separator, so the temporary file lands in the target's folder;
  // a backslash or drive colon counts too, which at worst only shortens the name on POSIX.
  const size_t cut = path.find_last_of("/\\:");
  std::string temp = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  char digits[16];
  temp += ".kickpose-";
  temp.append(digits, std::to_chars(digits, digits + sizeof digits, pid).ptr);
  temp += '-';
  temp.append(digits, std::to_chars(digits, digits + sizeof digits, attempt).ptr);
  temp += ".tmp";
  return temp;
}

bool OutFileOpen(OutFile* f, const std::string& path, std::string* err) {
  OutFileAbort(f);
  f->path = path;
  f->written = 0;
  const uint32_t pid = SysProcessId();
  uint32_t code = 0;
  for (uint32_t attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    std::string temp = OutFileTempPath(path, pid, attempt);
    code = SysCreateNew(temp, &f->handle);
    if (code == 0) {
      f->temp_path = std::move(temp);
      return true;
    }
    f->handle = -1;
    // A name left over from an earlier run, or another file of this process being written: next one.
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
  return true;
}

bool OutFileCommit(OutFile* f, std::string* err) {
  if (f->handle == -1) return Fail(*f, SysNotOpen(), err);
  uint32_t code = SysFlush(f->handle);
  const uint32_t close_code = CloseTemp(f);
  if (code == 0) code = close_code;
  if (code == 0) code = SysReplace(f->temp_path, f->path);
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
}

bool WriteFileSafely(const std::string& path, const void* data, size_t len, std::string* err) {
  OutFile f;
  if (!OutFileOpen(&f, path, err)) return false;
  if (!OutFileWrite(&f, data, len, err)) {
    OutFileAbort(&f);
    return false;
  }
  return OutFileCommit(&f, err);
}
