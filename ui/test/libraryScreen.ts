// What the library screen's tests start from: counts kept from an earlier load, a set-up
// window with one project, and highlights as `cuts_made` answers them.
import { APP_VERSION } from "../core/contract";
import { COUNTS_KEY } from "../screens/Library/library";
import { installFake, type FakeBridge } from "./fakeBridge";

export const today = new Date().toISOString();

export const cutRow = (runId: number, name: string, patch: Record<string, unknown> = {}) => ({
  run_id: runId,
  file_hash: "a1",
  source_file: "/v/Lake.mp4",
  source_name: "Lake.mp4",
  name,
  made_at: today,
  cut_path: `/out/Lake/${name}.mp4`,
  cut_written_ms: 5,
  present: true,
  cut_seconds: 80,
  still_count: 0,
  poster_path: null,
  forgotten: false,
  ...patch,
});

/** The fake bridge with the window's own answers and the one project; what was made is the test's. */
export function installLibraryFake(): FakeBridge {
  localStorage.clear();
  localStorage.setItem(COUNTS_KEY, JSON.stringify({ All: 9, Cuts: 9, Clips: 9, Stills: 9, Posted: 9 }));
  const fake = installFake();
  fake.answer("health", { ffmpeg: true });
  fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, output_dir: "/home/me/Videos/Tovu" });
  fake.answer("watch_state", { folder: null, present: false });
  fake.answer("library", [{ file_hash: "a1", name: "Lake day", file_name: "Lake.mp4", source_file: "/v/Lake.mp4", present: true, duration_s: 300 }]);
  return fake;
}
