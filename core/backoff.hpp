#pragma once
// How long to wait before trying again after a run of failures.

namespace veloran {

// Seconds before the next attempt after `failures` failures in a row: 1, 2, 4, ... up to 30.
constexpr int backoff_seconds(int failures) {
  if (failures <= 1) return 1;
  const int doubled = 1 << (failures - 1 < 5 ? failures - 1 : 5);
  return doubled < 30 ? doubled : 30;
}

}  // namespace veloran
