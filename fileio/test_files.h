// Test helpers for code that writes files: a scratch folder per test, whole-file reads and writes,
// a folder listing that shows stray temporary files, a cap on the size of written files, and a
// count of the places a piece of text stands in what was written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace testfiles {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often what stands in text, overlapping places included.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

inline void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder for each test, removed afterwards (made writable again first).
class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("kickpose-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Checks a failure text: "PATH: REASON", REASON being strerror(posix_errno) on POSIX (0: any
// reason) and the system's message on Windows.
inline void ExpectFailureText(const std::string& err, const std::string& path, int posix_errno) {
  ASSERT_GT(err.size(), path.size() + 2) << err;
  EXPECT_EQ(err.substr(0, path.size() + 2), path + ": ");
#ifndef _WIN32
  if (posix_errno != 0) {
    EXPECT_EQ(err.substr(path.size() + 2), std::strerror(posix_errno));
  }
#else
  (void)posix_errno;
#endif
}

#ifndef _WIN32
// Caps the size of files this process writes, so a write past it fails with EFBIG instead of
// raising SIGXFSZ; undone when it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};
#endif

}  // namespace testfiles
