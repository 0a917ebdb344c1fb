#pragma once

// Who we are, in the words the window and the failure report show.
namespace Product {
inline constexpr const char *Name = "Quorvane";
inline constexpr const char *Maker = "Tarnwick";
inline constexpr const char *SupportAddress = "support@quorvane.org";
inline constexpr const char *HomePage = "https://quorvane.org/";
inline constexpr const char *ContactPage = "https://quorvane.org/contact";
} // namespace Product
