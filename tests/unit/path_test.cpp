/*
 * Checks path handling that works on the text alone: cleaning, joining and resolving paths, then
 * taking them apart.
 */
#include "core/path.hpp"

#include <gtest/gtest.h>

namespace veloran {
namespace {

TEST(Paths, NormaliseJoinAndResolve) {
  // `..` cannot climb above the root, but is kept at the start of a relative path. One trailing
  // slash survives, and a path that cancels out becomes a dot.
  const std::pair<const char*, const char*> normal[] = {
      {"", "."},
      {"/", "/"},
      {"a/./b/../c", "a/c"},
      {"//a//b/", "/a/b/"},
      {"/../x", "/x"},
      {"../../x", "../../x"},
      {"a/..", "."},
      {"/a/b/..", "/a"},
  };
  for (const auto& [in, out] : normal) EXPECT_EQ(path::normalize(in), out) << in;
  EXPECT_EQ(path::join({"a", "", "b/../c", "d"}), "a/c/d");
  EXPECT_EQ(path::join({"/x", "../y"}), "/y");
  // An absolute part discards all before it, so `a` and the working directory drop out.
  EXPECT_EQ(path::resolve({"a", "/b", "c"}, "/cwd"), "/b/c");
  EXPECT_EQ(path::resolve({"a/", "b"}, "/cwd"), "/cwd/a/b");
  EXPECT_EQ(path::resolve({}, "/cwd"), "/cwd");
  EXPECT_TRUE(path::is_absolute("/a"));
  EXPECT_FALSE(path::is_absolute("a/b"));
}

TEST(Paths, ComponentsOfAPath) {
  EXPECT_EQ(path::basename("/a/b.txt"), "b.txt");
  EXPECT_EQ(path::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(path::basename("/a/b/"), "b");
  // A suffix that is the whole name is not removed.
  EXPECT_EQ(path::basename(".txt", ".txt"), ".txt");
  EXPECT_EQ(path::basename("/"), "/");
  EXPECT_EQ(path::dirname("/a/b/c"), "/a/b");
  EXPECT_EQ(path::dirname("/a"), "/");
  EXPECT_EQ(path::dirname("a"), ".");
  EXPECT_EQ(path::dirname("a//b//"), "a");
  // The extension follows the last dot; a leading or final dot gives none.
  EXPECT_EQ(path::extname("/a/b.tar.gz"), "gz");
  EXPECT_EQ(path::extname("/a/.profile"), std::nullopt);
  EXPECT_EQ(path::extname("/a.b/c"), std::nullopt);
  EXPECT_EQ(path::extname("x."), std::nullopt);
}

}  // namespace
}  // namespace veloran
