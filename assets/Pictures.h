#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures built into the programs.
namespace corvina::assets {

// The handset picture, 173 x 400, the remote panel's background.
QPixmap Handset();
// The notification-area picture, 16 x 16, its silver made transparent.
QPixmap TrayPicture();
// The program's icon, 33 x 33; the panel's too.
QIcon ProgramIcon();
// The 16 x 16 icon of the recorder and titler windows.
QIcon MiniDiscIcon();

}  // namespace corvina::assets
