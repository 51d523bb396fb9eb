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

/** What a post is of, noted on it by the posting command once the platform has taken it. */
export type PostMark = { fileHash: string; startS: number; endS: number } | { fileHash: string; runId: number };

/** A highlight's posting plan as the work folder keeps it. */
export interface HighlightPost {
  runId: number;
  post: unknown;
}

export const socialConnections = () => call<PlatformConnection[]>("social_connections");
export const openPlatforms = () => call<string[]>("open_platforms");
export const connectPlatform = (platform: PlatformKey) => call<PlatformConnection>("connect_platform", { platform });
export const cancelConnect = () => call<null>("cancel_connect");
export const disconnectPlatform = (platform: PlatformKey) => call<null>("disconnect_platform", { platform });
export const openUploadPage = (platform: string, text?: string | null) => call<null>("open_upload_page", { platform, text: orNull(text) });
export const postToTikTok = (path: string) => call<PostResult>("post_to_tiktok", { path });
export const postToYouTube = (path: string, title: string, description: string, fallbackTitle: string, mark: PostMark, isPrivate = false) =>
  call<PostResult>("post_to_youtube", { path, title, description, fallbackTitle, private: isPrivate, mark });
export const postToInstagram = (path: string, caption: string, coverMs: number | null | undefined, mark: PostMark) =>
  call<PostResult>("post_to_instagram", { path, caption, coverMs: orNull(coverMs), mark });
export const postToFacebook = (path: string, description: string, mark: PostMark) =>
  call<PostResult>("post_to_facebook", { path, description, mark });
export const postToLinkedIn = (path: string, text: string, title: string, mark: PostMark) =>
  call<PostResult>("post_to_linkedin", { path, text, title, mark });
export const highlightPosts = () => call<HighlightPost[]>("highlight_posts");
export const setHighlightPost = (runId: number, post: unknown) => call<HighlightPost[]>("set_highlight_post", { runId, post });
export const deletePost = (url: string) => call<null>("delete_post", { url });
export const openPost = (url: string) => call<null>("open_post", { url });
