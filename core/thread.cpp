/*
 * Runs a callable on a POSIX thread with a chosen stack size and blocks until it has finished.
 * Name and callable travel to the new thread through a ThreadStart on the caller's stack.
 */
#include "core/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace veloran {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> work;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  // Linux refuses names longer than 15 bytes plus the terminator, so without the cut a long name
  // would not be set at all.
  const std::string os_name = start->name.substr(0, 15);
  pthread_setname_np(pthread_self(), os_name.c_str());
  start->work();
  return nullptr;
}

}  // namespace

Result<void, std::string> run_on_thread(std::string_view name, std::size_t stack_size,
                                        std::function<void()> work) {
  pthread_attr_t attr;
  if (const int err = pthread_attr_init(&attr); err != 0)
    return unexpected(std::string(std::strerror(err)));
  const std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> attr_guard(&attr,
                                                                             &pthread_attr_destroy);
  if (const int err = pthread_attr_setstacksize(&attr, stack_size); err != 0) {
    return unexpected(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
  ThreadStart start{std::string(name), std::move(work)};
  pthread_t thread;
  if (const int err = pthread_create(&thread, &attr, &thread_main, &start); err != 0) {
    return unexpected(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
  // `start` lives in this frame and the new thread uses it, so returning before the join would
  // leave that thread with a dangling pointer.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace veloran
