CREATE TABLE IF NOT EXISTS widgets (
    id TEXT NOT NULL PRIMARY KEY,
    label TEXT NOT NULL,
    window_id TEXT,
    position_x TEXT NOT NULL DEFAULT "center",
    position_y TEXT NOT NULL DEFAULT "center",
    z_index INTEGER NOT NULL DEFAULT 0,
    is_max INTEGER NOT NULL DEFAULT 0,
    is_min INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 0,
    is_pin_required INTEGER NOT NULL DEFAULT 0,
    is_hidden INTEGER NOT NULL DEFAULT 0,
    width TEXT NOT NULL DEFAULT '0',
    height TEXT NOT NULL DEFAULT '0',
    user_id TEXT,
    item_data TEXT
);

CREATE INDEX IF NOT EXISTS idx_widgets_id ON widgets (id);
CREATE INDEX IF NOT EXISTS idx_widgets_position_x ON widgets (position_x);
CREATE INDEX IF NOT EXISTS idx_widgets_position_y ON widgets (position_y);
CREATE INDEX IF NOT EXISTS idx_widgets_window_id ON widgets (window_id);
