#include "core/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

namespace veloran {
namespace {

TEST(NamedThread, RunsTheWorkWithTheRequestedStackAndName) {
  std::size_t stack = 0;
  char name[16] = {};
  bool same_thread = true;
  const pthread_t caller = pthread_self();
  auto ran = run_on_thread("generated description creation", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    same_thread = pthread_equal(caller, pthread_self()) != 0;
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_FALSE(same_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "generated descr");  // the system keeps 15 bytes of a thread name
}

TEST(NamedThread, ReportsTheSystemsErrorWhenTheThreadCannotBeMade) {
  bool ran_work = false;
  // No system gives a thread a stack of half the address space.
  auto ran = run_on_thread("too big", std::size_t{1} << 62, [&] { ran_work = true; });
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran_work);
  EXPECT_NE(ran.error().find("os error"), std::string::npos) << ran.error();
}

}  // namespace
}  // namespace veloran
