#include "fileio/fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fileio/test_files.h"

#ifndef _WIN32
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
  const std::string bytes("new\r\nbytes\0\x1a\xff\n", 15);  // binary: no line-end or EOF translation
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

#ifndef _WIN32

struct ChildResult {
  bool ran = false;  // the child got as far as the write
  bool ok = false;
  std::string err;
};

// Runs fn in a forked child, so that dropped privileges or resource limits end with it; fn returns
// WriteFileSafely's result and fills *err, or returns false with "setup: ..." when it could not prepare.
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
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const ChildResult r = InChild([&](std::string* err) {
    // Root passes every permission check, so become an ordinary user first.
    const uid_t nobody = 65534;
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
      *err = std::string("setup: cannot drop privileges: ") + std::strerror(errno);
      return false;
    }
    if (access(dir_.c_str(), W_OK) == 0) {
      *err = "setup: the folder is still writable";
      return false;
    }
    return WriteFileSafely(path, "new", 3, err);
  });
  ASSERT_TRUE(r.ran) << r.err;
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
