/*
 * Works on slash-separated paths as text and never looks at the file system, so symbolic links
 * play no part in how ".." is resolved. Normalising splits a path into views of its components,
 * cancels names on a stack and writes the rest back. Joining and resolving build one text and pass
 * it through that same step. The functions that take a path apart drop trailing slashes first.
 */
#include "core/path.hpp"

namespace veloran::path {
namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) out.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view c : components(path)) {
    if (c == ".") continue;
    if (c == "..") {
      // A ".." cancels the name before it but not a ".." already kept: "a/../../b" gives "../b".
      // An absolute path cannot climb above its root, so "/../a" gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(c);
      }
      continue;
    }
    kept.push_back(c);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // When the names cancel out, as in "a/../", the answer is "." without the trailing slash.
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& p : pieces) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& pieces, std::string_view cwd) {
  std::string resolved;
  // Runs from the last piece backwards and stops once the text is absolute: {"/a", "/b", "c"}
  // gives "/b/c".
  for (auto it = pieces.rbegin(); it != pieces.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!is_absolute(resolved)) resolved = std::string(cwd) + "/" + resolved;
  std::string out = normalize(resolved);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  std::string base(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The size test keeps a name equal to the extension: ".txt" without ".txt" stays ".txt".
  if (ext && !ext->empty() && base.size() > ext->size() && base.ends_with(*ext)) {
    base.resize(base.size() - ext->size());
  }
  return base;
}

std::string dirname(std::string_view path) {
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(strip_trailing_slashes(path.substr(0, slash)));
}

std::optional<std::string> extname(std::string_view path) {
  const std::string base = basename(path);
  const auto dot = base.rfind('.');
  // A leading or final dot starts no extension: ".profile" and "a." give nothing, "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) return std::nullopt;
  return base.substr(dot + 1);
}

}  // namespace veloran::path
