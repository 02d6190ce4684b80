/* A card's joint names go with the card, whatever program deletes it, so
   that a new card taking the freed number starts without them. */
CREATE TRIGGER T_MEISI_RENMEI FOR T_MEISI
ACTIVE AFTER DELETE POSITION 100
AS
BEGIN
    DELETE FROM T_RENMEI WHERE M_NO = OLD.M_NO;
END
