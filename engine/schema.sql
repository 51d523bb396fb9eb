-- The engine's database tovu.db, at the newest schema level (4).
--
-- The engine creates and migrates it; the app only reads it and writes the few columns
-- that record the user's own decisions. The file runs as it stands in sqlite3, which is
-- how fixture databases are made. The engine also reads it to build older levels: a
-- column or table marked "since N" belongs to level N and later, everything else to
-- level 1. Keep one column or constraint per line, with its comma before any comment.

CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_hash TEXT NOT NULL,
  source_file TEXT NOT NULL,
  created_at TEXT NOT NULL,
  duration_s REAL NOT NULL,
  settings TEXT NOT NULL,
  cut_path TEXT,
  output_dir TEXT,
  cut_signature TEXT, -- since 2
  joins TEXT, -- since 4
  rendered_joins TEXT, -- since 4
  rendered_holds TEXT, -- since 4
  user_rating INTEGER, -- since 3
  user_reasons TEXT -- since 3
);

CREATE TABLE IF NOT EXISTS segments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id INTEGER NOT NULL,
  source_file TEXT NOT NULL,
  file_hash TEXT NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  cut_start_ms INTEGER,
  cut_end_ms INTEGER,
  shortlisted INTEGER NOT NULL DEFAULT 0,
  auto_selected INTEGER NOT NULL DEFAULT 0,
  user_kept INTEGER,
  heuristic_score REAL,
  llm_score REAL,
  residual_motion REAL,
  global_motion REAL,
  speech_density REAL,
  transcript TEXT,
  created_at TEXT,
  user_added INTEGER NOT NULL DEFAULT 0, -- since 2
  user_start_ms INTEGER, -- since 3
  user_end_ms INTEGER, -- since 3
  target_presence REAL, -- since 4
  target_facing REAL -- since 4
);

CREATE TABLE IF NOT EXISTS stills (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id INTEGER NOT NULL,
  segment_id INTEGER,
  file_hash TEXT NOT NULL,
  frame_ms INTEGER NOT NULL,
  output_path TEXT,
  category TEXT,
  chosen INTEGER NOT NULL DEFAULT 0,
  user_kept INTEGER,
  user_added INTEGER NOT NULL DEFAULT 0 -- since 2
);

CREATE TABLE IF NOT EXISTS labels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_hash TEXT NOT NULL,
  source_file TEXT NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  note TEXT,
  kind TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS proposals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_hash TEXT NOT NULL,
  source_file TEXT NOT NULL,
  batch TEXT NOT NULL,
  ordinal INTEGER NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  score REAL,
  band TEXT,
  verdict TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (file_hash, batch, ordinal)
);

CREATE TABLE IF NOT EXISTS opened ( -- since 3
  file_hash TEXT NOT NULL UNIQUE,
  source_file TEXT NOT NULL,
  duration_s REAL,
  first_opened_at TEXT NOT NULL,
  last_opened_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS reels ( -- since 3
  file_hash TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  duration_s REAL NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS reel_members ( -- since 3
  reel_hash TEXT NOT NULL,
  position INTEGER NOT NULL,
  file_hash TEXT NOT NULL,
  source_file TEXT NOT NULL,
  offset_ms INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL,
  PRIMARY KEY (reel_hash, position)
);

CREATE TABLE IF NOT EXISTS source_ranges ( -- since 3
  file_hash TEXT NOT NULL UNIQUE,
  start_ms INTEGER,
  end_ms INTEGER,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS holds ( -- since 4
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  segment_id INTEGER NOT NULL,
  run_id INTEGER NOT NULL,
  file_hash TEXT NOT NULL,
  seeds TEXT NOT NULL,
  t0_ms INTEGER,
  fps REAL NOT NULL,
  track TEXT,
  framing TEXT,
  status TEXT NOT NULL,
  quality TEXT,
  detail TEXT,
  current INTEGER NOT NULL DEFAULT 1,
  created_at TEXT
);

CREATE TABLE IF NOT EXISTS targets ( -- since 4
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_hash TEXT NOT NULL,
  member_hash TEXT NOT NULL,
  t_ms INTEGER NOT NULL,
  box TEXT NOT NULL,
  class TEXT NOT NULL,
  box_id INTEGER,
  current INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS target_matches ( -- since 4
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  target_id INTEGER NOT NULL,
  member_hash TEXT NOT NULL,
  tracklet INTEGER NOT NULL,
  box_id INTEGER,
  t_ms INTEGER NOT NULL,
  box TEXT NOT NULL,
  round INTEGER NOT NULL,
  rank INTEGER NOT NULL,
  score REAL,
  verdict TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS segments_run ON segments(run_id);
CREATE INDEX IF NOT EXISTS stills_run ON stills(run_id);
CREATE INDEX IF NOT EXISTS runs_hash ON runs(file_hash, id);
CREATE INDEX IF NOT EXISTS labels_hash ON labels(file_hash);
CREATE INDEX IF NOT EXISTS proposals_hash ON proposals(file_hash);
CREATE INDEX IF NOT EXISTS holds_seg ON holds(segment_id);
CREATE INDEX IF NOT EXISTS matches_target ON target_matches(target_id);

PRAGMA user_version = 4;
