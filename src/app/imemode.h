#pragma once
// The input method state a control asks for. The platform cannot force a
// Japanese input mode, so what can be applied is: "off" and "closed" disable
// the input method and restrict to Latin input; the others leave it to the
// user (the state stays recorded on the control for the input method's use).
#include "core/cardfields.h"

#include <QWidget>

using ImeMode = cardfields::Ime;

void setImeMode(QWidget *w, ImeMode mode);
ImeMode imeMode(const QWidget *w);
