#pragma once
// Where the page's file chooser opens ("Add Photo", "Upload Room Photo", voice samples). Left to
// itself it opens in the process's working folder, which for a desktop app means nothing to the
// user (or is the source tree). Plain text in, text out; the existence check is passed in.

#include <functional>
#include <string>
#include <string_view>

namespace nuvora::shell {

using FolderExists = std::function<bool(std::string_view)>;

// The folder the chooser last picked from in this run, while it still exists; else the user's
// pictures folder when it exists; else the home folder. Empty candidates are skipped.
std::string chooser_start_folder(std::string_view last_used, std::string_view pictures, std::string_view home,
                                 const FolderExists& exists);

}  // namespace nuvora::shell
