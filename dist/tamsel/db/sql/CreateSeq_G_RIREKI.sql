/* Numbers of the history entries, in the order they are written. */
CREATE SEQUENCE G_RIREKI
