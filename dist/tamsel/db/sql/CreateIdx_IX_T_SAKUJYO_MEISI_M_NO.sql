/* The deleted cards of a number. */
CREATE INDEX IX_T_SAKUJYO_MEISI_M_NO ON T_SAKUJYO_MEISI (M_NO)
