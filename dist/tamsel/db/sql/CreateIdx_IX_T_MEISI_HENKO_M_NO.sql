/* One row a card: the trigger updates it in place. */
CREATE UNIQUE INDEX IX_T_MEISI_HENKO_M_NO ON T_MEISI_HENKO (M_NO)
