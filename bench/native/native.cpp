// Native costs of the command bridge and the local-asset service, on the real data of this
// build: the permission list and asset table that create_description() gives the application.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/assets.hpp"
#include "core/permissions/permissions.hpp"
#include "core/url/urlpattern.hpp"
#include "description/create.hpp"
#include "veloran/build_config.hpp"

namespace {

using namespace veloran;

// The local origin the application serves its own page from.
constexpr std::string_view kLocalPrefix = "veloran://localhost";

// Built on first use and shared by the benchmarks below. A failure aborts the whole run, since the
// permission and asset benchmarks have no data without it.
const Description& description() {
  static const Description d = [] {
    auto made = create_description();
    if (!made) {
      std::fprintf(stderr, "description: %s\n", made.error().c_str());
      std::abort();
    }
    return std::move(*made);
  }();
  return d;
}

// Made from the description's permission list on first use. check_call() fetches it before its
// timed loop, so neither construction is part of a measurement.
permissions::Authority& authority() {
  static permissions::Authority a(description().permissions);
  return a;
}

std::string page_url() { return std::string(build::kWorkspaceOrigin) + "/calendarapp/?view=month"; }

// Asks for the decision once before timing and skips the benchmark when it is not `expect`.
// Otherwise a changed permission list could make a benchmark named for admission silently time a
// refusal, or the reverse.
void check_call(benchmark::State& state, std::string_view command,
                const permissions::CallerOrigin& origin, bool expect) {
  const std::string label = "main";
  // Wrapped once outside the loop, so building the std::function is not timed. It refers to
  // `label`, which must outlive it.
  const std::function<std::string()> window_label = [&] { return label; };
  auto& a = authority();
  if (a.check(command, window_label, label, origin).admitted != expect) {
    state.SkipWithError("unexpected decision");
    return;
  }
  for (auto _ : state) {
    auto decision = a.check(command, window_label, label, origin);
    // Without this the compiler could drop the unused decision and the work behind it.
    benchmark::DoNotOptimize(decision);
  }
}

void BM_PermissionAdmitted(benchmark::State& state) {
  check_call(state, "plugin:app|version", permissions::CallerOrigin::remote(page_url()), true);
}
BENCHMARK(BM_PermissionAdmitted);

// The origin is the same as in the admitted case and only the command differs, so the two can be
// compared directly.
void BM_PermissionRefusedCommand(benchmark::State& state) {
  check_call(state, "plugin:fs|read_text_file", permissions::CallerOrigin::remote(page_url()),
             false);
}
BENCHMARK(BM_PermissionRefusedCommand);

// The reverse of the refused command: the command is the one admitted above, but the caller's page
// is on another host.
void BM_PermissionRefusedOrigin(benchmark::State& state) {
  check_call(state, "plugin:app|version",
             permissions::CallerOrigin::remote("https://elsewhere.example/calendarapp/"), false);
}
BENCHMARK(BM_PermissionRefusedOrigin);

// The pattern the permission list holds for the workspace's pages.
const url::UrlPattern& workspace_pattern() {
  // Compiled once, so the match and miss benchmarks time only test(). A pattern that does not
  // compile aborts the run.
  static const url::UrlPattern p = [] {
    auto compiled = url::UrlPattern::compile(std::string(build::kWorkspaceOrigin) + "/*");
    if (!compiled) std::abort();
    return std::move(*compiled);
  }();
  return p;
}

// The input carries both a query and a fragment, so the pattern's trailing "*" is tried against a
// full page address and not just a bare path.
void BM_UrlPatternMatch(benchmark::State& state) {
  const std::string input = page_url() + "#day=2024-05-14";
  if (!workspace_pattern().test(std::string_view(input))) state.SkipWithError("no match");
  for (auto _ : state) benchmark::DoNotOptimize(workspace_pattern().test(std::string_view(input)));
}
BENCHMARK(BM_UrlPatternMatch);

void BM_UrlPatternMiss(benchmark::State& state) {
  const std::string input = "https://elsewhere.example/calendarapp/?view=month";
  if (workspace_pattern().test(std::string_view(input))) state.SkipWithError("matched");
  for (auto _ : state) benchmark::DoNotOptimize(workspace_pattern().test(std::string_view(input)));
}
BENCHMARK(BM_UrlPatternMiss);

// The application's content-type recogniser: GIO's guess from the bytes, then from the path.
std::string guess_content_type(std::string_view path, std::string_view bytes) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain);
  // GIO could not tell from the bytes alone, so the path is added as a second hint. The first
  // guess is freed before its pointer is reused; g_free accepts null. The second guess is taken
  // even if it is uncertain too.
  if (uncertain || type == nullptr) {
    g_free(type);
    const std::string p(path);
    type = g_content_type_guess(p.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                bytes.size(), &uncertain);
  }
  if (type == nullptr) return "application/octet-stream";
  // GIO's content type is not a MIME type on every platform, hence the conversion. Both strings
  // belong to this function, and the MIME text is copied into `out` before it is freed.
  gchar* mime = g_content_type_get_mime_type(type);
  g_free(type);
  std::string out = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  return out;
}

// Times whole answers: path lookup, Brotli decoding and content-type guess. The first answer is
// made outside the loop, to prove the request yields a page and to learn the body size.
void serve(benchmark::State& state, const std::string& request) {
  const std::string page = std::string(kLocalPrefix) + "/";
  const auto first =
      assets::serve(description().assets, kLocalPrefix, request, page, guess_content_type);
  if (first.status != 200 || first.body.empty()) {
    state.SkipWithError("no asset");
    return;
  }
  for (auto _ : state) {
    auto r = assets::serve(description().assets, kLocalPrefix, request, page, guess_content_type);
    benchmark::DoNotOptimize(r);
  }
  // Throughput counts decoded bytes, not the stored Brotli size: 1000 iterations of a 2048-byte
  // body report 2,048,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * first.body.size()));
}

void BM_LocalAssetIndex(benchmark::State& state) {
  serve(state, std::string(kLocalPrefix) + "/index.html");
}
BENCHMARK(BM_LocalAssetIndex)->Unit(benchmark::kMicrosecond);

// Still expects status 200. The query is cut off, then "/no/such/page", "/no/such/page.html" and
// "/no/such/page/index.html" are tried before "/index.html" answers. Compared with
// BM_LocalAssetIndex, this shows what the failed lookups cost.
void BM_LocalAssetMissing(benchmark::State& state) {
  serve(state, std::string(kLocalPrefix) + "/no/such/page?x=1");
}
BENCHMARK(BM_LocalAssetMissing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
