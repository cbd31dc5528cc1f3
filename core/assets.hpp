#pragma once
// The local-asset service's answer to one request to the local origin. Portable: the caller
// supplies the content-type recogniser and turns the answer into the toolkit's response.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/description.hpp"

namespace veloran::assets {

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::string body;

  std::optional<std::string_view> header(std::string_view name) const;
};

// Recognises a content type from the bytes, falling back to the path when the bytes do not tell.
using ContentTypeGuess = std::function<std::string(std::string_view path, std::string_view bytes)>;

// Decodes a whole Brotli stream through two fixed 4 KiB work buffers; nothing on a corrupt or
// truncated stream.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

// The path of a request URL as the lookup sees it: query and fragment cut off, the local prefix
// removed, one trailing "/" dropped, percent-decoded (ill-formed UTF-8 replaced), an empty path
// made "index.html", one leading "/" dropped.
std::string request_path(std::string_view local_prefix, std::string_view request_url);

// The table keys tried for a path, in order: path, path.html, path/index.html, index.html.
std::vector<std::string> candidate_keys(std::string_view path);

// Answers one request. `page_url` is the address of the page of the web view that made it; it
// decides the Access-Control-Allow-Origin header. Nothing is cached between calls.
Response serve(const AssetTable& table, std::string_view local_prefix, std::string_view request_url,
               std::string_view page_url, const ContentTypeGuess& guess);

}  // namespace veloran::assets
