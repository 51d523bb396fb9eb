// Connected social accounts and posting finished clips to them.
import { call, orNull, type ResultOf } from "./call";

export type PlatformKey = "tiktok" | "youtube" | "instagram" | "facebook" | "linkedin";

export type PlatformConnection = ResultOf<"connect_platform">;

export interface PostResult {
  url: string;
  note: string | null;
}

export const socialConnections = () => call("social_connections");
export const openPlatforms = () => call("open_platforms");
export const connectPlatform = (platform: PlatformKey) => call("connect_platform", { platform });
export const cancelConnect = () => call("cancel_connect");
export const disconnectPlatform = (platform: PlatformKey) => call("disconnect_platform", { platform });
export const openUploadPage = (platform: string, text?: string | null) => call("open_upload_page", { platform, text: orNull(text) });
export const postToTikTok = (path: string): Promise<PostResult> => call("post_to_tiktok", { path });
export const postToYouTube = (path: string, title: string, description: string, fallbackTitle: string, isPrivate = false): Promise<PostResult> =>
  call("post_to_youtube", { path, title, description, fallbackTitle, private: isPrivate });
export const postToInstagram = (path: string, caption: string, coverMs?: number | null): Promise<PostResult> =>
  call("post_to_instagram", { path, caption, coverMs: orNull(coverMs) });
export const postToFacebook = (path: string, description: string): Promise<PostResult> => call("post_to_facebook", { path, description });
export const postToLinkedIn = (path: string, text: string, title: string): Promise<PostResult> => call("post_to_linkedin", { path, text, title });
export const deletePost = (url: string) => call("delete_post", { url });
export const openPost = (url: string) => call("open_post", { url });
