#pragma once

// Who we are, in the words the window and the failure report show.
namespace Product {
inline constexpr const char *Name = "Quorvane";
inline constexpr const char *Maker = "Tarnwick";
inline constexpr const char *SupportAddress = "support@quorvane.org";
inline constexpr const char *HomePage = "https://quorvane.org/";
inline constexpr const char *ContactPage = "https://quorvane.org/contact";
// The desktop's name for the program: its desktop entry, icon and metainfo.
inline constexpr const char *AppId = "org.quorvane.Quorvane";
} // namespace Product
