/* The last change of each card (added, changed or deleted, by any program):
   the transaction that made it. A workstation's search data reads the rows
   of the transactions that may have ended since its last look and reads
   those cards again, so that the next search sees every writer's work. */
CREATE TABLE T_MEISI_HENKO (
    M_NO INTEGER NOT NULL,
    TX   BIGINT NOT NULL
)
