/* A card's pictures go with the card, whatever program deletes it, so that
   a new card taking the freed number never shows them. */
CREATE TRIGGER T_MEISI_GAZOU_DEL FOR T_MEISI
ACTIVE AFTER DELETE POSITION 110
AS
BEGIN
    DELETE FROM T_MEISI_GAZOU WHERE M_NO = OLD.M_NO;
END
