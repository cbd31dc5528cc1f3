/*
 * Answers a request for a local page file from a table of Brotli-compressed entries. The URL is
 * reduced to a path, the path to a list of candidate keys, and the first key whose entry exists
 * and decodes supplies the body. An entry that does not decode is passed over like an absent one.
 */
#include "core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/text.hpp"

namespace veloran::assets {

// Names are compared with their case and the first match wins; the view points into this
// response's own strings.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return std::nullopt;
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kChunk = 4096;
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::array<std::uint8_t, kChunk> in_buf{};
  std::array<std::uint8_t, kChunk> out_buf{};
  std::string out;
  out.reserve(stream.size());

  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  while (true) {
    // Refilled only once the decoder has taken the whole buffer, because a copy made earlier would
    // overwrite input it has not read yet.
    if (avail_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(kChunk, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, n, in_buf.data());
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // What this call produced is kChunk - avail_out bytes. They are appended before the result is
    // examined, since the call that reports success can also deliver the last bytes.
    out.append(reinterpret_cast<const char*>(out_buf.data()), kChunk - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the end of the stream make it invalid.
        if (avail_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::string request_path(std::string_view local_prefix, std::string_view request_url) {
  std::string_view text = request_url.substr(0, request_url.find_first_of("?#"));
  std::string_view path;
  // A URL equal to the prefix, or one that does not start with it, leaves the path empty and so
  // ends up as "index.html".
  if (text.size() > local_prefix.size() && text.substr(0, local_prefix.size()) == local_prefix) {
    path = text.substr(local_prefix.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Decoding comes after the cuts above, so an encoded "?" or "#" stays part of the name and an
  // encoded "/" at the end is not dropped.
  std::string decoded = text::utf8_sanitize(text::percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::vector<std::string> candidate_keys(std::string_view path) {
  const std::string p(path);
  std::vector<std::string> keys;
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; the last
  // one makes an unknown path show the start page.
  for (const std::string& name : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    keys.push_back(!name.empty() && name.front() == '/' ? name : "/" + name);
  }
  return keys;
}

Response serve(const AssetTable& table, std::string_view local_prefix, std::string_view request_url,
               std::string_view page_url, const ContentTypeGuess& guess) {
  const std::string path = request_path(local_prefix, request_url);
  const std::string allow_origin = text::origin_of(page_url);
  for (const std::string& key : candidate_keys(path)) {
    const StoredAsset* entry = table.find(key);
    if (entry == nullptr) continue;
    std::optional<std::string> bytes = brotli_decode(entry->brotli);
    if (!bytes) continue;
    Response r;
    r.status = 200;
    // The guess is given the requested path, not the key that matched: "docs" answered from
    // "/docs.html" is still passed as "docs".
    r.headers = {{"Content-Type", guess(path, *bytes)},
                 {"Access-Control-Allow-Origin", allow_origin}};
    r.body = std::move(*bytes);
    return r;
  }
  Response r;
  // Reached only when even "/index.html" is absent from the table or does not decode.
  r.status = 500;
  r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", allow_origin}};
  r.body = "asset not found: " + path;
  return r;
}

}  // namespace veloran::assets
