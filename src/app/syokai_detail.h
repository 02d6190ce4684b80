#pragma once
// The detail of the inquiry screen as one table: every field of a card with
// its control, caption, field of Msyosai_kensaku, column of T_MEISI, input
// method, mode and place. Building, loading, saving and the modes all walk it.
#include "imemode.h"

#include <QVector>

namespace syokai {

enum class Kind {
    Number,      // read-only text, centred, no border
    Text,        // text edit
    Combo,       // combo box 男/女, text can be typed
    Date,        // date edit with a drop-down calendar, may be empty
    ButtonText,  // text edit with an ellipsis button
    Hidden,      // kept but never shown
};

// Which mode attributes the control takes.
enum class Mode { None, ReadOnly, Enabled };

// Where the control stands: the person area or one of the three tab pages.
enum class Area { Person = -1, Main = 0, Contact = 1, Home = 2 };

struct DetailField {
    const char *control;  // object name
    const char *caption;  // label before it (empty: none)
    const char *field;    // field of Msyosai_kensaku
    const char *column;   // column of T_MEISI
    Kind kind;
    ImeMode ime;
    Mode mode;
    Area area;
    int row;   // row in its area
    int slot;  // first of four label/edit slots in the row
    int span;  // slots it covers
};

// All 47 fields, person area first, then the pages in tab order.
const QVector<DetailField> &detailFields();

// Captions of the three tab pages.
const char *pageCaption(Area a);

}  // namespace syokai
