/*
 * Words the notice for a refused download and decides whether it carries an address for the
 * browser. The file name comes from the suggestion or, failing that, from the address, and both go
 * through the same cleaning.
 */
#include "shell/window/download_notice.hpp"

#include "core/text.hpp"
#include "core/url/url.hpp"
#include "shell/window/navigation.hpp"

namespace veloran::shell {
namespace {

constexpr std::size_t kMaxNameBytes = 120;

// Hidden characters go before the trimming, since removing them can leave spaces at the ends. A
// name of nothing but spaces becomes empty, which lets the caller try its next source.
std::string readable(std::string_view name) {
  std::string out = text::without_hidden_or_reordering(name);
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  return text::cut_utf8(out, kMaxNameBytes);
}

std::string last_segment(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string download_file_name(std::string_view suggested, std::string_view address) {
  if (std::string name = readable(last_segment(suggested)); !name.empty()) return name;
  const auto parsed = url::parse(address);
  if (!parsed || parsed->opaque_path) return {};
  // Goes backwards past segments that give no name: "/files/report.pdf/" ends in an empty one and
  // yields "report.pdf". Decoding comes before the split, so "a%2Fb.txt" yields "b.txt".
  for (auto it = parsed->path.rbegin(); it != parsed->path.rend(); ++it) {
    if (std::string name = readable(last_segment(text::percent_decode(*it))); !name.empty()) {
      return name;
    }
  }
  return {};
}

DownloadNotice refused_download(std::string_view product, std::string_view address,
                                std::string_view suggested, const DownloadAsker& asker) {
  DownloadNotice notice;
  const std::string name = download_file_name(suggested, address);
  notice.text = "Downloads are not available in " + std::string(product) +
                (name.empty() ? std::string(".") : ": " + name);
  const bool own = of_top_document_origin(asker.document_address, asker.top_document_address);
  // An asker's address that does not parse has no origin to show, so the remark is left out.
  if (const auto from = url::parse(asker.document_address); from && !own) {
    notice.text += " (asked for by " + from->origin() + ")";
  }
  if (const auto parsed = url::parse(address);
      own && parsed && (parsed->scheme == "http" || parsed->scheme == "https")) {
    notice.browser_address = parsed->href();
  }
  return notice;
}

}  // namespace veloran::shell
