/* Pictures of a card read from a scan: the front and, when there was one,
   the back, as JPEG of about 1,200 pixels on the long side. KEISIKI names
   the format, OOKISA the bytes of both. Older programs never read it; its
   row goes with its card (trigger T_MEISI_GAZOU_DEL). */
CREATE TABLE T_MEISI_GAZOU (
    M_NO    INTEGER NOT NULL,
    OMOTE   BLOB SUB_TYPE 0 NOT NULL,
    URA     BLOB SUB_TYPE 0,
    KEISIKI VARCHAR(10) NOT NULL,
    OOKISA  INTEGER NOT NULL,
    CONSTRAINT PK_T_MEISI_GAZOU PRIMARY KEY (M_NO)
)
