// Connected social accounts and posting finished clips to them.
import { call, orNull, type ResultOf } from "./call";

export type PlatformKey = "tiktok" | "youtube" | "instagram" | "facebook" | "linkedin";

export type PlatformConnection = ResultOf<"connect_platform">;

/** What every posting command answers; `stillProcessing` is set only when TikTok hadn't finished with the video when Tovu stopped asking. */
export type PostResult = ResultOf<"post_to_tiktok">;

/** What a post is of, noted on it by the posting command once the platform has taken it: one clip or one highlight (left out: nothing is noted). */
export type PostMark = { fileHash: string; startS: number; endS: number } | { fileHash: string; runId: number };

/** A highlight's posting plan as the work folder keeps it. */
export type HighlightPost = ResultOf<"highlight_posts">[number];

export const socialConnections = () => call("social_connections");
export const openPlatforms = () => call("open_platforms");
export const connectPlatform = (platform: PlatformKey) => call("connect_platform", { platform });
export const cancelConnect = () => call("cancel_connect");
export const disconnectPlatform = (platform: PlatformKey) => call("disconnect_platform", { platform });
export const openUploadPage = (platform: string, text?: string | null) => call("open_upload_page", { platform, text: orNull(text) });
export const postToTikTok = (path: string) => call("post_to_tiktok", { path });
export const postToYouTube = (path: string, title: string, description: string, fallbackTitle: string, mark?: PostMark, isPrivate = false) =>
  call("post_to_youtube", { path, title, description, fallbackTitle, private: isPrivate, mark: orNull(mark) });
export const postToInstagram = (path: string, caption: string, coverMs: number | null | undefined, mark?: PostMark) =>
  call("post_to_instagram", { path, caption, coverMs: orNull(coverMs), mark: orNull(mark) });
export const postToFacebook = (path: string, description: string, mark?: PostMark) =>
  call("post_to_facebook", { path, description, mark: orNull(mark) });
export const postToLinkedIn = (path: string, text: string, title: string, mark?: PostMark) =>
  call("post_to_linkedin", { path, text, title, mark: orNull(mark) });
export const highlightPosts = () => call("highlight_posts");
/** Stores a highlight's plan: whole, or, given the plan it was made from, only what changed from that. */
export const setHighlightPost = (runId: number, post: unknown, base?: unknown) =>
  call("set_highlight_post", base === undefined ? { runId, post } : { runId, post, base });
export const deletePost = (url: string) => call("delete_post", { url });
export const openPost = (url: string) => call("open_post", { url });
