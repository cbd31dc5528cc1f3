#pragma once
// What the window says when the page starts a download. Nothing is ever saved here; the user is
// told so, with the file's name, and may open a web address in the default browser instead.
#include <optional>
#include <string>
#include <string_view>

namespace veloran::shell {

struct DownloadNotice {
  std::string text;  // plain text, for a label
  // The address "Open in Browser" hands to the link opener: web addresses only (a data: or
  // blob: address means nothing outside this page).
  std::optional<std::string> browser_address;
};

// The file's name as shown: the name the engine suggests (the response's or the link's), else the
// last segment of the address's path, decoded; without folders, control and direction-changing
// characters, and cut to a readable length. Empty when neither has one.
std::string download_file_name(std::string_view suggested, std::string_view address);

// Who asked for a download, as far as the back end can tell.
struct DownloadAsker {
  // The address of the document that asked for it (as the engine named it in the request), or
  // empty when nothing says.
  std::string_view document_address;
  std::string_view
      top_document_address;  // the committed address of the window's top-level document
};

// The notice for a refused download of `address`, in the product `product`. "Open in Browser"
// is the top-level document's call, so only a download that document (or one of its origin)
// asked for offers it; the notice of one a document of another origin asked for says which.
DownloadNotice refused_download(std::string_view product, std::string_view address,
                                std::string_view suggested, const DownloadAsker& asker);

}  // namespace veloran::shell
