/* The highest card number without a scan (the engine serves MAX from a
   descending index only). */
CREATE DESCENDING INDEX IX_T_MEISI_M_NO_DESC ON T_MEISI (M_NO)
