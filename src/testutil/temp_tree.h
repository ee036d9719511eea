// A temporary directory tree for tests: made fresh, filled with files, removed at the end.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testutil {

// The roots of the temporary trees alive now, so that checks run as another user can make
// sure they can reach them at all.
inline std::vector<std::filesystem::path>& live_tree_roots() {
  static std::vector<std::filesystem::path> roots;
  return roots;
}

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    live_tree_roots().push_back(root_);
  }
  // Removes everything, first giving back access to any directory a test locked.
  ~TempTree() {
    auto& roots = live_tree_roots();
    roots.erase(std::remove(roots.begin(), roots.end(), root_), roots.end());
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Lets other users into the tree's top directory (for checks run unprivileged).
  void open_to_others() const {
    std::filesystem::permissions(
        root_, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
  }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }

  // Writes bytes to rel (directories made as needed) and returns its full path.
  std::string write(const std::string& rel, const std::string& bytes) const {
    const std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string mkdir(const std::string& rel) const {
    std::filesystem::create_directories(root_ / rel);
    return path(rel);
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

// Runs body as an unprivileged user, so that file permissions apply even when the tests run
// as root: in a child process that drops to nobody, whose failures fail the test. The test
// fails too when that user cannot even reach the directory that holds a live temporary tree
// (a private TMPDIR, say): the check would then prove nothing.
template <class Body>
void as_unprivileged(Body body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(3);
    for (const std::filesystem::path& root : live_tree_roots())
      if (::access(root.parent_path().c_str(), X_OK) != 0) ::_exit(4);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 4)
      << "the unprivileged user cannot reach the temporary tree (is TMPDIR private?): the "
         "check would prove nothing";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the unprivileged check failed (status " << status << ")";
}

// Runs a test body with the current directory changed, and changes it back.
class ChangeDir {
 public:
  explicit ChangeDir(const std::filesystem::path& to) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

}  // namespace testutil
