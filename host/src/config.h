#pragma once
// Application identity and main-window settings: constants fixed at build time.

#include <cstdint>
#include <string_view>

namespace nuvora {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view bundle_identifier;
  std::string_view package_name;
  std::string_view description;
  std::string_view minimum_macos;
};

struct Rgba {
  std::uint8_t r, g, b, a;
};

// What the shell reads of the main window. The rest of the window's behaviour (resizable, decorated,
// closable, no zoom hotkeys, drag and drop) is the shell's fixed choice, not a setting.
struct WindowSettings {
  std::string_view label;
  std::string_view entry_document;
  std::string_view title;
  int width, height;          // initial inner size, logical pixels
  int min_width, min_height;  // minimum inner size
  Rgba background;
};

inline constexpr AppIdentity kIdentity{
    .product_name = "Nuvora",
    .version = NUVORA_VERSION,  // the project version, given by the build
    .bundle_identifier = "com.nuvorahq.studio",
    .package_name = "nuvora",
    .description = "Nuvora \u2014 Private Real-Time AI Avatar & Voice Studio",
    .minimum_macos = "12.0",
};

inline constexpr WindowSettings kMainWindow{
    .label = "main",
    .entry_document = "index.html",
    .title = "Nuvora",
    .width = 1340,
    .height = 840,
    .min_width = 960,
    .min_height = 640,
    .background = {10, 11, 14, 255},
};

// The scheme and host under which the interface is served: nuvora://localhost/
inline constexpr std::string_view kAppScheme = "nuvora";
inline constexpr std::string_view kAppHost = "localhost";

}  // namespace nuvora
