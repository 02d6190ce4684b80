/* A deleted copy's pictures go with it (history --erase, --purge, or any
   program that removes the copy). */
CREATE TRIGGER T_SAKUJYO_GAZOU_DEL FOR T_SAKUJYO_MEISI
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
    DELETE FROM T_SAKUJYO_GAZOU WHERE R_NO = OLD.R_NO;
END
