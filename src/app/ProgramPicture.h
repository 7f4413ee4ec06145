// The program's picture, shown by the splash window and the About box: drawn, so no image file
// has to travel with the program.
#pragma once

#include <QPixmap>

// The picture at Size x Size pixels.
QPixmap ProgramPicture(int Size);
