// Made by scripts/commands-types.mjs from contract/commands.json, which the dispatcher writes
// from its declarations: what each native command takes and answers. Do not edit; regenerate
// both with `cmake --build build --target commands-description`.

/** The kinds a failed call carries beside its sentence; code decides on these, never on the words. */
export const FAILURE_KINDS = ["busy", "not_stitched", "unreadable", "refused", "not_allowed", "cancelled", "other"] as const;
export type FailureKind = (typeof FAILURE_KINDS)[number];

/** Each command's arguments, as the native side reads them, and its answer, as it writes it (unknown where the command does not describe it). */
export interface Commands {
  about_this_tovu: {
    args: Record<string, never>;
    result: {
      version: string;
      os: string;
      arch: string;
    };
  };
  add_clip: {
    args: {
      fileHash: string;
      startS: number;
      endS: number;
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    };
  };
  add_mark: {
    args: {
      fileHash: string;
      sourceFile: string;
      startS: number;
      endS: number;
    };
    result: null;
  };
  add_music: {
    args: {
      path: string;
    };
    result: {
      id: string;
      title: string;
      artist: string | null;
      mood: string | null;
      licence: string | null;
      path: string;
      mine: boolean;
    };
  };
  add_target: {
    args: {
      fileHash: string;
      tS: number;
      boxId: number;
    };
    result: number;
  };
  add_to_cut: {
    args: {
      runId: number;
      startS: number;
      endS: number;
    };
    result: number;
  };
  agreement: {
    args: Record<string, never>;
    result: {
      bands: {
        band: string;
        judged: number;
        kept: number;
      }[];
      judged: number;
      kept: number;
    };
  };
  ai_pass_status: {
    args: Record<string, never>;
    result: {
      name: string;
      month: string;
      usedUsd: number;
      allowanceUsd: number;
      plan?: string;
      topupUsd?: number;
      topupUsedUsd?: number;
      topupExpires?: string;
      freeUsd?: number;
      freeExpires?: string;
      status?: string;
      periodEnd?: string;
      history?: {
        month: string;
        usedUsd: number;
      }[];
      granted?: {
        ai?: boolean;
      };
    };
  };
  archived_clips: {
    args: Record<string, never>;
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    }[];
  };
  broll_looks: {
    args: {
      fileHash: string;
      shots: {
        what: string;
        seconds: number;
        use: boolean;
      }[];
      shape: string;
    };
    result: {
      looks: unknown[];
      [key: string]: unknown;
    };
  };
  cache_size: {
    args: Record<string, never>;
    result: number;
  };
  cancel_connect: {
    args: Record<string, never>;
    result: null;
  };
  cancel_run: {
    args: Record<string, never>;
    result: boolean;
  };
  clear_cache: {
    args: Record<string, never>;
    result: number;
  };
  clear_verdict: {
    args: {
      fileHash: string;
      batch: string;
      ordinal: number;
    };
    result: null;
  };
  clip_previews: {
    args: {
      paths: string[];
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  clip_projects: {
    args: Record<string, never>;
    result: {
      fileHash: string;
      sources: string[];
      durationS: number | null;
      madeAt: string;
      picker: string;
      found: number;
      kept: number;
      saved: number;
      posted: number;
      poster: {
        path: string;
        cx: number;
        looked: boolean;
      } | null;
      hidden: boolean;
    }[];
  };
  clips: {
    args: {
      fileHash: string;
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    } | null;
  };
  connect_claude_desktop: {
    args: Record<string, never>;
    result: null;
  };
  connect_platform: {
    args: {
      platform: string;
    };
    result: {
      platform: string;
      name: string;
      expiresAt: number;
      renews: boolean;
    };
  };
  cuts_made: {
    args: {
      limit?: number | null;
      beforeRun?: number | null;
    };
    result: {
      run_id: number;
      file_hash: string;
      source_file: string;
      name: string;
      source_name: string;
      made_at: string;
      cut_path: string | null;
      cut_written_ms: number | null;
      output_dir: string | null;
      present: boolean;
      cut_seconds: number;
      clips: number;
      still_count: number;
      poster_path: string | null;
      opens_at_s: number | null;
      strip: {
        path: string;
        columns: number;
        rows: number;
        tile_width: number;
        tile_height: number;
        interval_s: number;
        count: number;
      } | null;
      strip_path: string | null;
      forgotten: boolean;
    }[];
  };
  delete_ai_account: {
    args: Record<string, never>;
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  delete_post: {
    args: {
      url: string;
    };
    result: null;
  };
  delete_project: {
    args: {
      fileHash: string;
      trashMade: boolean;
    };
    result: {
      copies_freed: number;
      copies_kept: boolean;
      moved_files: number;
      moved_bytes: number;
      left_files: number;
      trash_note: string | null;
    };
  };
  detect_people: {
    args: {
      paths: string[];
      fromS: number;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  disconnect_platform: {
    args: {
      platform: string;
    };
    result: {
      platform: string;
      name: string;
      expiresAt: number;
      renews: boolean;
    }[];
  };
  edit_clip: {
    args: {
      fileHash: string;
      startS: number;
      endS: number;
      edit: {
        kept?: boolean | null;
        title?: string | null;
        startS?: number | null;
        endS?: number | null;
        reset?: boolean;
        post?: unknown;
        postBase?: unknown;
        brollUse?: boolean[] | null;
        cutWords?: [number, number][] | null;
        music?: unknown;
      };
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    };
  };
  engine_job: {
    args: Record<string, never>;
    result: unknown;
  };
  fetch_link: {
    args: {
      url: string;
      update: boolean;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  find_clips: {
    args: {
      paths: string[];
      ask?: {
        kind?: string | null;
        count?: number | null;
        focus?: string | null;
        lookFor?: string | null;
        length?: string | null;
        fromS?: number | null;
        toS?: number | null;
        noPeople?: boolean | null;
        more?: boolean | null;
      } | null;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  find_matches: {
    args: {
      targetId: number;
      count: number;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  growing_preview: {
    args: {
      fileHash: string;
      offset: number;
      max: number;
    };
    result: ArrayBuffer;
  };
  guess_kind: {
    args: {
      paths: string[];
    };
    result: unknown;
  };
  health: {
    args: Record<string, never>;
    result: {
      ffmpeg: boolean;
      ffmpeg_path: string | null;
      ffmpeg_hint: string;
      ffmpeg_note: string | null;
      database: boolean;
      work_dir: string;
    };
  };
  hide_recents: {
    args: {
      fileHashes: string[];
    };
    result: null;
  };
  highlight_posts: {
    args: Record<string, never>;
    result: {
      run_id: number;
      post: {
        to: string[];
        text: Record<string, string>;
        when: string | null;
        posted: Record<string, string>;
        skip: boolean;
        cover_s: number | null;
      };
    }[];
  };
  hold_clip: {
    args: {
      segmentId: number;
      seeds: {
        tS: number;
        box: [number, number, number, number];
      }[];
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  hold_track: {
    args: {
      segmentId: number;
    };
    result: {
      holdId: number;
      status: string;
      quality: string | null;
      detail: string | null;
      t0S: number | null;
      fps: number;
      seeds: {
        tS: number;
        box: [number, number, number, number];
      }[];
      track: unknown;
      framing: unknown;
    } | null;
  };
  judge_sets: {
    args: Record<string, never>;
    result: {
      key: string;
      name: string;
      paths: string[];
      duration_s: number;
      judged: number;
      pending: number;
      candidates: number;
      reason: string;
      present: boolean;
    }[];
  };
  library: {
    args: {
      limit?: number | null;
      after?: {
        lastSeen: string;
        fileHash: string;
      } | null;
    };
    result: {
      file_hash: string;
      source_file: string;
      name: string;
      file_name: string;
      present: boolean;
      duration_s: number | null;
      run_count: number;
      segment_count: number;
      clip_count: number;
      made_cut: boolean;
      cut_seconds: number;
      still_count: number;
      label_count: number;
      pending_verdicts: number;
      verdicts_yes: number;
      verdicts_no: number;
      last_seen: string;
      clips: number;
      strip: {
        path: string;
        columns: number;
        rows: number;
        tile_width: number;
        tile_height: number;
        interval_s: number;
        count: number;
      } | null;
      strip_path: string | null;
    }[];
  };
  library_if_changed: {
    args: {
      tag?: string | null;
      limit?: number | null;
      after?: {
        lastSeen: string;
        fileHash: string;
      } | null;
    };
    result: {
      tag: string;
      entries: {
        file_hash: string;
        source_file: string;
        name: string;
        file_name: string;
        present: boolean;
        duration_s: number | null;
        run_count: number;
        segment_count: number;
        clip_count: number;
        made_cut: boolean;
        cut_seconds: number;
        still_count: number;
        label_count: number;
        pending_verdicts: number;
        verdicts_yes: number;
        verdicts_no: number;
        last_seen: string;
        clips: number;
        strip: {
          path: string;
          columns: number;
          rows: number;
          tile_width: number;
          tile_height: number;
          interval_s: number;
          count: number;
        } | null;
        strip_path: string | null;
      }[] | null;
    };
  };
  marks: {
    args: {
      fileHash: string;
    };
    result: {
      start_s: number;
      end_s: number;
      kind: string;
      note: string | null;
    }[];
  };
  mcp_setup: {
    args: Record<string, never>;
    result: {
      server: {
        command: string;
        args: string[];
        env: Record<string, string>;
      } | null;
      claudeDesktop: boolean;
      claudeDesktopState: string;
      claudeCodeCommand: string | null;
    };
  };
  media: {
    args: {
      fileHash: string;
    };
    result: {
      ready: boolean;
      rotation: number;
      duration_s: number;
      proxy_path: string | null;
      strip_path: string | null;
      strip: {
        path: string;
        columns: number;
        rows: number;
        tile_width: number;
        tile_height: number;
        interval_s: number;
        count: number;
      } | null;
      peaks: (number | null)[];
      peaks_hz: number;
    };
  };
  media_peaks: {
    args: {
      fileHash: string;
      startS: number;
      endS: number;
    };
    result: {
      from_s: number;
      peaks_hz: number;
      peaks: (number | null)[];
    };
  };
  move_mark: {
    args: {
      fileHash: string;
      oldStartS: number;
      oldEndS: number;
      startS: number;
      endS: number;
    };
    result: null;
  };
  music_tracks: {
    args: Record<string, never>;
    result: {
      id: string;
      title: string;
      artist: string | null;
      mood: string | null;
      licence: string | null;
      path: string;
      mine: boolean;
    }[];
  };
  note_opened: {
    args: {
      fileHash: string;
      sourceFile: string;
      durationS: number;
    };
    result: boolean;
  };
  open_account_page: {
    args: Record<string, never>;
    result: null;
  };
  open_known_page: {
    args: {
      which: string;
    };
    result: null;
  };
  open_platforms: {
    args: Record<string, never>;
    result: string[];
  };
  open_post: {
    args: {
      url: string;
    };
    result: null;
  };
  open_upload_page: {
    args: {
      platform: string;
      text?: string | null;
    };
    result: null;
  };
  pending_proposals: {
    args: Record<string, never>;
    result: {
      file_hash: string;
      source_file: string;
      name: string;
      batch: string;
      ordinal: number;
      start_s: number;
      end_s: number;
      score: number | null;
      band: string | null;
      ready: boolean;
      present: boolean;
    }[];
  };
  people_at: {
    args: {
      fileHash: string;
      tS: number;
    };
    result: {
      t_s: number | null;
      width: number;
      height: number;
      boxes: {
        id: number;
        class: string;
        box: [number, number, number, number];
        score: number;
      }[];
      scan: {
        state: string;
        scanned: number;
      };
    };
  };
  people_gallery: {
    args: {
      fileHash: string;
      limit: number;
    };
    result: {
      tracklet: number;
      member_hash: string;
      class: string;
      box_id: number;
      t_s: number;
      seconds: number;
      height_px: number;
      thumb: string | null;
      picked: number | null;
    }[];
  };
  people_scan: {
    args: {
      fileHash: string;
    };
    result: {
      state: string;
      scanned: number;
    };
  };
  pipeline_available: {
    args: Record<string, never>;
    result: string | null;
  };
  post_to_facebook: {
    args: {
      path: string;
      description: string;
      mark?: {
        fileHash: string;
        startS?: number | null;
        endS?: number | null;
        runId?: number | null;
      } | null;
    };
    result: {
      url: string;
      note: string | null;
      stillProcessing?: boolean;
    };
  };
  post_to_instagram: {
    args: {
      path: string;
      caption: string;
      coverMs?: number | null;
      mark?: {
        fileHash: string;
        startS?: number | null;
        endS?: number | null;
        runId?: number | null;
      } | null;
    };
    result: {
      url: string;
      note: string | null;
      stillProcessing?: boolean;
    };
  };
  post_to_linkedin: {
    args: {
      path: string;
      text: string;
      title?: string | null;
      mark?: {
        fileHash: string;
        startS?: number | null;
        endS?: number | null;
        runId?: number | null;
      } | null;
    };
    result: {
      url: string;
      note: string | null;
      stillProcessing?: boolean;
    };
  };
  post_to_tiktok: {
    args: {
      path: string;
    };
    result: {
      url: string;
      note: string | null;
      stillProcessing?: boolean;
    };
  };
  post_to_youtube: {
    args: {
      path: string;
      title: string;
      description?: string | null;
      fallbackTitle?: string | null;
      private?: boolean | null;
      mark?: {
        fileHash: string;
        startS?: number | null;
        endS?: number | null;
        runId?: number | null;
      } | null;
    };
    result: {
      url: string;
      note: string | null;
      stillProcessing?: boolean;
    };
  };
  premake_clips: {
    args: {
      paths: string[];
      ranks: number[];
      format?: string | null;
      captions?: string | null;
      fileHash?: string | null;
      kit?: string | null;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  prepare_media: {
    args: {
      paths: string[];
      force: boolean;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  probe_video: {
    args: {
      path: string;
    };
    result: {
      path: string;
      name: string;
      file_hash: string;
      size_bytes: number;
      duration_s: number;
      width: number;
      height: number;
      display_width: number;
      display_height: number;
      fps: number;
      rotation: number;
      video_codec: string;
      has_audio: boolean;
    };
  };
  proposals: {
    args: {
      fileHash: string;
    };
    result: {
      batch: string;
      ordinal: number;
      source_file: string;
      start_s: number;
      end_s: number;
      score: number | null;
      band: string | null;
    }[];
  };
  propose_moments: {
    args: {
      paths: string[];
      count: number;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  rate_run: {
    args: {
      runId: number;
      rating?: number | null;
      reasons: string[];
    };
    result: null;
  };
  recut: {
    args: {
      runId: number;
      look?: {
        captions?: string;
        progressBar?: boolean;
        logo?: boolean;
        endCard?: boolean;
        music?: unknown;
        shape?: string;
        frame?: string;
      } | null;
      kit?: string | null;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  reel: {
    args: {
      fileHash: string;
    };
    result: {
      file_hash: string;
      name: string;
      duration_s: number | null;
      clips: {
        position: number;
        file_hash: string;
        source_file: string;
        name: string;
        present: boolean;
        offset_s: number;
        duration_s: number;
        strip: {
          path: string;
          columns: number;
          rows: number;
          tile_width: number;
          tile_height: number;
          interval_s: number;
          count: number;
        } | null;
        strip_path: string | null;
      }[];
    } | null;
  };
  reel_identity: {
    args: {
      hashes: string[];
    };
    result: string;
  };
  remove_clip: {
    args: {
      fileHash: string;
      startS: number;
      endS: number;
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    };
  };
  remove_from_cut: {
    args: {
      id: number;
    };
    result: null;
  };
  remove_mark: {
    args: {
      fileHash: string;
      startS: number;
      endS: number;
    };
    result: number;
  };
  remove_music: {
    args: {
      id: string;
    };
    result: null;
  };
  remove_still: {
    args: {
      id: number;
    };
    result: null;
  };
  remove_target: {
    args: {
      id: number;
    };
    result: null;
  };
  rename_cut: {
    args: {
      fileHash: string;
      name: string;
      runId?: number | null;
    };
    result: string;
  };
  rename_project: {
    args: {
      fileHash: string;
      name: string;
    };
    result: {
      name: string;
      moved: boolean;
      note: string | null;
    };
  };
  replace_in_cut: {
    args: {
      id: number;
    };
    result: number;
  };
  report_problem: {
    args: {
      kind: string;
      message: string;
      email: string;
      place: string;
      ai: string;
      errors: string[];
    };
    result: null;
  };
  restill: {
    args: {
      stillId: number;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  restore_recents: {
    args: {
      fileHashes: string[];
      setUp?: boolean | null;
    };
    result: null;
  };
  restore_still: {
    args: {
      id: number;
    };
    result: null;
  };
  restore_target: {
    args: {
      id: number;
    };
    result: null;
  };
  restore_to_cut: {
    args: {
      id: number;
    };
    result: null;
  };
  results: {
    args: {
      fileHash: string;
      runId?: number | null;
    };
    result: {
      run_id: number | null;
      user_rating: number | null;
      user_reasons: string[];
      run_at: string | null;
      cut_path: string | null;
      cut_written_ms: number | null;
      output_dir: string | null;
      cut_seconds: number;
      clips: number;
      stills: {
        id: number;
        time: number;
        path: string | null;
        category: string | null;
        kept: boolean | null;
        added: boolean;
      }[];
      needs_recut: boolean;
      was_clips: number;
      was_seconds: number;
      cut_clips: {
        id: number;
        start_s: number;
        end_s: number;
        trimmed: boolean;
        saved_start_s: number | null;
        saved_end_s: number | null;
        kept: boolean | null;
        added: boolean;
        marked: boolean;
        in_video: boolean;
        hold: string;
        hold_id: number | null;
        held_in_video: boolean;
        rendered_hold_id: number | null;
        presence: number | null;
      }[];
      joins: {
        wanted: string;
        rendered: string;
        dips: boolean;
      } | null;
      featuring: {
        mode: string;
        targets: number;
        classes: string[];
        with_them: number;
        clips: number;
        on_screen_s: number;
      } | null;
      asked_seconds: number | null;
      chose_seconds: number;
      stills_asked: number | null;
      stills_run_id: number | null;
      cut_run_id: number | null;
    };
  };
  reveal: {
    args: {
      path: string;
      nearest?: boolean | null;
    };
    result: null;
  };
  run_pipeline: {
    args: {
      paths: string[];
      duration: string;
      preset: string;
      pace?: string | null;
      joins?: string | null;
      stills: number;
      useApi: boolean;
      fast: boolean;
      noCut?: boolean | null;
      at?: string | null;
      onlyManual?: boolean | null;
      name?: string | null;
      lookFor?: string | null;
      focus?: string | null;
      targets?: number[] | null;
      featuring?: string | null;
      noPeople?: boolean | null;
      mark?: boolean | null;
      fromS?: number | null;
      toS?: number | null;
      brand?: boolean | null;
      kit?: string | null;
      format?: string | null;
      premake?: boolean | null;
      fileHash?: string | null;
      look?: {
        captions?: string;
        progressBar?: boolean;
        logo?: boolean;
        endCard?: boolean;
        music?: unknown;
        shape?: string;
        frame?: string;
      } | null;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  save_clips: {
    args: {
      paths: string[];
      ranks: number[];
      format?: string | null;
      captions?: string | null;
      fileHash?: string | null;
      kit?: string | null;
    };
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  set_advanced: {
    args: {
      advanced: {
        format?: string;
        quality?: string;
        size?: string;
        captions?: boolean;
        sound?: string;
        lead_in?: number | null;
        lead_out?: number | null;
        fade_length?: number | null;
        picky?: string;
        vary?: boolean;
        featuring?: string;
      };
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_ai_pass: {
    args: {
      pass: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_api_key: {
    args: {
      key: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_brand_kits: {
    args: {
      kits: {
        id?: string;
        name?: string;
        caption_size?: string;
        caption_place?: string;
        logo?: string;
        logo_corner?: string;
        logo_size?: string;
        end_card?: string;
        end_text?: string;
        highlight?: string;
        progress_bar?: boolean;
      }[];
      mainName: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_clip_style: {
    args: {
      style: {
        length?: string;
        format?: string;
        frame?: string;
        captions?: string;
        highlight?: string;
        caption_size?: string;
        caption_place?: string;
        punch_ins?: boolean;
        editor_files?: boolean;
        broll?: boolean;
        hook?: boolean;
        hook_place?: string;
        progress_bar?: boolean;
        logo?: string;
        logo_corner?: string;
        logo_size?: string;
        end_card?: string;
        end_text?: string;
        language?: string;
        brand?: boolean;
      };
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_dock_icon: {
    args: {
      png: number[];
    };
    result: null;
  };
  set_highlight_post: {
    args: {
      runId: number;
      post: unknown;
      base?: unknown;
    };
    result: {
      run_id: number;
      post: {
        to: string[];
        text: Record<string, string>;
        when: string | null;
        posted: Record<string, string>;
        skip: boolean;
        cover_s: number | null;
      };
    }[];
  };
  set_joins: {
    args: {
      runId: number;
      style: string;
    };
    result: null;
  };
  set_match_verdict: {
    args: {
      matchId: number;
      verdict: string;
    };
    result: null;
  };
  set_preferences: {
    args: {
      useApi?: boolean | null;
      claudeRank?: boolean | null;
      showRecents?: boolean | null;
      hwaccel?: boolean | null;
      makeAhead?: boolean | null;
      tightenClips?: boolean | null;
      seenVersion?: string | null;
      outputDir?: string | null;
      defaultOutput?: string | null;
      defaultLength?: string | null;
      defaultStills?: number | null;
      defaultPreset?: string | null;
      defaultPace?: string | null;
      defaultJoins?: string | null;
      defaultMoments?: string | null;
      defaultMode?: string | null;
      onboarded?: boolean | null;
      transcribe?: boolean | null;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_project_kit: {
    args: {
      fileHash: string;
      kit: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_project_style: {
    args: {
      fileHash: string;
      style: {
        hook?: boolean | null;
        hookPlace?: string | null;
        broll?: boolean | null;
        punchIns?: boolean | null;
      };
      clear?: boolean | null;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_source_range: {
    args: {
      fileHash: string;
      startS?: number | null;
      endS?: number | null;
    };
    result: null;
  };
  set_stock_key: {
    args: {
      key: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  set_verdict: {
    args: {
      fileHash: string;
      batch: string;
      ordinal: number;
      verdict: string;
      startS?: number | null;
      endS?: number | null;
    };
    result: null;
  };
  set_watch_folder: {
    args: {
      folder?: string | null;
    };
    result: {
      folder: string | null;
      present: boolean;
      gone?: boolean;
    };
  };
  set_window_icons: {
    args: {
      taskbar: number[];
      title: number[];
    };
    result: null;
  };
  settings: {
    args: Record<string, never>;
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  share_feedback: {
    args: Record<string, never>;
    result: {
      ok: boolean;
      code: number | null;
      detail: string | null;
    };
  };
  signin_code: {
    args: {
      code: string;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  social_connections: {
    args: Record<string, never>;
    result: {
      platform: string;
      name: string;
      expiresAt: number;
      renews: boolean;
    }[];
  };
  subscribe_ai: {
    args: {
      signIn?: boolean | null;
      email?: string | null;
    };
    result: {
      has_key: boolean;
      ai_via: string;
      pass_hint: string;
      key_source: string;
      key_hint: string;
      has_stock_key: boolean;
      stock_key_hint: string;
      use_api: boolean;
      claude_rank: boolean;
      show_recents: boolean;
      hwaccel: boolean;
      make_ahead: boolean;
      tighten_clips: boolean;
      seen_version: string;
      default_output: string;
      default_length: string;
      default_stills: number;
      default_preset: string;
      default_pace: string;
      default_joins: string;
      default_moments: string;
      default_mode: string;
      output_dir: string;
      work_dir: string;
      onboarded: boolean;
      transcribe: boolean;
      advanced: {
        format: string;
        quality: string;
        size: string;
        captions: boolean;
        sound: string;
        lead_in: number | null;
        lead_out: number | null;
        fade_length: number | null;
        picky: string;
        vary: boolean;
        featuring: string;
      };
      clip_style: {
        length: string;
        format: string;
        frame: string;
        captions: string;
        highlight: string;
        caption_size: string;
        caption_place: string;
        punch_ins: boolean;
        editor_files: boolean;
        broll: boolean;
        hook: boolean;
        hook_place: string;
        progress_bar: boolean;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        language: string;
        brand: boolean;
      };
      brand_kits: {
        id: string;
        name: string;
        caption_size: string;
        caption_place: string;
        logo: string;
        logo_corner: string;
        logo_size: string;
        end_card: string;
        end_text: string;
        highlight: string;
        progress_bar: boolean;
      }[];
      brand_kit_name: string;
      project_kits: Record<string, string>;
      project_styles: Record<string, {
        hook?: boolean;
        hookPlace?: string;
        broll?: boolean;
        punchIns?: boolean;
      }>;
    };
  };
  suggest_broll: {
    args: {
      fileHash: string;
      paths: string[];
      startS: number;
      endS: number;
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    };
  };
  suggest_hooks: {
    args: {
      fileHash: string;
      paths: string[];
      startS: number;
      endS: number;
    };
    result: {
      fileHash: string;
      sources: string[];
      durationS: number;
      madeAt: string;
      chosenBy: {
        picker: string;
        model: string | null;
        costUsd: number;
        detail: string | null;
        from?: string;
      };
      teaserEndsS: number | null;
      adReads: [number, number][];
      joins: number[];
      asked: unknown;
      clips: {
        startS: number;
        endS: number;
        hookS: number | null;
        kind: string | null;
        title: string | null;
        otherTitles: string[];
        reason: string | null;
        score: number | null;
        parts: {
          hook: number;
          flow: number;
          payoff: number;
          standsAlone: number;
        } | null;
        broll: {
          atS: number;
          endS: number;
          what: string;
          words: string;
          use: boolean;
        }[] | null;
        said: string;
        cutWords: [number, number][];
        pauses: [number, number][];
        music: unknown;
        saved: {
          path: string;
          captions: string | null;
          at: string;
          notes: string[];
        } | null;
        kept: boolean;
        found: {
          startS: number;
          endS: number;
          title: string | null;
        } | null;
        words: [number, number, string][];
        poster: {
          path: string;
          cx: number;
          looked: boolean;
        } | null;
        editedAt: string | null;
        post: {
          to: string[];
          text: Record<string, string>;
          when: string | null;
          posted: Record<string, string>;
          skip: boolean;
          coverS: number | null;
        } | null;
        mine: boolean;
        new: boolean;
      }[];
    };
  };
  target_matches: {
    args: {
      targetId: number;
    };
    result: {
      id: number;
      round: number;
      rank: number;
      t_s: number;
      start_s: number;
      end_s: number;
      box: [number, number, number, number];
      thumb: string | null;
      verdict: string;
    }[];
  };
  targets: {
    args: {
      fileHash: string;
    };
    result: {
      id: number;
      class: string;
      t_s: number;
      box: [number, number, number, number];
      thumb: string | null;
      ready: boolean;
      shown: number;
      matched: number;
      on_screen_s: number;
      spans: [number, number][];
    }[];
  };
  taskbar_light: {
    args: Record<string, never>;
    result: boolean;
  };
  timeline: {
    args: {
      fileHash: string;
    };
    result: {
      file_hash: string;
      source_file: string | null;
      duration_s: number;
      run_id: number | null;
      run_at: string | null;
      settings: string | null;
      segments: {
        id: number;
        start_s: number;
        end_s: number;
        cut_start_s: number | null;
        cut_end_s: number | null;
        score: number | null;
        llm_score: number | null;
        selected: boolean;
        shortlisted: boolean;
        residual_motion: number | null;
        global_motion: number | null;
        speech_density: number | null;
        transcript: string | null;
      }[];
      labels: {
        start_s: number;
        end_s: number;
        kind: string;
        note: string | null;
      }[];
      candidate_count: number;
      pending_verdicts: number;
      range_start_s: number | null;
      range_end_s: number | null;
    };
  };
  trim_in_cut: {
    args: {
      id: number;
      startS: number;
      endS: number;
    };
    result: {
      start_s: number;
      end_s: number;
    };
  };
  undo_add: {
    args: {
      id: number;
    };
    result: null;
  };
  undo_finish: {
    args: {
      runId: number;
    };
    result: null;
  };
  unhold: {
    args: {
      segmentId: number;
    };
    result: null;
  };
  unmark_in_cut: {
    args: {
      id: number;
    };
    result: null;
  };
  untrim: {
    args: {
      id: number;
    };
    result: null;
  };
  watch_done: {
    args: {
      path: string;
      making?: boolean | null;
    };
    result: null;
  };
  watch_finished: {
    args: {
      path: string;
    };
    result: null;
  };
  watch_folder_refusal: {
    args: {
      folder: string;
    };
    result: string | null;
  };
  watch_scan: {
    args: Record<string, never>;
    result: string[];
  };
  watch_state: {
    args: Record<string, never>;
    result: {
      folder: string | null;
      present: boolean;
      gone?: boolean;
    };
  };
  watch_unfinished: {
    args: Record<string, never>;
    result: string[];
  };
  window_ready: {
    args: Record<string, never>;
    result: null;
  };
}

/** The shell's own operations (builtin()), each with the options it reads and what it answers. */
export interface Builtins {
  "app.name": {
    options: Record<string, never>;
    result: string;
  };
  "app.version": {
    options: Record<string, never>;
    result: string;
  };
  "app.identifier": {
    options: Record<string, never>;
    result: string;
  };
  "window.title": {
    options: Record<string, never>;
    result: string;
  };
  "window.is_visible": {
    options: Record<string, never>;
    result: boolean;
  };
  "window.theme": {
    options: Record<string, never>;
    result: string;
  };
  "window.opened_files": {
    options: Record<string, never>;
    result: string[];
  };
  "event.emit": {
    options: {
      event: string;
      payload?: unknown;
    };
    result: null;
  };
  "window.set_theme": {
    options: {
      theme?: string | null;
    };
    result: null;
  };
  "window.set_background_color": {
    options: {
      color: string;
    };
    result: null;
  };
  "updater.check": {
    options: {
      timeout?: number | null;
    };
    result: {
      version: string;
      currentVersion: string;
      body: string;
      date: string;
    } | null;
  };
  "updater.download": {
    options: Record<string, never>;
    result: null;
  };
  "updater.install": {
    options: Record<string, never>;
    result: null;
  };
  "updater.download_and_install": {
    options: Record<string, never>;
    result: null;
  };
  "process.restart": {
    options: Record<string, never>;
    result: null;
  };
  "dialog.open": {
    options: {
      directory?: boolean;
      multiple?: boolean;
      filters?: {
        name?: string;
        extensions?: string[];
      }[];
      title?: string | null;
      defaultPath?: string | null;
      forVideos?: boolean;
    };
    result: unknown;
  };
}
