#include "shell/chooser_folder.h"

namespace nuvora::shell {

std::string chooser_start_folder(std::string_view last_used, std::string_view pictures, std::string_view home,
                                 const FolderExists& exists) {
  for (std::string_view candidate : {last_used, pictures})
    if (!candidate.empty() && exists(candidate)) return std::string(candidate);
  return std::string(home);
}

}  // namespace nuvora::shell
