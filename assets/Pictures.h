#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures built into the programs, drawn from their vector sources at
// whatever pixel density the screen has.
namespace corvina::assets {

// The handset picture, 173 x 400 logical pixels, the remote panel's
// background, drawn for `devicePixelRatio` device pixels per logical one.
QPixmap Handset(qreal devicePixelRatio = 1.0);
// The notification-area picture, 16 x 16 at scale 1: the glyph without its
// silver background, which is the transparent part.
QIcon TrayIcon();
// The program's icon, 33 x 33 at scale 1; the panel's too.
QIcon ProgramIcon();
// The 16 x 16 icon of the recorder and titler windows.
QIcon MiniDiscIcon();

}  // namespace corvina::assets
