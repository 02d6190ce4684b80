/* Prefix search on C_JYUSYO_SI (condition search). */
CREATE INDEX IX_T_MEISI_C_JYUSYO_SI ON T_MEISI (C_JYUSYO_SI)
