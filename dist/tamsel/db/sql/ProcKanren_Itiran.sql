/* Every category in number order; CAT_NO_SENTAKU is 1 when the card is
   filed under it, else 0. CAT_NAME carries the full 25 characters. */
CREATE PROCEDURE Kanren_Itiran_QUERY (
    IN_M_NO INTEGER
)
RETURNS (
    CAT_NO_MAST    INTEGER,
    CAT_NAME       VARCHAR(25),
    M_NO           INTEGER,
    CAT_NO_SENTAKU INTEGER
)
AS
BEGIN
    FOR SELECT C.CAT_NO, C.CAT_NAME,
               CASE WHEN K.CAT_NO IS NULL THEN 0 ELSE 1 END
        FROM T_CATG_SIMP C
        LEFT JOIN T_KANREN K ON K.CAT_NO = C.CAT_NO AND K.M_NO = :IN_M_NO
        ORDER BY C.CAT_NO
        INTO :CAT_NO_MAST, :CAT_NAME, :CAT_NO_SENTAKU
    DO
    BEGIN
        M_NO = :IN_M_NO;
        SUSPEND;
    END
END
