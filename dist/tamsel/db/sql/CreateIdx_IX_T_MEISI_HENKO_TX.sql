/* The changes since a transaction, read at each search. */
CREATE INDEX IX_T_MEISI_HENKO_TX ON T_MEISI_HENKO (TX)
