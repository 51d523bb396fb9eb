#pragma once
// Leaving Tovu for the platforms' own pages: a post Tovu made, a platform's upload page, and
// deleting the posts Tovu can delete.
#include <optional>
#include <string>

namespace tovu {

struct App;

// The platforms' web sites, where their posts and upload pages live.
inline constexpr const char* kLinkedInWeb = "https://www.linkedin.com";
inline constexpr const char* kYouTubeWeb = "https://www.youtube.com";
inline constexpr const char* kInstagramWeb = "https://www.instagram.com";
inline constexpr const char* kFacebookWeb = "https://www.facebook.com";
inline constexpr const char* kTikTokWeb = "https://www.tiktok.com";
inline constexpr const char* kXWeb = "https://x.com";

// Opens a post Tovu made in the browser; throws CommandError for any other address.
void open_post(App& app, const std::string& url);
// Opens a platform's own upload or compose page, with the text where the page takes one.
void open_upload_page(App& app, const std::string& platform, const std::optional<std::string>& text);
// Deletes a LinkedIn post or a Facebook Reel Tovu made; throws CommandError otherwise.
void delete_post(App& app, const std::string& url);

}  // namespace tovu
