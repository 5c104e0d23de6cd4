#pragma once
// The pictures of the window's image list, drawn at run time so that no image files need to be
// shipped: "ok", "warn", "boese", "fehler" for the status column, "hilfe" and "lt" besides.

#include <QPixmap>
#include <QString>

namespace solvik3::qt {

// The picture for `key`, `size` pixels square; a null pixmap for an unknown key.
QPixmap StatusIcon(const QString& key, int size = 16);

// The picture of the toggle button in the grid's header row (a tick in a box).
QPixmap ToggleButtonPicture(int width, int height);

}  // namespace solvik3::qt
