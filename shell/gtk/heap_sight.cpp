#include "shell/gtk/heap_sight.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <optional>

#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

double* engine_period() {
  return static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"));
}

// The allocator's thread reads the period while this thread writes it: whole words only.
std::optional<double> read(double* period) {
  if (period == nullptr) return std::nullopt;
  return std::atomic_ref<double>(*period).load(std::memory_order_relaxed);
}

}  // namespace

HeapSight::HeapSight(const char* process)
    : process_(process), period_(engine_period()), pace_(read(period_)) {}

void HeapSight::sight(std::uint64_t page, bool seen) { set(pace_.sight(page, seen)); }

void HeapSight::gone(std::uint64_t page) { set(pace_.gone(page)); }

void HeapSight::set(std::optional<double> period) {
  if (!period || period_ == nullptr) return;
  std::atomic_ref<double>(*period_).store(*period, std::memory_order_relaxed);
  // The tests check that a covered window slows the heap of both processes, and that it is back
  // once the window is seen.
  if (build::kTestBuild) std::fprintf(stderr, "heap period: %s %g ms\n", process_, *period);
}

}  // namespace veloran::shell::gtk
