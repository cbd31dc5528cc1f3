#pragma once
// The engine heap's period, set by the sight of the process's pages (policy::HeapPace): for the
// application's windows in its own process, and for the pages of a web process in that process.
//
// The period is the allocator's own setting, a number of milliseconds the engine's JavaScriptCore
// library exports in WebKitGTK 2.50 (the engine sets it itself for its small-memory mode). Later
// builds keep it to themselves: there it is not found, and nothing is done. Looked up by name at
// run time, so that a build without it still loads, and read before anything is set, so that a
// word that is not a period is left alone.
#include <cstdint>
#include <optional>

#include "shell/gtk/policy/heap_pace.hpp"

namespace veloran::shell::gtk {

class HeapSight {
 public:
  // `process` names the process in test builds' logs.
  explicit HeapSight(const char* process);
  HeapSight(const HeapSight&) = delete;
  HeapSight& operator=(const HeapSight&) = delete;

  void sight(std::uint64_t page, bool seen);
  void gone(std::uint64_t page);

 private:
  void set(std::optional<double> period);

  const char* process_;
  double* period_;  // the engine's, or none
  policy::HeapPace pace_;
};

}  // namespace veloran::shell::gtk
