/* Prefix search on YOMI (condition search). */
CREATE INDEX IX_T_MEISI_YOMI ON T_MEISI (YOMI)
