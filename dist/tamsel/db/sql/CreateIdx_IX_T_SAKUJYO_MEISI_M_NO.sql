/* The deletes of a card number: its history, and undelete by number. */
CREATE INDEX IX_T_SAKUJYO_MEISI_M_NO ON T_SAKUJYO_MEISI (M_NO)
