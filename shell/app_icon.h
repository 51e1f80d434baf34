#pragma once

#include <QIcon>

// The program's own icon: a chip whose antenna sends out waves. Drawn in code
// at the sizes window managers ask for, so no picture file ships with it.
QIcon ParamoraIcon();
