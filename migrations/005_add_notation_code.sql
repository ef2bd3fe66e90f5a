-- run-if: SELECT COUNT(*) = 0 FROM pragma_table_info('all_stock') WHERE name = 'notation_code'
ALTER TABLE all_stock ADD COLUMN notation_code TEXT;
