// Connected social accounts and posting finished clips to them.
import { call, orNull } from "./call";

export type PlatformKey = "tiktok" | "youtube" | "instagram" | "facebook" | "linkedin";

export interface PlatformConnection {
  platform: PlatformKey | string;
  name: string;
  expiresAt: number;
  renews: boolean;
}

export interface PostResult {
  url: string;
  note: string | null;
}

export const socialConnections = () => call<PlatformConnection[]>("social_connections");
export const openPlatforms = () => call<string[]>("open_platforms");
export const connectPlatform = (platform: PlatformKey) => call<PlatformConnection>("connect_platform", { platform });
export const cancelConnect = () => call<null>("cancel_connect");
export const disconnectPlatform = (platform: PlatformKey) => call<null>("disconnect_platform", { platform });
export const openUploadPage = (platform: string, text?: string | null) => call<null>("open_upload_page", { platform, text: orNull(text) });
export const postToTikTok = (path: string) => call<PostResult>("post_to_tiktok", { path });
export const postToYouTube = (path: string, title: string, description: string, fallbackTitle: string, isPrivate = false) =>
  call<PostResult>("post_to_youtube", { path, title, description, fallbackTitle, private: isPrivate });
export const postToInstagram = (path: string, caption: string, coverMs?: number | null) =>
  call<PostResult>("post_to_instagram", { path, caption, coverMs: orNull(coverMs) });
export const postToFacebook = (path: string, description: string) => call<PostResult>("post_to_facebook", { path, description });
export const postToLinkedIn = (path: string, text: string, title: string) => call<PostResult>("post_to_linkedin", { path, text, title });
export const deletePost = (url: string) => call<null>("delete_post", { url });
export const openPost = (url: string) => call<null>("open_post", { url });
