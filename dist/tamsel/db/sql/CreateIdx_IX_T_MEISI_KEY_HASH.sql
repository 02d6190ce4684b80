/* The cards that share a key. */
CREATE INDEX IX_T_MEISI_KEY_HASH ON T_MEISI_KEY (KEY_HASH)
