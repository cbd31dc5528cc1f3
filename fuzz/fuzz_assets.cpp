// The local-asset service. The input is a request URL, a newline, and the bytes of a second
// stored file's Brotli stream; the table also holds a real "/index.html". The whole input goes
// through the Brotli reader as well. Held properties: an answer is 200 with the decoded bytes of
// a stored file, or 500; a stream that decodes does so to the same bytes every time.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets.hpp"
#include "core/description.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using namespace veloran;

constexpr std::string_view kLocalPrefix = "veloran://localhost";
constexpr std::string_view kIndex =
    "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Calendar</title></head>\n"
    "<body><p>Loading the calendar\xe2\x80\xa6</p><script src=\"app.js\"></script></body></html>\n";

const std::vector<std::uint8_t>& index_stream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(kIndex.size()));
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, kIndex.size(),
        reinterpret_cast<const std::uint8_t*>(kIndex.data()), &size, out.data());
    fuzz::require(ok, "the index page compresses");
    out.resize(size);
    return out;
  }();
  return stream;
}

std::string guess(std::string_view path, std::string_view) {
  return path.ends_with(".html") ? "text/html" : "application/octet-stream";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)index_stream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole = fuzz::as_text(data, size);
  const auto [request_url, blob_text] = fuzz::split_at_first(whole, {"\n", 1});
  const std::span<const std::uint8_t> blob(reinterpret_cast<const std::uint8_t*>(blob_text.data()),
                                           blob_text.size());

  const auto whole_decoded = assets::brotli_decode({data, size});
  if (whole_decoded) {
    fuzz::require(assets::brotli_decode({data, size}) == whole_decoded,
                  "decoding a stream twice gives the same bytes");
  }
  const auto blob_decoded = assets::brotli_decode(blob);

  const StoredAsset entries[] = {{"/index.html", index_stream()}, {"/blob.bin", blob}};
  const AssetTable table{entries};
  const std::string path = assets::request_path(kLocalPrefix, request_url);
  for (const std::string& key : assets::candidate_keys(path)) {
    fuzz::require(!key.empty() && key.front() == '/', "table keys start with '/'");
  }

  for (const std::string_view page :
       {std::string_view("https://ws.example.com/calendarapp/"), request_url}) {
    const assets::Response r = assets::serve(table, kLocalPrefix, request_url, page, guess);
    fuzz::require(r.header("Access-Control-Allow-Origin").has_value(),
                  "every answer names the allowed origin");
    if (r.status == 200) {
      fuzz::require(r.body == kIndex || (blob_decoded && r.body == *blob_decoded),
                    "a 200 answer carries the bytes of a stored file");
    } else {
      fuzz::require(r.status == 500, "an answer is 200 or 500");
    }
  }
  return 0;
}
