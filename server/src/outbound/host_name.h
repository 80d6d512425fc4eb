#pragma once
// Host names and ids from outside input, checked by hand in one pass: a backtracking matcher
// (std::regex recurses per character) would let a long header exhaust an I/O thread's stack.
#include <string_view>

namespace nuvora {

// The DNS limit on a whole name.
constexpr std::size_t kMaxHostNameLength = 253;

// A DNS name of letters, digits and hyphens in dot-separated labels of 1 to 63 characters, at most
// 253 in all, no label starting or ending with a hyphen. Lower case only (parse_url lowers hosts).
bool valid_host_name(std::string_view host);

// `host` is `domain` itself or a name under it ("eu.fal.run" is within "fal.run").
bool host_within(std::string_view host, std::string_view domain);

// 1 to `max` characters of A-Z, a-z, 0-9, '_' and '-'.
bool plain_id(std::string_view id, std::size_t max);

// Slash-separated segments, each starting with a letter or digit and going on with letters, digits,
// '_', '.' and '-', at most `max` characters: no segment can be "." or "..".
bool model_path(std::string_view id, std::size_t max);

}  // namespace nuvora
