DROP TABLE IF EXISTS all_notation;
DROP INDEX IF EXISTS idx_all_notation_stockcode;
DROP INDEX IF EXISTS idx_all_notation_stockname;
