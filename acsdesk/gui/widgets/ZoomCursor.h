// The magnifier cursor shown while a click or a drag zooms a plot.
#pragma once

#include <QCursor>

QCursor ZoomCursor();
