/* Cards added or changed (by any program) whose keys in T_MEISI_KEY are
   still to be made; the program makes them before it looks for duplicates
   and removes the rows it has seen. */
CREATE TABLE T_MEISI_KEY_MATI (
    M_NO INTEGER NOT NULL
)
