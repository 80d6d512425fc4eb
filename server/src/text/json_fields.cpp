#include "text/json_fields.h"

#include "text/json_scan.h"

namespace nuvora {
namespace {

struct ShapeFault {
  std::string reason;
};

// Counts and measures while the scanner reads; throws at the first fault so the scan stops there.
class ShapeVisitor {
 public:
  void open(bool object) {
    if (depth_ == 0 && !object && values_ == 0) throw ShapeFault{"Request body must be a JSON object"};
    value();
    if (++depth_ > kMaxJsonDepth)
      throw ShapeFault{"Request body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  void close() { --depth_; }
  void key(std::string_view) {}
  void scalar(JsonKind, std::string_view) {
    if (depth_ == 0) throw ShapeFault{"Request body must be a JSON object"};
    value();
  }

 private:
  void value() {
    if (++values_ > kMaxJsonValues)
      throw ShapeFault{"Request body holds more than " + std::to_string(kMaxJsonValues) + " values"};
  }
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
};

const nlohmann::json* field(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}
}  // namespace

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> json_shape_refusal(std::string_view body) {
  ShapeVisitor visitor;
  try {
    if (!json_scan(body, visitor)) return "Request body is not valid JSON";
  } catch (const ShapeFault& fault) {
    return fault.reason;
  }
  return std::nullopt;
}

nlohmann::json parse_json_object(const std::string& body) {
  if (auto refusal = json_shape_refusal(body)) throw FieldError(*refusal);
  nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw FieldError("Request body is not valid JSON");
  if (!value.is_object()) throw FieldError("Request body must be a JSON object");
  return value;
}

std::string required_string(const nlohmann::json& body, const char* name) {
  const auto* value = field(body, name);
  if (value == nullptr) throw FieldError(std::string("Missing field \"") + name + "\"");
  if (!value->is_string()) throw FieldError(std::string("Field \"") + name + "\" must be a string");
  return value->get<std::string>();
}

std::optional<std::string> optional_string(const nlohmann::json& body, const char* name) {
  const auto* value = field(body, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw FieldError(std::string("Field \"") + name + "\" must be a string");
  auto text = value->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

bool required_bool(const nlohmann::json& body, const char* name) {
  const auto* value = field(body, name);
  if (value == nullptr) throw FieldError(std::string("Missing field \"") + name + "\"");
  if (!value->is_boolean()) throw FieldError(std::string("Field \"") + name + "\" must be true or false");
  return value->get<bool>();
}

bool optional_bool(const nlohmann::json& body, const char* name, bool fallback) {
  const auto* value = field(body, name);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) throw FieldError(std::string("Field \"") + name + "\" must be true or false");
  return value->get<bool>();
}

double required_number(const nlohmann::json& body, const char* name) {
  const auto* value = field(body, name);
  if (value == nullptr) throw FieldError(std::string("Missing field \"") + name + "\"");
  if (!value->is_number()) throw FieldError(std::string("Field \"") + name + "\" must be a number");
  return value->get<double>();
}

std::size_t utf8_length(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string trim(const std::string& text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace nuvora
