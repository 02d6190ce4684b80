/* Prefix search on C_JYUSYO_TYO (condition search). */
CREATE INDEX IX_T_MEISI_C_JYUSYO_TYO ON T_MEISI (C_JYUSYO_TYO)
