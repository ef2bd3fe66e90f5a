PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS session (
    name TEXT PRIMARY KEY,
    content TEXT,
    timestamp INTEGER NOT NULL DEFAULT (CAST(strftime('%s', 'now') AS INTEGER))
);

CREATE INDEX IF NOT EXISTS idx_session_name ON session (name);

CREATE TABLE IF NOT EXISTS all_stock (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stockcode TEXT,
    marketid TEXT,
    stockname TEXT,
    haircut REAL,
    is_margin INTEGER NOT NULL DEFAULT 0,
    is_short_sell INTEGER NOT NULL DEFAULT 0,
    sector TEXT,
    listed_date TEXT,
    reff_price REAL,
    lot_size INTEGER,
    is_syariah INTEGER NOT NULL DEFAULT 0,
    seq_no INTEGER,
    status INTEGER,
    stock_type INTEGER,
    remarks TEXT,
    notation TEXT,
    is_accellrt INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_all_stock_id ON all_stock (id);
CREATE INDEX IF NOT EXISTS idx_all_stock_stockcode ON all_stock (stockcode);

CREATE TABLE IF NOT EXISTS all_notation (
    stockcode TEXT,
    stockname TEXT,
    notation TEXT,
    is_accellrt INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_all_notation_stockcode ON all_notation (stockcode);
CREATE INDEX IF NOT EXISTS idx_all_notation_stockname ON all_notation (stockname);
