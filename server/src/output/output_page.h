#pragma once
// The output page ("/output", its script "/output.js"): the studio's live output full-frame with no
// controls, for OBS's browser source or any browser. The watch key rides in the address's fragment
// (#key=…), which a browser never sends, so it stays out of request logs and Referer headers.
#include <string>
#include <utility>
#include <vector>

namespace nuvora {

extern const char* const kOutputPageHtml;
extern const char* const kOutputPageScript;

// What both answers carry: a policy that lets the page run only its own script and talk only to
// this server, and never be framed by another page.
std::vector<std::pair<std::string, std::string>> output_page_headers();

}  // namespace nuvora
