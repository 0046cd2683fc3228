#pragma once

#include <string_view>

// Build-time configuration of the desktop host. The application identifier,
// the URL scheme and its host name form the page's origin, which keys every
// project, draft and setting a user stores: never change them.
namespace qel::host::config {

inline constexpr std::string_view kProductName = "QEL Dozaze";
inline constexpr std::string_view kVersion = "1.1.0-beta.1";
inline constexpr std::string_view kApplicationId = "app.qeldozaze.desktop";

inline constexpr std::string_view kUriScheme = "qel";
inline constexpr std::string_view kUriHost = "app";
inline constexpr std::string_view kOrigin = "qel://app";
inline constexpr std::string_view kStartPage = "qel://app/index.html";

inline constexpr std::string_view kPlatform = "linux";
inline constexpr std::string_view kArch = "x86_64";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "QEL Dozaze";
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
inline constexpr int kWindowMinWidth = 960;
inline constexpr int kWindowMinHeight = 640;
// The start page's splash background (index.html); the window and the web
// view show it from their first frame, so start-up never flashes light.
inline constexpr std::string_view kSplashBackground = "#000000";

} // namespace qel::host::config
