CREATE TABLE IF NOT EXISTS notifications (
    timestamp INTEGER NOT NULL DEFAULT (CAST(strftime('%s', 'now') AS INTEGER)),
    title TEXT,
    body TEXT,
    user_id TEXT
);

-- The table has no id column; the index keeps its name and covers the column the page selects by.
CREATE INDEX IF NOT EXISTS idx_notifications_id ON notifications (user_id);
