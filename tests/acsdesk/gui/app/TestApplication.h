// The one QApplication of a GUI test program: made before the first test, destroyed after the last,
// while Qt's own globals still exist.
#pragma once

#include <QApplication>

QApplication& App();
