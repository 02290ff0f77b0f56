// The two addresses of the banner that "/manlogo" answers: the page the
// banner opens and the banner picture. Fixed for the life of the process.
#pragma once

namespace restapi {

inline constexpr const char kLogoLinkAddress[] = "https://velmora.example/";
inline constexpr const char kLogoImageAddress[] = "https://velmora.example/img/logo.png";

}  // namespace restapi
